// What the parent makes of the cases a child was running when it ended early: who failed, what
// runs again.
#include "parent/takeover.hpp"

#include <algorithm>

namespace casework::parent {
namespace {

// The failure message of the one case that ran when the process ended so.
std::string ended_while_it_ran(const EarlyEnd& end) {
  if (end.stop_signal != 0) {
    return "the run was stopped by signal " + os::signal_text(end.stop_signal) +
           " while this case ran";
  }
  if (end.damaged) return "the process running this case sent a damaged record and was killed";
  if (!end.child) return "the process running this case ended in a way that could not be told";
  if (end.child->signalled) {
    return "the process was killed by signal " + os::signal_text(end.child->code) +
           " while this case ran";
  }
  return "the case ended the process with exit status " + os::exit_status_text(end.child->code);
}

}  // namespace

std::vector<Verdict> judge(const EarlyEnd& end, std::span<const RunningCase> running) {
  const bool after_crash =
      end.crashed || end.stuck ||
      std::any_of(running.begin(), running.end(), [](const RunningCase& c) { return c.crash; });
  const bool culprit_known =
      std::any_of(running.begin(), running.end(), [](const RunningCase& c) { return c.ended_it; });
  const std::string message = ended_while_it_ran(end);
  std::vector<Verdict> verdicts;
  verdicts.reserve(running.size());
  for (const RunningCase& c : running) {
    if (c.crash) {
      verdicts.push_back({Fate::fails, *c.crash, true});
    } else if (end.stop_signal != 0 || c.ended_it) {
      verdicts.push_back({Fate::fails, message, false});
    } else if (after_crash || culprit_known) {
      verdicts.push_back({Fate::again, {}, false});
    } else if (running.size() == 1) {
      verdicts.push_back({Fate::fails, message, false});
    } else {
      verdicts.push_back({Fate::again_alone, {}, false});
    }
  }
  return verdicts;
}

}  // namespace casework::parent
