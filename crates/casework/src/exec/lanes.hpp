// Lanes: the worker slots of a run, each held by one running case at most; a case that starts
// takes the lowest free one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace casework::exec {

class Lanes {
 public:
  // `count` lanes, all free, taken now: a case that starts while one is free
  // allocates none.
  explicit Lanes(std::size_t count) : busy_(count, false) {}

  // The lowest lane that no running case holds, now held; when every lane is
  // held, a new one after them.
  [[nodiscard]] std::size_t take() {
    auto free = std::find(busy_.begin(), busy_.end(), false);
    if (free == busy_.end()) free = busy_.insert(busy_.end(), false);
    *free = true;
    return static_cast<std::size_t>(free - busy_.begin());
  }

  // The case that held `lane` no longer runs.
  void release(std::size_t lane) { busy_[lane] = false; }

 private:
  std::vector<bool> busy_;
};

}  // namespace casework::exec
