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
// Seconds, a decimal number: the timeout of each case (absent or 0: none).
inline constexpr std::string_view kCaseTimeoutSetting = "CASEWORK_CASE_TIMEOUT";
// "0": a run goes on in one process, without a supervising parent.
inline constexpr std::string_view kSuperviseSetting = "CASEWORK_SUPERVISE";
// Present and not "0": the json listing tells each case's kind (for test discovery).
inline constexpr std::string_view kListKindSetting = "CASEWORK_LIST_KIND";
// A file that receives the HTML report of a run, besides the console report.
inline constexpr std::string_view kReportHtmlSetting = "CASEWORK_REPORT_HTML";

// Set by test engines (CTest, Bazel, CI systems); see engine/.
// A filter taken as if given on the command line, when none is given there.
inline constexpr std::string_view kTestOnlySetting = "TESTBRIDGE_TEST_ONLY";
// The number of shards a run is split into (at least 1), and this run's shard (below it).
inline constexpr std::string_view kTotalShardsSetting = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view kShardIndexSetting = "TEST_SHARD_INDEX";
// A file touched when a run starts, telling the engine that sharding is understood.
inline constexpr std::string_view kShardStatusFileSetting = "TEST_SHARD_STATUS_FILE";
// A file that exists while the run is on: created at start, removed at a normal end.
inline constexpr std::string_view kPrematureExitFileSetting = "TEST_PREMATURE_EXIT_FILE";
// A file that receives a JUnit document of the run, besides the console report.
inline constexpr std::string_view kXmlOutputFileSetting = "XML_OUTPUT_FILE";

}  // namespace casework::cli
