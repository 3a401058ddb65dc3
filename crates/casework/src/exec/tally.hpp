// Adding a completed case to the run tally.
#pragma once

#include "model/result.hpp"

namespace casework::exec {

// Counts `result` and files it under the list its outcome belongs to. A case
// that failed with a message carries "note: " and the message at the end of
// its output in the failures list.
void add_to_tally(Tally& tally, CompletedCase result);

}  // namespace casework::exec
