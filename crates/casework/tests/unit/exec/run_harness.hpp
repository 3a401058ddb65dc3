// RunResult and run_captured(): calls run_static with words and settings, keeping stdout and
// stderr.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "casework/testing.hpp"

namespace casework::testing {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Calls `entry(argc, argv)` with `words` as the command line.
template <class Entry>
RunResult run_entry_captured(std::vector<std::string> words, Entry entry) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  RunResult result;
  result.status = entry(static_cast<int>(words.size()), argv.data());
  result.err = ::testing::internal::GetCapturedStderr();
  result.out = ::testing::internal::GetCapturedStdout();
  return result;
}

// By default the table is the test's own: the TC()s of this program are not its cases.
inline RunResult run_captured(
    std::vector<std::string> words, std::span<const Case> table, const Environment& env,
    Clock& clock, std::optional<std::span<const Case>> registered = std::span<const Case>()) {
  RunHooks hooks;
  hooks.environment = &env;
  hooks.clock = &clock;
  hooks.registered = registered;
  return run_entry_captured(std::move(words), [&](int argc, char** argv) {
    return run_static(argc, argv, table, hooks);
  });
}

}  // namespace casework::testing
