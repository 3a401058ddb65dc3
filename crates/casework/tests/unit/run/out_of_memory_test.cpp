// Out of memory on the main thread, anywhere from the command line to the report: the run ends
// with 101 and says so.
#include <string>
#include <string_view>

#include "casework/casework.hpp"
#include "cli/settings.hpp"
#include "run_harness.hpp"

namespace out_of_memory {
namespace {

using namespace casework;

// Out of memory on the main thread ends the whole run: in a program of its own (entry_child.cpp),
// whose table holds one case that passes.
TC(on_the_main_thread_ends_the_run_with_its_message) {
  // Read while the command line is resolved, and when the run starts.
  for (const std::string_view setting : {cli::kNoCaptureSetting, cli::kThreadsSetting}) {
    const casework::context note(setting);
    const testing::ChildRun exhausted{
        .table = "alpha", .clock = "default", .settings = {"!" + std::string(setting)}};
    const auto result = testing::run_in_child(exhausted, {"prog"});
    casework::soft::eq(result.status, 101);
    casework::soft::eq(result.err, "error: the test harness ran out of memory\n");
  }
}

}  // namespace
}  // namespace out_of_memory
