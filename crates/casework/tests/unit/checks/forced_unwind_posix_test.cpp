// CASEWORK_PASS_ON_CANCELLATION: where every exception is caught, thread cancellation goes on.
#include <pthread.h>

#include <stdexcept>

#include "casework/casework.hpp"
#include "checks/forced_unwind.hpp"

namespace forced_unwind {
namespace {

using namespace casework;

// Ends its thread with pthread_exit(), which unwinds it, through handlers
// that catch everything (a handler that ends the unwinding aborts the
// process); `*caught` tells whether the last one ran.
void* exits_through_the_handlers(void* caught) {
  try {
    pthread_exit(nullptr);
  }
  CASEWORK_PASS_ON_CANCELLATION
  catch (...) {
    *static_cast<bool*>(caught) = true;
  }
  return nullptr;
}

// Part of the undefined-behaviour sanitizer's runtime: not null where the
// program has it.
extern "C" [[gnu::weak]] void __ubsan_handle_type_mismatch_v1();

TC(thread_cancellation_goes_on_unwinding) {
  if (&__ubsan_handle_type_mismatch_v1 != nullptr) {
    // The forced unwinding has no object for the handler's reference to bind to.
    casework::skip("the undefined-behaviour sanitizer stops at the handler's reference");
  }
  bool caught = false;
  pthread_t thread;
  casework::eq(pthread_create(&thread, nullptr, &exits_through_the_handlers, &caught), 0);
  casework::eq(pthread_join(thread, nullptr), 0);
  soft::check(!caught, "the unwinding went on past the handlers");
}

TC(any_other_exception_is_caught) {
  bool caught = false;
  try {
    throw std::runtime_error("caught here");
  }
  CASEWORK_PASS_ON_CANCELLATION
  catch (...) {
    caught = true;
  }
  soft::check(caught, "the handler of every exception ran");
}

}  // namespace
}  // namespace forced_unwind
