// The open scopes of a thread (contexts and sections), and the lines a failure report gives them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "casework/scope.hpp"

namespace casework::checks {

// Trivially destructible, so that a thread's own chain needs no destructor
// registered at its start (which can fail when memory is short).
struct ScopeChain {
  // The innermost open scope. Written only by its thread; read by the main
  // thread once the thread has crashed and stopped for good.
  std::atomic<detail::ScopeNote*> innermost{nullptr};
  // The scopes that an exception closed on its way out, outermost first:
  // the harness adds them to that exception's report. Null: not kept.
  std::vector<detail::ScopeNote>* unwound = nullptr;
};

// The calling thread's chain: its case context's, else one of the thread's
// own that keeps no unwound scopes.
[[nodiscard]] ScopeChain& thread_scopes();

// What a report names of the scopes: "section: a > b" (when any), then one
// "context: ..." line per context, outermost first; each line ends with a
// line break. With `unwound`, the scopes that a caught exception closed
// follow the open ones.
[[nodiscard]] std::string scope_lines(const ScopeChain& chain, bool unwound);

// Drops what the last exception closed (the harness has dealt with it).
void forget_unwound(ScopeChain& chain);

}  // namespace casework::checks
