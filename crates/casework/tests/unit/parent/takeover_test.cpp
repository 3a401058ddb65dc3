// judge(): which of the cases a child ran as it ended fail, and which run again (beside the rest,
// or alone).
#include "parent/takeover.hpp"

#include <string>
#include <vector>

#include "casework/casework.hpp"

namespace takeover {
namespace {

using namespace casework::parent;
using casework::os::ChildEnd;

// False in the first field of ChildEnd makes the second an exit status; killed() passes true,
// which makes it a signal number.
EarlyEnd exited(int code) {
  EarlyEnd end;
  end.child = ChildEnd{false, code};
  return end;
}

EarlyEnd killed(int signal) {
  EarlyEnd end;
  end.child = ChildEnd{true, signal};
  return end;
}

// Leaves both ended_it and crash unset, so judge() has nothing that ties this case to the end: it
// is blamed only when it ran alone.
RunningCase plain() { return {}; }

RunningCase calls_exit() {
  RunningCase c;
  c.ended_it = true;
  return c;
}

// The message set here comes back unchanged as the text of the verdict, with its crashed flag set.
RunningCase crashed(std::string message) {
  RunningCase c;
  c.crash = std::move(message);
  return c;
}

// Only rows whose case has a crash text pass true for crash; a failure through an exit or a signal
// leaves it false.
Verdict fails(std::string message, bool crash = false) {
  return Verdict{Fate::fails, std::move(message), crash};
}
const Verdict again{Fate::again, {}, false};
const Verdict alone{Fate::again_alone, {}, false};

// Verdicts as one text each, so that a table compares them whole.
std::vector<std::string> shown(const std::vector<Verdict>& verdicts) {
  // A failure with the crash flag and the message "m" becomes "fails (crashed): m"; a case to run
  // again becomes just "again". A wrong flag or message therefore shows up as well as a wrong
  // fate.
  std::vector<std::string> out;
  for (const Verdict& v : verdicts) {
    const char* fate = v.fate == Fate::fails ? "fails" : v.fate == Fate::again ? "again" : "alone";
    out.push_back(std::string(fate) + (v.crashed ? " (crashed)" : "") +
                  (v.message.empty() ? "" : ": " + v.message));
  }
  return out;
}

// The verdicts in expected stand in the order of the cases in running, one for each, so adding a
// case to a row means adding its verdict at the same place.
struct Row {
  const char* what;
  EarlyEnd end;
  std::vector<RunningCase> running;
  std::vector<Verdict> expected;
};

TC(a_case_fails_only_by_what_it_did) {
  const std::string exit_1 = "the case ended the process with exit status 1";
  const std::string sigkill = "the process was killed by signal 9 (SIGKILL) while this case ran";
  const std::string aborted = "the case aborted (SIGABRT)";
  const std::string stopped = "the run was stopped by signal 2 (SIGINT) while this case ran";
  // The signal is set twice: as what ended the child and as what stopped the run. With stop_signal
  // set, even plain() cases side by side fail instead of running again.
  EarlyEnd stop = killed(2);
  stop.stop_signal = 2;
  // The crashed flag alone blames nobody: two plain() cases run again, beside others. A case that
  // called exit() still fails, with the status 101 from here.
  EarlyEnd after_crash = exited(101);
  after_crash.crashed = true;
  // The crash text explains this end, so the plain() neighbour gets "again" and not the "alone"
  // that an unexplained signal 9 brings.
  EarlyEnd stuck = killed(9);
  stuck.stuck = true;
  // The child died of signal 9 here too, but the message must name the damaged record and not
  // SIGKILL.
  EarlyEnd damaged = killed(9);
  damaged.damaged = true;
  const Row rows[] = {
      {"exit() beside others: its case",
       exited(1),
       {plain(), calls_exit(), plain()},
       {again, fails(exit_1), again}},
      {"exit() alone", exited(1), {calls_exit()}, {fails(exit_1)}},
      {"_exit() alone", exited(1), {plain()}, {fails(exit_1)}},
      {"_exit() beside others: nobody known",
       exited(3),
       {plain(), plain(), plain()},
       {alone, alone, alone}},
      {"a kill beside others: nobody known", killed(9), {plain(), plain()}, {alone, alone}},
      {"a kill of one case", killed(9), {plain()}, {fails(sigkill)}},
      {"a crash noticed, the process ended",
       exited(101),
       {plain(), crashed(aborted)},
       {again, fails(aborted, true)}},
      {"a crash reported, the child ended itself", after_crash, {plain(), plain()}, {again, again}},
      {"stuck after a crash", stuck, {crashed(aborted), plain()}, {fails(aborted, true), again}},
      {"an exit() after a crash elsewhere",
       after_crash,
       {calls_exit(), plain()},
       {fails("the case ended the process with exit status 101"), again}},
      {"a stop signal fails all",
       stop,
       {plain(), calls_exit(), crashed(aborted)},
       {fails(stopped), fails(stopped), fails(aborted, true)}},
      {"damaged records, one case",
       damaged,
       {plain()},
       {fails("the process running this case sent a damaged record and was killed")}},
      {"damaged records, two cases", damaged, {plain(), plain()}, {alone, alone}},
      {"an end that could not be told",
       EarlyEnd{},
       {plain()},
       {fails("the process running this case ended in a way that could not be told")}},
      {"no case was running", exited(0), {}, {}},
  };
  for (const Row& row : rows) {
    // All rows share the comparison below, so the row's label goes into a context to tell them
    // apart.
    const casework::context at(row.what);
    casework::soft::eq(shown(judge(row.end, row.running)), shown(row.expected));
  }
}

}  // namespace
}  // namespace takeover
