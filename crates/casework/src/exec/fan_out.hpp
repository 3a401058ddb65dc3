// FanOut: one reporter that hands every run event to several others, in order.
#pragma once

#include <vector>

#include "model/reporter.hpp"

namespace casework::exec {

// Holds plain pointers and frees nothing: the targets must outlive it, and none may be null, since
// events are forwarded without a check. Each event reaches the targets in vector order, one
// target's call returning before the next one's begins.
class FanOut final : public Reporter {
 public:
  explicit FanOut(std::vector<Reporter*> targets) : targets_(std::move(targets)) {}
  void run_start(const RunStart& start) override {
    for (Reporter* r : targets_) r->run_start(start);
  }
  void case_start(const Case& c) override {
    for (Reporter* r : targets_) r->case_start(c);
  }
  void long_running(const Case& c) override {
    for (Reporter* r : targets_) r->long_running(c);
  }
  void case_result(const CompletedCase& result) override {
    for (Reporter* r : targets_) r->case_result(result);
  }
  void run_finish(const Tally& tally) override {
    for (Reporter* r : targets_) r->run_finish(tally);
  }

 private:
  std::vector<Reporter*> targets_;
};

}  // namespace casework::exec
