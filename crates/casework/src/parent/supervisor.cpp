// The supervising parent on the system's processes: whether a run gets one, and the split.
#include "parent/supervisor.hpp"

#include <cstdlib>
#include <string>

#include "cli/settings.hpp"
#include "os/child_process.hpp"
#include "parent/child_processes.hpp"
#include "parent/parent.hpp"

namespace casework::parent {

bool supervision_wanted(const Environment& env) {
  if (const auto setting = env.get(cli::kSuperviseSetting); setting && *setting == "0") {
    return false;
  }
  return os::can_split();
}

std::variant<ChildPart, ParentEnd> supervise(const Supervision& run) {
  ParentRole role = run_parent(run, system_child_processes());
  if (auto* part = std::get_if<ChildPart>(&role)) return std::move(*part);
  if (auto* end = std::get_if<ParentEnd>(&role)) return std::move(*end);
  // The child ended the invocation: the system's processes end this one
  // before the parent returns.
  const ChildDone& done = std::get<ChildDone>(role);
  system_child_processes().end_with_child(done.status, done.note);
  std::_Exit(done.status);
}

}  // namespace casework::parent
