#include "exec/run_record.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

namespace casework::exec {
namespace {

using namespace std::string_literals;

TEST(RunRecord, FramesAreKindLengthAndBody) {
  EXPECT_EQ(encode_run_start(), "\x05\0\0\0\0"s);
  EXPECT_EQ(encode_shown(), "\x06\0\0\0\0"s);
  EXPECT_EQ(encode_case_start("ab"), "\x01\x06\0\0\0\x02\0\0\0ab"s);
  EXPECT_EQ(encode_long_running("x"), "\x02\x05\0\0\0\x01\0\0\0x"s);
  EXPECT_EQ(encode_final(101), "\x04\x04\0\0\0\x65\0\0\0"s);
  std::array<char, 64> out{};
  const std::size_t size = encode_crashed(out, "c", "bad");
  EXPECT_EQ(std::string(out.data(), size), "\x07\x0c\0\0\0\x01\0\0\0c\x03\0\0\0bad"s);
  EXPECT_EQ(encode_crashed(std::span<char>(out.data(), 10), "c", "bad"), 0u);

  Case c;
  c.name = "n";
  CompletedCase result;
  result.desc = &c;
  result.outcome = Outcome::failed;
  result.exec_time = std::chrono::nanoseconds(0x0102);
  result.elapsed = std::chrono::nanoseconds(0x03);
  result.started = std::chrono::nanoseconds(0x0405);
  result.lane = 6;
  result.crashed = true;
  result.message = "m";
  result.output = "o";
  result.failure = FailureRecord{{"l"}, "r", "l"};
  EXPECT_EQ(encode_case_result(result),
            "\x03\x37\0\0\0"                              // kind, length
            "\x01\0\0\0n"                                  // name
            "\x01\x03"                                     // outcome; flags: timed, crashed
            "\x02\x01\0\0\0\0\0\0" "\x03\0\0\0\0\0\0\0"  // time, elapsed
            "\x05\x04\0\0\0\0\0\0" "\x06\0\0\0"            // start, worker slot
            "\x01\0\0\0m" "\x01\0\0\0o" "\x01\0\0\0l" "\x01\0\0\0r"s);
  result.exec_time.reset();
  result.crashed = false;
  result.not_run = true;
  EXPECT_EQ(encode_case_result(result)[11], '\x04');  // flags: not run
}

TEST(RunRecord, ResultReadsBackWholeEvenFedByteByByte) {
  Case c;
  c.name = "case_name";
  CompletedCase result;
  result.desc = &c;
  result.outcome = Outcome::failed_with_message;
  result.message = "it said so";
  result.exec_time = std::chrono::nanoseconds(1234);
  result.output = "out\0put\n"s;
  result.elapsed = std::chrono::nanoseconds(99);
  result.failure = FailureRecord{{"last"}, "reports", "last"};
  result.started = std::chrono::nanoseconds(5'000'000'000);
  result.lane = 70'000;
  result.crashed = true;
  const std::string bytes = encode_case_result(result) + encode_final(0);
  RecordReader reader;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    reader.feed(bytes.substr(i, 1));
    if (i + 1 < bytes.size() - 9) {
      EXPECT_FALSE(reader.next().has_value()) << i;
    }
  }
  reader.feed(bytes.substr(bytes.size() - 1));
  const auto read = reader.next();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->kind, RecordKind::case_result);
  EXPECT_EQ(read->name, "case_name");
  EXPECT_EQ(read->result.outcome, Outcome::failed_with_message);
  EXPECT_EQ(read->result.message, "it said so");
  EXPECT_EQ(read->result.exec_time, std::chrono::nanoseconds(1234));
  EXPECT_EQ(read->result.output, "out\0put\n"s);
  EXPECT_EQ(read->result.elapsed, std::chrono::nanoseconds(99));
  EXPECT_EQ(read->result.failure.message, "last");
  EXPECT_EQ(read->result.failure.reports, "reports");
  EXPECT_EQ(read->result.started, std::chrono::nanoseconds(5'000'000'000));
  EXPECT_EQ(read->result.lane, 70'000u);
  EXPECT_TRUE(read->result.crashed);
  EXPECT_FALSE(read->result.not_run);
  const auto last = reader.next();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ((std::pair{last->kind, last->status}), (std::pair{RecordKind::final, 0}));
  EXPECT_FALSE(reader.next().has_value());
  EXPECT_FALSE(reader.damaged());
}

TEST(RunRecord, AResultWithoutTimeHasNone) {
  Case c;
  c.name = "n";
  CompletedCase result;
  result.desc = &c;
  RecordReader reader;
  reader.feed(encode_case_result(result));
  const auto read = reader.next();
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->result.exec_time.has_value());
  EXPECT_EQ(read->result.outcome, Outcome::ok);
  EXPECT_FALSE(read->result.crashed);
  EXPECT_FALSE(read->result.not_run);
  result.not_run = true;
  reader.feed(encode_case_result(result));
  const auto not_run = reader.next();
  ASSERT_TRUE(not_run.has_value());
  EXPECT_TRUE(not_run->result.not_run);
}

TEST(RunRecord, TheRunsOriginReadsBack) {
  EXPECT_EQ(encode_origin(std::chrono::nanoseconds(0x0102)),
            "\x08\x08\0\0\0\x02\x01\0\0\0\0\0\0"s);
  RecordReader reader;
  reader.feed(encode_origin(std::chrono::nanoseconds(123456789012345)) + encode_run_start());
  const auto origin = reader.next();
  ASSERT_TRUE(origin.has_value());
  EXPECT_EQ(origin->kind, RecordKind::origin);
  EXPECT_EQ(origin->at, std::chrono::nanoseconds(123456789012345));
  const auto next = reader.next();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->kind, RecordKind::run_start);
}

TEST(RunRecord, DamagedFramesEndTheRecords) {
  const std::string cases[] = {
      "\x09\0\0\0\0"s,                      // an unknown kind
      "\x01\x03\0\0\0\x09\0\0"s,            // a text longer than its frame
      "\x01\x07\0\0\0\x01\0\0\0ab\0"s,      // bytes left over in the frame
      "\x03\x33\0\0\0\x01\0\0\0n\x09"s + std::string(45, '\0'),  // an unknown outcome
      "\x03\x33\0\0\0\x01\0\0\0n\0\x08"s + std::string(44, '\0'),  // an unknown flag
  };
  for (const std::string& bytes : cases) {
    RecordReader reader;
    reader.feed(bytes + encode_shown());
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_TRUE(reader.damaged());
    EXPECT_FALSE(reader.next().has_value());
  }
}

}  // namespace
}  // namespace casework::exec
