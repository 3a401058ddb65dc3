// Names of the environment settings that a test executable reads.
#pragma once

#include <string_view>

namespace casework::cli {

// Present with any value: the experimental switch -X is accepted.
inline constexpr std::string_view kExperimentalSetting = "CASEWORK_EXPERIMENTAL";
// Present and not "0": output capture is off.
inline constexpr std::string_view kNoCaptureSetting = "CASEWORK_NOCAPTURE";
// Present and not "0": shuffle on (experimental options only).
inline constexpr std::string_view kShuffleSetting = "CASEWORK_SHUFFLE";
// An unsigned 64-bit decimal number: the shuffle seed (experimental options only).
inline constexpr std::string_view kShuffleSeedSetting = "CASEWORK_SHUFFLE_SEED";
// A whole number of at least 1: the worker count of a run.
inline constexpr std::string_view kThreadsSetting = "CASEWORK_THREADS";
// WARN,CRITICAL in milliseconds, one setting per case kind.
inline constexpr std::string_view kTimeUnitSetting = "CASEWORK_TIME_UNIT";
inline constexpr std::string_view kTimeIntegrationSetting = "CASEWORK_TIME_INTEGRATION";
inline constexpr std::string_view kTimeExampleSetting = "CASEWORK_TIME_EXAMPLE";
// Read by the executor: the stack size of case threads, and stack traces in failure reports.
inline constexpr std::string_view kCaseStackSetting = "CASEWORK_CASE_STACK";
inline constexpr std::string_view kBacktraceSetting = "CASEWORK_BACKTRACE";
// Present and not "0": the json listing tells each case's kind (for test discovery).
inline constexpr std::string_view kListKindSetting = "CASEWORK_LIST_KIND";

}  // namespace casework::cli
