// Child processes on Windows: not yet; a run there is never split and goes on in one process.
#include <string>

#include "os/child_process.hpp"

namespace casework::os {

bool can_split() { return false; }

std::optional<Split> split_process() { return std::nullopt; }

bool write_all(int, std::string_view) { return false; }

Wait wait_readable(int, std::chrono::milliseconds) { return Wait::readable; }

ReadResult read_now(int, std::span<char>) { return {ReadEnd::closed, 0}; }

void close_fd(int) {}

void watch_stop_signals() {}

void stop_watching() {}

void defer_stop_signals() {}

void report_section(bool) {}

int stop_signal() { return 0; }

std::optional<ChildEnd> child_ended(int, bool) { return std::nullopt; }

void signal_child(int, int) {}

int kill_signal() { return 9; }

std::string signal_text(int signal) { return std::to_string(signal); }

}  // namespace casework::os
