// Lanes: a starting case takes the lowest free lane, a case that ends frees its own, and a run
// with every lane held gets one more.
#include "exec/lanes.hpp"

#include <cstddef>
#include <vector>

#include "casework/casework.hpp"

namespace lanes {
namespace {

using casework::exec::Lanes;

TC(cases_take_the_lanes_from_the_lowest) {
  Lanes lanes(3);
  std::vector<std::size_t> taken;
  for (int i = 0; i < 3; ++i) taken.push_back(lanes.take());
  casework::eq(taken, std::vector<std::size_t>{0, 1, 2});
}

TC(a_freed_lane_is_the_next_taken_the_lowest_first) {
  Lanes lanes(4);
  for (int i = 0; i < 4; ++i) (void)lanes.take();
  lanes.release(2);
  lanes.release(1);
  casework::soft::eq(lanes.take(), 1u);
  casework::soft::eq(lanes.take(), 2u);
}

TC(with_every_lane_held_a_new_one_comes_after_them) {
  Lanes lanes(1);
  casework::soft::eq(lanes.take(), 0u);
  casework::soft::eq(lanes.take(), 1u);
  lanes.release(0);
  casework::soft::eq(lanes.take(), 0u);
  casework::soft::eq(lanes.take(), 2u);
}

}  // namespace
}  // namespace lanes
