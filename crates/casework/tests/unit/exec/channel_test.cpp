// The result channel: arrival order across the ring's wrap and growth, the
// deadline on the run's clock and the bound in real time.
#include "exec/channel.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "casework/casework.hpp"
#include "casework/detail/clock.hpp"

namespace channel {
namespace {

using namespace casework::exec;
using casework::FakeClock;
using namespace std::chrono_literals;

std::vector<int> drain(Channel<int>& channel, std::size_t n) {
  FakeClock clock;
  std::vector<int> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(*channel.receive(clock, std::nullopt));
  return out;
}

TC(keeps_arrival_order_across_wrap_and_growth) {
  Channel<int> channel;
  channel.reserve(3);
  channel.send(1);
  channel.send(2);
  casework::soft::eq(drain(channel, 1), std::vector<int>{1});
  channel.send(3);
  channel.send(4);  // wraps around the reserved three
  casework::soft::eq(drain(channel, 2), std::vector<int>{2, 3});
  for (int i = 5; i <= 12; ++i) channel.send(i);  // grows twice, from the ring's first slot
  casework::soft::eq(drain(channel, 9), std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12});
}

TC(grows_while_the_ring_is_wrapped) {
  Channel<int> channel;
  channel.reserve(2);
  channel.send(1);
  channel.send(2);
  casework::soft::eq(drain(channel, 1), std::vector<int>{1});
  channel.send(3);  // into the first slot: the oldest value, 2, waits in the second
  channel.send(4);  // the ring is full and grows
  casework::soft::eq(drain(channel, 3), std::vector<int>{2, 3, 4});
}

TC(without_reserve_it_grows_from_nothing) {
  Channel<std::string> channel;
  FakeClock clock;
  for (int i = 0; i < 20; ++i) channel.send(std::to_string(i));
  for (int i = 0; i < 20; ++i) {
    casework::soft::eq(*channel.receive(clock, std::nullopt), std::to_string(i));
  }
}

TC(a_deadline_that_passes_gives_nothing) {
  Channel<int> channel;
  FakeClock clock;
  casework::soft::eq(channel.receive(clock, std::chrono::nanoseconds(0)), std::nullopt);
}

TC(a_value_sent_from_another_thread_arrives) {
  Channel<int> channel;
  channel.reserve(1);
  std::thread sender([&channel] { channel.send(7); });
  casework::soft::eq(drain(channel, 1), std::vector<int>{7});
  sender.join();
}

TC(values_come_in_arrival_order) {
  Channel<int> channel;
  channel.send(1);
  channel.send(2);
  FakeClock clock;
  casework::soft::eq(channel.receive(clock, std::nullopt), 1);
  casework::soft::eq(channel.receive(clock, std::nullopt, 1ms), 2);
}

TC(the_real_time_bound_ends_the_wait_while_the_clock_stands_still) {
  Channel<int> channel;
  FakeClock clock;  // never moves: only the real-time bound can end the wait
  const auto start = std::chrono::steady_clock::now();
  casework::soft::eq(channel.receive(clock, 1h, 30ms), std::nullopt);
  casework::soft::eq(channel.receive(clock, std::nullopt, 30ms), std::nullopt);
  casework::soft::ge(std::chrono::steady_clock::now() - start, 60ms);
}

TC(the_deadline_on_the_clock_ends_the_wait_before_the_bound) {
  Channel<int> channel;
  FakeClock clock;
  clock.advance(5s);
  casework::soft::eq(channel.receive(clock, 5s, 1h), std::nullopt);
}

TC(a_value_sent_during_the_wait_is_received) {
  Channel<int> channel;
  FakeClock clock;
  std::thread sender([&channel] {
    std::this_thread::sleep_for(20ms);
    channel.send(7);
  });
  casework::soft::eq(channel.receive(clock, std::nullopt, 10s), 7);
  sender.join();
}

}  // namespace
}  // namespace channel
