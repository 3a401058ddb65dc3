// What the parent makes of the cases a child was running when it ended before its final record.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "os/child_process.hpp"

namespace casework::parent {

// How a child's part of the run ended before its final record.
struct EarlyEnd {
  int stop_signal = 0;                // a stop signal reached the parent
  bool stuck = false;                 // killed: it did not report a crash in time
  std::optional<os::ChildEnd> child;  // how the child ended, when known
  bool damaged = false;               // the child sent what does not read back
  // A case crashed in it (its result or its crash notice came): the child
  // ended itself then, or was killed, and no longer counted.
  bool crashed = false;
};

// A case that the child was running as it ended.
struct RunningCase {
  std::optional<std::string> crash;  // the message of its crash notice, when one came
  bool ended_it = false;             // its thread called exit() or quick_exit()
};

// What becomes of such a case: it fails with `message`, or it runs again in
// the next child (alone: with no other case beside it, so that an end of
// the process can be told to be its own).
enum class Fate : unsigned char { fails, again, again_alone };
struct Verdict {
  Fate fate = Fate::fails;
  std::string message;   // fails: its failure message
  bool crashed = false;  // fails: its thread crashed
};

// One verdict per running case, in the order given. A case fails only by
// what it did: its crash; its exit() or quick_exit(); the end of the process
// while it ran alone. The others run again: beside the rest when the cause
// is known, each alone when it is not. A stop signal fails them all.
[[nodiscard]] std::vector<Verdict> judge(const EarlyEnd& end, std::span<const RunningCase> running);

}  // namespace casework::parent
