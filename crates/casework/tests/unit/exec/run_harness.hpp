// RunResult and run_captured(): calls run_static with words and settings, keeping stdout and
// stderr.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "casework/run.hpp"

namespace casework::testing {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline RunResult run_captured(std::vector<std::string> words, std::span<const Case> table,
                              const Environment& env, Clock& clock) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  RunHooks hooks;
  hooks.environment = &env;
  hooks.clock = &clock;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  RunResult result;
  result.status = run_static(static_cast<int>(words.size()), argv.data(), table, hooks);
  result.err = ::testing::internal::GetCapturedStderr();
  result.out = ::testing::internal::GetCapturedStdout();
  return result;
}

}  // namespace casework::testing
