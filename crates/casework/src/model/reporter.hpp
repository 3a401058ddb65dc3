// Reporter: the five run events that every report format (and the log file) consumes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "casework/case.hpp"
#include "model/result.hpp"

namespace casework {

struct RunStart {
  std::size_t selected = 0;
  std::optional<std::uint64_t> shuffle_seed;
  // The executor's monotonic time at which the suite time starts: case start
  // times count from here.
  std::chrono::nanoseconds at{0};
};

// A reporter writes only to the stream it was built with. The executor emits
// the events and never writes report text itself.
class Reporter {
 public:
  virtual ~Reporter() = default;
  virtual void run_start(const RunStart& start) = 0;
  virtual void case_start(const Case& c) = 0;
  virtual void long_running(const Case& c) = 0;
  virtual void case_result(const CompletedCase& result) = 0;
  virtual void run_finish(const Tally& tally) = 0;
};

}  // namespace casework
