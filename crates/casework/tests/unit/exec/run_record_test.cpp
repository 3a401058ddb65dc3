// The run's records: frames of kind, length and body, read back whole or found damaged.
#include "exec/run_record.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "casework/casework.hpp"

namespace run_record {
namespace {

using namespace casework;
using namespace casework::exec;
using namespace std::string_literals;

// The kinds of the records that the reader hands out now.
std::vector<RecordKind> kinds(RecordReader& reader) {
  // An empty next() can mean that no whole record is left or that a frame is damaged, so a test
  // that cares has to ask damaged() as well.
  std::vector<RecordKind> out;
  while (const auto record = reader.next()) out.push_back(record->kind);
  return out;
}

// A frame is one byte of kind, four bytes of body length with the lowest byte first, then the
// body. A text in the body has a four-byte length of its own, so "ab" makes a body of 4 + 2 = 6
// bytes. The expected strings need the `s` suffix, because a plain literal would end at its first
// zero byte.
TC(frames_are_kind_length_and_body) {
  casework::soft::eq(encode_run_start(), "\x05\0\0\0\0"s);
  casework::soft::eq(encode_shown(), "\x06\0\0\0\0"s);
  casework::soft::eq(encode_case_start("ab"), "\x01\x06\0\0\0\x02\0\0\0ab"s);
  casework::soft::eq(encode_long_running("x"), "\x02\x05\0\0\0\x01\0\0\0x"s);
  casework::soft::eq(encode_final(101), "\x04\x04\0\0\0\x65\0\0\0"s);
  std::array<char, 64> out{};
  void* const frames[] = {reinterpret_cast<void*>(std::uintptr_t{0x0a0b})};
  // Writes into the caller's buffer and returns the bytes used. The body is 5 for the name, 7 for
  // the message, 1 for the flag, 8 for the return address, 4 for the count and 8 for the frame:
  // 33, or 0x21.
  const std::size_t size = encode_crashed(out, "c", "bad", false, frames, 0x0102);
  casework::soft::eq(std::string(out.data(), size),
                     "\x07\x21\0\0\0"            // kind, length
                     "\x01\0\0\0c\x03\0\0\0bad"  // name, message
                     "\x00"                      // crashed, not stopped at its timeout
                     "\x02\x01\0\0\0\0\0\0"      // where the body returns to
                     "\x01\0\0\0"                // one frame
                     "\x0b\x0a\0\0\0\0\0\0"s);
  // With one byte too few the result is 0, not a frame cut short.
  casework::soft::eq(
      encode_crashed(std::span<char>(out.data(), size - 1), "c", "bad", false, frames, 0), 0u);
  const std::size_t stopped = encode_crashed(out, "c", "bad", true, {}, 0);
  // The flag stands at 17: 5 bytes of head, 5 of name and 7 of message come before it.
  casework::soft::eq(std::string(out.data(), stopped).substr(17, 1), "\x01"s);  // timed out

  Case c;
  c.name = "n";
  CompletedCase result;
  result.desc = &c;
  result.outcome = Outcome::failed;
  result.exec_time = std::chrono::nanoseconds(0x0102);
  result.elapsed = std::chrono::nanoseconds(0x03);
  result.started = std::chrono::nanoseconds(0x0405);
  result.lane = 6;
  result.halt = Halt::crashed;
  result.message = "m";
  result.output = "o";
  result.failure = FailureRecord{{"l"}, "r", "l"};
  // The length 0x37 is 55: 5 for the name, 2 for outcome and flags, 24 for three times, 4 for the
  // lane and 20 for four texts of one letter.
  casework::soft::eq(encode_case_result(result),
                     "\x03\x37\0\0\0"  // kind, length
                     "\x01\0\0\0n"     // name
                     "\x01\x03"        // outcome; flags: timed, crashed
                     "\x02\x01\0\0\0\0\0\0"
                     "\x03\0\0\0\0\0\0\0"  // time, elapsed
                     "\x05\x04\0\0\0\0\0\0"
                     "\x06\0\0\0"  // start, worker slot
                     "\x01\0\0\0m"
                     "\x01\0\0\0o"
                     "\x01\0\0\0l"
                     "\x01\0\0\0r"s);
  // The halt stands in the flags above the time's bit.
  for (const auto& [halt, flags] :
       {std::pair{Halt::timed_out, "\x05"s}, std::pair{Halt::timed_out_running, "\x07"s}}) {
    result.halt = halt;
    // The flags stand at 11, after the head, the name and the outcome byte. Bit 0 says that there
    // is a time and the halt is shifted up by one: 1 + 2 * 2 = 5 for timed_out and 1 + 2 * 3 = 7
    // for timed_out_running.
    casework::soft::eq(encode_case_result(result).substr(11, 1), flags);
  }
  result.exec_time.reset();
  result.halt = Halt::none;
  result.outcome = Outcome::not_run;
  casework::soft::eq(encode_case_result(result).substr(10, 2), "\x05\0"s);  // not run; no flags
}

// The values are chosen to show losses: the output has a zero byte inside, the start does not fit
// in 32 bits and the lane does not fit in 16.
TC(result_reads_back_whole_even_fed_byte_by_byte) {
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
  result.halt = Halt::timed_out_running;
  const std::string bytes = encode_case_result(result) + encode_final(0);
  RecordReader reader;
  // Feeds all but the last byte, which follows after the loop and completes the final frame.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    reader.feed(bytes.substr(i, 1));
    // The final frame takes the last 9 bytes, 5 of head and 4 of status. Until all bytes before it
    // are in, next() must give nothing; from there on it is not called, since it would already
    // take the result that is checked below.
    if (i + 1 < bytes.size() - 9) {
      const casework::context at("fed ", i + 1, " bytes");
      casework::soft::eq(reader.next().has_value(), false);
    }
  }
  reader.feed(bytes.substr(bytes.size() - 1));
  const auto read = reader.next();
  casework::eq(read.has_value(), true);
  casework::soft::eq(read->kind, RecordKind::case_result);
  casework::soft::eq(read->name, "case_name");
  casework::soft::eq(read->result.outcome, Outcome::failed_with_message);
  casework::soft::eq(read->result.message, "it said so");
  casework::soft::eq(read->result.exec_time, std::chrono::nanoseconds(1234));
  casework::soft::eq(read->result.output, "out\0put\n"s);
  casework::soft::eq(read->result.elapsed, std::chrono::nanoseconds(99));
  casework::soft::eq(read->result.failure.message, "last");
  casework::soft::eq(read->result.failure.reports, "reports");
  casework::soft::eq(read->result.started, std::chrono::nanoseconds(5'000'000'000));
  casework::soft::eq(read->result.lane, 70'000u);
  casework::soft::eq(read->result.halt, Halt::timed_out_running);
  const auto last = reader.next();
  casework::eq(last.has_value(), true);
  casework::soft::eq((std::pair{last->kind, last->status}), (std::pair{RecordKind::final, 0}));
  // Running out of bytes at the edge of a frame is not damage.
  casework::soft::eq(reader.next().has_value(), false);
  casework::soft::eq(reader.damaged(), false);
}

// Leaves exec_time unset, which must come back as no time rather than as zero. The same reader
// then takes a second result, so nothing of the first may show in it.
TC(a_result_without_time_has_none) {
  Case c;
  c.name = "n";
  CompletedCase result;
  result.desc = &c;
  RecordReader reader;
  reader.feed(encode_case_result(result));
  const auto read = reader.next();
  casework::eq(read.has_value(), true);
  casework::soft::eq(read->result.exec_time.has_value(), false);
  casework::soft::eq(read->result.outcome, Outcome::ok);
  casework::soft::eq(read->result.halt, Halt::none);
  result.outcome = Outcome::not_run;
  result.message = "the run was stopped";
  reader.feed(encode_case_result(result));
  const auto not_run = reader.next();
  casework::eq(not_run.has_value(), true);
  casework::soft::eq(not_run->result.outcome, Outcome::not_run);
  casework::soft::eq(not_run->result.message, "the run was stopped");
}

TC(a_crash_notice_reads_back_with_its_frames) {
  // The first address needs more than 32 bits, so a frame stored in four bytes would not come back
  // equal.
  void* const frames[] = {reinterpret_cast<void*>(std::uintptr_t{0x7f0012345678}),
                          reinterpret_cast<void*>(std::uintptr_t{0x401234})};
  std::array<char, 128> out{};
  const std::size_t size =
      encode_crashed(out, "crashes", "the case aborted", false, frames, 0x401000);
  // Written right behind the first frame, with that frame's size as the offset, so both can be fed
  // as one run of bytes.
  const std::size_t bare = encode_crashed(std::span<char>(out.data() + size, out.size() - size),
                                          "bare", "", true, {}, 0);
  RecordReader reader;
  reader.feed(std::string_view(out.data(), size + bare));
  const auto crashed = reader.next();
  casework::eq(crashed.has_value(), true);
  casework::soft::eq(crashed->kind, RecordKind::crashed);
  casework::soft::eq((std::pair{crashed->name, crashed->result.message}),
                     (std::pair{"crashes"s, "the case aborted"s}));
  // The notice has only a flag for its halt: false reads back as crashed, and true, as in the
  // second notice, as timed_out.
  casework::soft::eq(crashed->result.halt, Halt::crashed);
  casework::soft::eq(crashed->body_return, std::uintptr_t{0x401000});
  casework::soft::eq(crashed->frames, std::vector<void*>(std::begin(frames), std::end(frames)));
  const auto without = reader.next();
  casework::eq(without.has_value(), true);
  casework::soft::eq((std::pair{without->name, without->frames.size()}),
                     (std::pair{"bare"s, std::size_t{0}}));
  casework::soft::eq(without->result.halt, Halt::timed_out);
  casework::soft::eq(reader.damaged(), false);
}

TC(the_runs_origin_reads_back) {
  casework::soft::eq(encode_origin(std::chrono::nanoseconds(0x0102)),
                     "\x08\x08\0\0\0\x02\x01\0\0\0\0\0\0"s);
  RecordReader reader;
  // The run_start behind it shows that the origin takes exactly its own bytes and leaves the next
  // frame whole.
  reader.feed(encode_origin(std::chrono::nanoseconds(123456789012345)) + encode_run_start());
  const auto origin = reader.next();
  casework::eq(origin.has_value(), true);
  casework::soft::eq(origin->kind, RecordKind::origin);
  casework::soft::eq(origin->at, std::chrono::nanoseconds(123456789012345));
  const auto next = reader.next();
  casework::eq(next.has_value(), true);
  casework::soft::eq(next->kind, RecordKind::run_start);
}

TC(the_reader_holds_only_the_records_it_has_not_handed_out) {
  Case c;
  c.name = "n";
  CompletedCase result;
  result.desc = &c;
  result.output = std::string(1000, 'o');
  const std::string frame = encode_case_result(result) + encode_shown();
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += frame;
  // Every feed ends inside a frame, as the bytes of a busy child come.
  RecordReader reader;
  // One and a half times the pair of frames, so each feed completes some records and leaves part
  // of another behind.
  const std::size_t chunk = frame.size() * 3 / 2;
  std::size_t results = 0;
  std::size_t most = 0;
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    reader.feed(std::string_view(bytes).substr(at, chunk));
    while (const auto record = reader.next()) results += record->kind == RecordKind::case_result;
    // Measured after all whole records are taken, so what counts is the unfinished rest and any
    // room the reader has not given back.
    most = std::max(most, reader.held());
  }
  casework::soft::eq(results, 2000u);
  // A pair of frames is a little over 1000 bytes and the chunk half as much again, so the limit is
  // about ten pairs, some 10 kB, while over 2 MB pass through. A reader that kept old records
  // would go far beyond it.
  casework::soft::le(most, 4 * (frame.size() + chunk));

  // What a record of 10 MB of output took goes once it is handed out.
  result.output = std::string(10'000'000, 'o');
  const std::string large = encode_case_result(result) + encode_shown();
  reader.feed(large);
  // Three bytes of the next frame's head stay behind the large record, so the reader has to keep
  // them while it lets go of the 10 MB.
  reader.feed(encode_case_start("n").substr(0, 3));
  const auto big = reader.next();
  casework::eq(big.has_value(), true);
  casework::soft::eq(big->result.output.size(), 10'000'000u);
  casework::soft::eq(kinds(reader), std::vector{RecordKind::shown});
  reader.feed(encode_case_start("n").substr(3));
  casework::soft::eq(kinds(reader), std::vector{RecordKind::case_start});
  // At most 65536 bytes may remain, though the buffer has just held a record of 10 MB.
  casework::soft::le(reader.held(), std::size_t{1} << 16);
  casework::soft::eq(reader.damaged(), false);
}

TC(read_hands_out_every_record_in_order_from_bytes_cut_anywhere) {
  // Results of growing output and names, each followed by its shown mark,
  // cut into pieces of every size from 1 byte to more than a frame: pieces
  // end inside a frame's head, inside its body and on its edge.
  std::vector<std::string> names;
  // All names are in place before any case refers to one, since a growing vector moves its
  // strings.
  for (int i = 0; i < 40; ++i) names.push_back("case_" + std::to_string(i));
  std::vector<Case> cases(names.size());
  std::string bytes;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cases[i].name = names[i];
    CompletedCase result;
    result.desc = &cases[i];
    result.outcome = i % 3 == 0 ? Outcome::failed : Outcome::ok;
    // Case 0 has no output and case 39 has 39 * 37 = 1443 bytes. The letter changes from case to
    // case, so output given to the wrong neighbour is noticed.
    result.output = std::string(i * 37, static_cast<char>('a' + i % 26));
    bytes += encode_case_start(cases[i].name) + encode_case_result(result) + encode_shown();
  }
  // Steps by 1 up to 20 and then by 97: 1, 2, ... 20, 117, 214 and so on up to 1960, which is more
  // than the largest frame.
  for (std::size_t piece = 1; piece < 2000; piece += piece < 20 ? 1 : 97) {
    const casework::context note("pieces of ", piece, " bytes");
    RecordReader reader;
    std::vector<RunRecord> records;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      // A copy that goes once read() returns: the reader keeps no view of it.
      std::string held_briefly(std::string_view(bytes).substr(at, piece));
      reader.read(held_briefly, [&](RunRecord&& record) { records.push_back(std::move(record)); });
      // Overwritten at once, because freed memory may still hold the old bytes and hide a view
      // that was kept.
      held_briefly.assign(held_briefly.size(), '\xff');
    }
    casework::soft::eq(reader.damaged(), false);
    // Three records for each case, 120 in all; checked first because the loop below indexes by 3 *
    // i.
    casework::eq(records.size(), 3 * cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const casework::context at("case ", i);
      casework::soft::eq(records[3 * i].kind, RecordKind::case_start);
      casework::soft::eq(records[3 * i].name, cases[i].name);
      casework::soft::eq(records[3 * i + 1].kind, RecordKind::case_result);
      casework::soft::eq(records[3 * i + 1].name, cases[i].name);
      casework::soft::eq(records[3 * i + 1].result.output,
                         std::string(i * 37, static_cast<char>('a' + i % 26)));
      casework::soft::eq(records[3 * i + 2].kind, RecordKind::shown);
    }
    casework::soft::le(reader.held(), std::size_t{1} << 16);
  }
}

TC(read_stops_at_a_damaged_frame) {
  RecordReader reader;
  std::vector<RecordKind> got;
  const auto take = [&](RunRecord&& record) { got.push_back(record.kind); };
  // The first cut at 7 takes the whole shown frame of 5 bytes and 2 bytes of the damaged one. The
  // good frame at the end must not be handed out.
  const std::string bytes = encode_shown() + "\x0d\0\0\0\0"s + encode_shown();
  reader.read(std::string_view(bytes).substr(0, 7), take);
  reader.read(std::string_view(bytes).substr(7), take);
  casework::soft::eq(got, std::vector{RecordKind::shown});
  casework::soft::eq(reader.damaged(), true);
  // Damage lasts: a good frame that comes in a later read() is not handed out either.
  reader.read(encode_shown(), take);
  casework::soft::eq(got.size(), 1u);
}

TC(the_child_waiting_for_room_is_a_frame_of_its_own) {
  casework::soft::eq(encode_no_room(), "\x0c\0\0\0\0"s);
  RecordReader reader;
  // A final frame follows to show that the empty body ends where it should.
  reader.feed(encode_no_room() + encode_final(3));
  casework::soft::eq(kinds(reader), (std::vector{RecordKind::no_room, RecordKind::final}));
}

TC(who_ends_the_process_and_what_runs_again_read_back) {
  casework::soft::eq(encode_exiting("ab"), "\x09\x06\0\0\0\x02\0\0\0ab"s);
  // After the name comes one byte for `alone`, so the body is 4 + 1 + 1 = 6 bytes.
  casework::soft::eq(encode_again("c", true), "\x0a\x06\0\0\0\x01\0\0\0c\x01"s);
  casework::soft::eq(encode_again("c", false), "\x0a\x06\0\0\0\x01\0\0\0c\0"s);
  RecordReader reader;
  reader.feed(encode_exiting("exits") + encode_again("beside", false) +
              encode_again("alone", true));
  const auto exiting = reader.next();
  casework::eq(exiting.has_value(), true);
  casework::soft::eq((std::pair{exiting->kind, exiting->name}),
                     (std::pair{RecordKind::exiting, "exits"s}));
  // Expects the two in the order they were fed, with each flag still beside its own name.
  for (const auto& [name, alone] : {std::pair{"beside"s, false}, std::pair{"alone"s, true}}) {
    const auto again = reader.next();
    casework::eq(again.has_value(), true);
    casework::soft::eq(again->kind, RecordKind::again);
    casework::soft::eq((std::pair{again->name, again->alone}), (std::pair{name, alone}));
  }
  casework::soft::eq(reader.damaged(), false);
}

TC(run_finish_carries_the_suite_time) {
  casework::soft::eq(encode_run_finish(std::chrono::nanoseconds(0x0304)),
                     "\x0b\x08\0\0\0\x04\x03\0\0\0\0\0\0"s);
  RecordReader reader;
  reader.feed(encode_run_finish(std::chrono::nanoseconds(2'500'000'000)) + encode_shown());
  const auto finish = reader.next();
  casework::eq(finish.has_value(), true);
  casework::soft::eq(finish->kind, RecordKind::run_finish);
  casework::soft::eq(finish->at, std::chrono::nanoseconds(2'500'000'000));
  const auto next = reader.next();
  casework::eq(next.has_value(), true);
  casework::soft::eq(next->kind, RecordKind::shown);
  // Without its time the frame is damaged.
  RecordReader short_one;
  // The length 0 agrees with the empty body, but this kind needs 8 bytes of time.
  short_one.feed("\x0b\0\0\0\0"s);
  casework::soft::eq(short_one.next().has_value(), false);
  casework::soft::eq(short_one.damaged(), true);
}

TC(damaged_frames_end_the_records) {
  // Each head gives the true length of its body, so the fault lies in the kind or in the body. The
  // results' 0x33 is 51: 5 for the name, 1 for the outcome, 1 for the flags, 24 for the times, 4
  // for the lane and 16 for four empty texts.
  const std::string cases[] = {
      "\x0d\0\0\0\0"s,                                             // an unknown kind
      "\x01\x03\0\0\0\x09\0\0"s,                                   // a text longer than its frame
      "\x01\x07\0\0\0\x01\0\0\0ab\0"s,                             // bytes left over in the frame
      "\x03\x33\0\0\0\x01\0\0\0n\x06"s + std::string(45, '\0'),    // an unknown outcome
      "\x03\x33\0\0\0\x01\0\0\0n\0\x08"s + std::string(44, '\0'),  // an unknown flag
      "\x0a\x06\0\0\0\x01\0\0\0n\x02"s,                            // alone neither 0 nor 1
      "\x07\x1a\0\0\0\x01\0\0\0n\0\0\0\0\0"s + std::string(8, '\0') + "\x02\0\0\0"s +
          std::string(4, '\0'),  // fewer frames than it counts
      "\x07\x16\0\0\0\x01\0\0\0n\0\0\0\0\x02"s + std::string(12, '\0'),  // timed out: 2
  };
  for (const std::string& bytes : cases) {
    const casework::context note("frames ", bytes);
    RecordReader reader;
    // The good frame behind the damaged one must stay unread: the reader does not look for a new
    // start, so the second next() gives nothing too.
    reader.feed(bytes + encode_shown());
    casework::soft::eq(reader.next().has_value(), false);
    casework::soft::eq(reader.damaged(), true);
    casework::soft::eq(reader.next().has_value(), false);
  }
}

}  // namespace
}  // namespace run_record
