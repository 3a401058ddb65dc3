// The child's side of a supervised run: its records and notices to the parent.
#pragma once

#include "os/child_process.hpp"

namespace casework::parent {

// In a child just split off: its records go on `records`, and its last
// record and its crash and exit notices on the pipe `last`.
void link_to_parent(os::RecordLink* records, int last);

}  // namespace casework::parent
