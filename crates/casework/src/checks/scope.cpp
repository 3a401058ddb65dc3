// Contexts and sections: the open scopes of each thread, and independent sections.
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "checks/check_failure.hpp"
#include "checks/exception_text.hpp"
#include "checks/failure_report.hpp"
#include "checks/scope_chain.hpp"
#include "checks/thread_context.hpp"

namespace casework::checks {

ScopeChain& thread_scopes() {
  thread_local ScopeChain own;
  if (CaseContext* context = current_context(); context != nullptr && context->scopes != nullptr) {
    return *context->scopes;
  }
  return own;
}

std::string scope_lines(const ScopeChain& chain, bool unwound) {
  std::vector<const detail::ScopeNote*> open;
  for (const detail::ScopeNote* note = chain.innermost.load(std::memory_order_acquire);
       note != nullptr; note = note->outer) {
    open.insert(open.begin(), note);
  }
  if (unwound && chain.unwound != nullptr) {
    for (const detail::ScopeNote& note : *chain.unwound) open.push_back(&note);
  }
  std::string sections;
  std::string contexts;
  for (const detail::ScopeNote* note : open) {
    if (note->section) {
      sections += sections.empty() ? "section: " : " > ";
      sections += note->text;
    } else {
      contexts += "context: " + note->text + "\n";
    }
  }
  if (!sections.empty()) sections += '\n';
  return sections + contexts;
}

void forget_unwound(ScopeChain& chain) {
  if (chain.unwound != nullptr) chain.unwound->clear();
}

}  // namespace casework::checks

namespace casework::detail {

void open_scope(ScopeNote& note) {
  checks::ScopeChain& chain = checks::thread_scopes();
  // What an earlier exception closed is no longer news.
  checks::forget_unwound(chain);
  note.exceptions = std::uncaught_exceptions();
  note.outer = chain.innermost.load(std::memory_order_relaxed);
  chain.innermost.store(&note, std::memory_order_release);
}

void close_scope(ScopeNote& note) noexcept {
  checks::ScopeChain& chain = checks::thread_scopes();
  // Unlinks the note wherever it stands (a note kept on the heap may close
  // out of order).
  ScopeNote* inner = nullptr;
  for (ScopeNote* at = chain.innermost.load(std::memory_order_relaxed); at != nullptr;
       inner = at, at = at->outer) {
    if (at != &note) continue;
    if (inner == nullptr) {
      chain.innermost.store(note.outer, std::memory_order_release);
    } else {
      inner->outer = note.outer;
    }
    break;
  }
  if (std::uncaught_exceptions() <= note.exceptions) {
    checks::forget_unwound(chain);
  } else if (chain.unwound != nullptr) {
    try {
      // Closed by an exception, innermost first: each goes before the ones
      // closed already.
      chain.unwound->insert(chain.unwound->begin(), ScopeNote{note.section, note.text, nullptr, 0});
    } catch (...) {
      // Out of memory: the exception's report goes without this note.
    }
  }
}

namespace {

struct OpenScope {
  ScopeNote& note;
  explicit OpenScope(ScopeNote& opened) : note(opened) { open_scope(note); }
  ~OpenScope() { close_scope(note); }
  OpenScope(const OpenScope&) = delete;
  OpenScope& operator=(const OpenScope&) = delete;
};

}  // namespace

void run_section(std::string_view name, bool independent, void (*call)(void* body), void* body,
                 std::source_location at) {
  ScopeNote note{true, std::string(name), nullptr, 0};
  if (!independent) {
    const OpenScope open(note);
    call(body);
    return;
  }
  // The report of an exception is written while the section is still open,
  // so that it names the section.
  const OpenScope open(note);
  try {
    call(body);
  } catch (const checks::CheckFailure&) {
    // Reported already; the case has failed, and goes on after the section.
    checks::forget_unwound(checks::thread_scopes());
  } catch (const std::exception&) {  // thread cancellation is none, and goes on unwinding
    checks::report_failure(checks::uncaught_message("section"),
                           {at.file_name(), at.line(), at.column()}, true);
    checks::forget_unwound(checks::thread_scopes());
  }
}

}  // namespace casework::detail
