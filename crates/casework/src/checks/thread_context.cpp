// The harness's view of the current thread.
#include "checks/thread_context.hpp"

#include "lifetime/no_destructor.hpp"

namespace casework::checks {
namespace {

thread_local CaseContext* t_context = nullptr;

}  // namespace

CaseContext* current_context() { return t_context; }

ScopedContext::ScopedContext(CaseContext* context) : previous_(t_context) { t_context = context; }

ScopedContext::~ScopedContext() { t_context = previous_; }

ThreadNumbering& process_thread_numbers() {
  // Never destroyed: threads left running at exit may still ask for a number.
  static lifetime::NoDestructor<ThreadNumbering> numbers;
  return *numbers;
}

}  // namespace casework::checks
