// Run records: writing and reading the frames a supervised child sends its parent.
#include "exec/run_record.hpp"

#include <algorithm>
#include <utility>

namespace casework::exec {
namespace {

// The flags byte of a result: which of its optional facts it holds, and
// how the harness ended it (its Halt, in the two bits above the first).
constexpr unsigned kFlagTimed = 1;  // exec_time is given
// With a Halt of value 2 and a time given, the byte is 2 << 1 | 1 = 5, and reading gives (5 >> 1)
// & 3 = 2. Two bits hold values 0 to 3, so a larger Halt value would need a wider mask.
constexpr unsigned kHaltShift = 1;
constexpr unsigned kHaltMask = 3;

// Each writes its value at `at` and returns where the next one goes.
// Numbers are little-endian, in `bytes` bytes.
char* put_number(char* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) *at++ = static_cast<char>((value >> (8 * i)) & 0xFFu);
  return at;
}

char* put_u32(char* at, std::uint32_t value) { return put_number(at, value, 4); }

char* put_u64(char* at, std::uint64_t value) { return put_number(at, value, 8); }

// A negative count travels as its two's complement pattern, -1 as eight 0xFF bytes, and
// BodyReader::time() turns it back.
char* put_time(char* at, std::chrono::nanoseconds time) {
  return put_u64(at, static_cast<std::uint64_t>(time.count()));
}

// The length field has 32 bits, so the text must be shorter than 4 GiB.
char* put_text(char* at, std::string_view text) {
  at = put_u32(at, static_cast<std::uint32_t>(text.size()));
  return std::copy(text.begin(), text.end(), at);
}

// The room a text takes in a frame.
constexpr std::size_t text_size(std::string_view text) { return 4 + text.size(); }

// Appends to `out` a frame whose body, `size` bytes, `body` writes at the
// place it is given.
template <class Body>
void append_frame(std::string& out, RecordKind kind, std::size_t size, Body body) {
  // `size` must be exactly what `body` writes. The new room is not initialised, so writing less
  // would leave indeterminate bytes in the frame, and writing more would run past the string's
  // end. The 5 is the kind byte and the four-byte length.
  const std::size_t start = out.size();
  const std::size_t total = start + 5 + size;
  out.resize_and_overwrite(total, [&](char* data, std::size_t) {
    char* at = data + start;
    *at++ = static_cast<char>(kind);
    body(put_u32(at, static_cast<std::uint32_t>(size)));
    return total;
  });
}

template <class Body>
std::string frame(RecordKind kind, std::size_t size, Body body) {
  std::string out;
  append_frame(out, kind, size, body);
  return out;
}

// Reads the body of one frame; every read past its end marks it bad.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}

  // Takes all `bytes` bytes or none: when too few are left it returns 0 and the body is marked
  // bad, so a 0 alone does not prove that a value was read.
  std::uint64_t number(int bytes) {
    if (body_.size() < static_cast<std::size_t>(bytes)) return fail();
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      // The cast to unsigned char comes before the widening; a byte such as 0x80 in a signed char
      // would otherwise set all the higher bits of `value`.
      value |= std::uint64_t{static_cast<unsigned char>(body_[static_cast<std::size_t>(i)])}
               << (8 * i);
    }
    body_.remove_prefix(static_cast<std::size_t>(bytes));
    return value;
  }

  std::string text() {
    const std::uint64_t size = number(4);
    // Checked before anything is copied, so a length of 10 with 3 bytes left allocates nothing.
    // When the length itself is cut off, number() gives 0 and has already marked the body bad.
    if (body_.size() < size) return fail(), std::string();
    std::string out(body_.substr(0, size));
    body_.remove_prefix(size);
    return out;
  }

  std::chrono::nanoseconds time() {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(number(8)));
  }

  // Demands that the body was used up as well: a frame with bytes left over is as bad as one that
  // is too short. ok_so_far() leaves that out, for use between reads.
  [[nodiscard]] bool ok() const { return ok_ && body_.empty(); }
  [[nodiscard]] bool ok_so_far() const { return ok_; }

 private:
  // Emptying the body makes the later reads fail too, so decode() can read a whole record and
  // check once at the end.
  std::uint64_t fail() {
    ok_ = false;
    body_ = {};
    return 0;
  }

  std::string_view body_;
  bool ok_ = true;
};

}  // namespace

std::string encode_run_start() {
  return frame(RecordKind::run_start, 0, [](char*) {});
}

std::string encode_case_start(std::string_view name) {
  std::string out;
  append_case_start(out, name);
  return out;
}

std::string encode_long_running(std::string_view name) {
  std::string out;
  append_long_running(out, name);
  return out;
}

std::string encode_case_result(const CompletedCase& result) {
  std::string out;
  append_case_result(out, result);
  return out;
}

void append_case_start(std::string& out, std::string_view name) {
  append_frame(out, RecordKind::case_start, text_size(name), [&](char* at) { put_text(at, name); });
}

void append_long_running(std::string& out, std::string_view name) {
  append_frame(out, RecordKind::long_running, text_size(name),
               [&](char* at) { put_text(at, name); });
}

void append_case_result(std::string& out, const CompletedCase& result) {
  // Has to match the writes below field by field: outcome and flags are the 2, the three times 3 *
  // 8, the lane 4. A three-byte name with the other texts empty gives 7 + 2 + 24 + 4 + 16 = 53,
  // and a frame of 58 bytes. `result.desc` must not be null.
  const std::size_t size = text_size(result.desc->name) + 2 + 3 * 8 + 4 +
                           text_size(result.message) + text_size(result.output) +
                           text_size(result.failure.message) + text_size(result.failure.reports);
  append_frame(out, RecordKind::case_result, size, [&](char* at) {
    at = put_text(at, result.desc->name);
    *at++ = static_cast<char>(result.outcome);
    unsigned flags = 0;
    if (result.exec_time) flags |= kFlagTimed;
    flags |= static_cast<unsigned>(result.halt) << kHaltShift;
    *at++ = static_cast<char>(flags);
    // Written even when no time was taken, so the fields after it keep their places; the flag
    // tells an absent time from a measured 0.
    at = put_time(at, result.exec_time.value_or(std::chrono::nanoseconds(0)));
    at = put_time(at, result.elapsed);
    at = put_time(at, result.started);
    at = put_u32(at, static_cast<std::uint32_t>(result.lane));
    at = put_text(at, result.message);
    at = put_text(at, result.output);
    at = put_text(at, result.failure.message);
    put_text(at, result.failure.reports);
  });
}

// The status travels as its 32-bit pattern, so a negative one comes back unchanged from decode().
std::string encode_final(int status) {
  return frame(RecordKind::final, 4,
               [&](char* at) { put_u32(at, static_cast<std::uint32_t>(status)); });
}

std::string encode_shown() {
  return frame(RecordKind::shown, 0, [](char*) {});
}

std::string encode_origin(std::chrono::nanoseconds at) {
  return frame(RecordKind::origin, 8, [&](char* to) { put_time(to, at); });
}

std::string encode_exiting(std::string_view name) {
  return frame(RecordKind::exiting, text_size(name), [&](char* at) { put_text(at, name); });
}

std::string encode_again(std::string_view name, bool alone) {
  return frame(RecordKind::again, text_size(name) + 1, [&](char* at) {
    at = put_text(at, name);
    *at = static_cast<char>(alone ? 1 : 0);
  });
}

std::string encode_run_finish(std::chrono::nanoseconds suite_time) {
  return frame(RecordKind::run_finish, 8, [&](char* at) { put_time(at, suite_time); });
}

std::size_t encode_crashed(std::span<char> out, std::string_view name, std::string_view message,
                           bool timed_out, std::span<void* const> frames,
                           std::uintptr_t body_return) {
  // The whole size is known before the first byte is written, so a notice that does not fit leaves
  // `out` untouched. A three-byte name, a four-byte message and two frames take 5 + 7 + 8 + 1 + 8
  // + 4 + 16 = 49 bytes.
  const std::size_t size = 5 + text_size(name) + text_size(message) + 1 + 8 + 4 + 8 * frames.size();
  if (size > out.size()) return 0;
  char* at = out.data();
  *at++ = static_cast<char>(RecordKind::crashed);
  // The length counts only what follows the five-byte head, as in append_frame().
  at = put_u32(at, static_cast<std::uint32_t>(size - 5));
  for (const std::string_view text : {name, message}) at = put_text(at, text);
  *at++ = static_cast<char>(timed_out ? 1 : 0);
  at = put_u64(at, body_return);
  at = put_u32(at, static_cast<std::uint32_t>(frames.size()));
  for (void* const frame : frames) at = put_u64(at, reinterpret_cast<std::uintptr_t>(frame));
  return size;
}

std::string encode_no_room() {
  return frame(RecordKind::no_room, 0, [](char*) {});
}

void RecordReader::feed(std::string_view bytes) {
  // The records handed out go once they are at least as many bytes as the
  // rest, which costs each byte one more move at most.
  if (at_ != 0 && at_ >= pending_.size() - at_) {
    pending_.erase(0, at_);
    at_ = 0;
  }
  // So does the room of a large record.
  constexpr std::size_t kSmall = std::size_t{1} << 16;
  const std::size_t wanted = pending_.size() + bytes.size();
  // Shrinks only when less than a quarter of a large buffer is wanted: with 1 MiB of room and
  // 100,000 bytes wanted, 262,144 > 100,000 and the text moves. `wanted` includes the new bytes,
  // so the append below fits without growing the string again.
  if (pending_.capacity() > kSmall && pending_.capacity() / 4 > wanted) {
    std::string smaller;
    smaller.reserve(std::max(wanted, kSmall / 2));
    smaller = pending_;
    pending_.swap(smaller);
  }
  pending_.append(bytes);
}

// An absent record means either that bytes are missing or that the stream is damaged; damaged()
// tells which.
std::optional<RunRecord> RecordReader::next() {
  std::size_t used = 0;
  std::optional<RunRecord> record = decode(std::string_view(pending_).substr(at_), used);
  if (!record) return record;
  // Only the start moves on, which spares shifting the rest for each record; feed() removes the
  // used bytes later.
  at_ += used;
  if (at_ == pending_.size()) {
    pending_.clear();
    at_ = 0;
  }
  return record;
}

// Answers in two steps, as the length is unknown until the head is there: with 3 bytes held it
// asks for 2, and once the head announces a body of 10 it asks for those 10.
std::size_t RecordReader::missing() const {
  const std::string_view rest = std::string_view(pending_).substr(at_);
  if (rest.empty()) return 0;
  if (rest.size() < 5) return 5 - rest.size();
  BodyReader head(rest.substr(1, 4));
  const std::uint64_t size = 5 + head.number(4);
  return size > rest.size() ? static_cast<std::size_t>(size - rest.size()) : 0;
}

void RecordReader::read(std::string_view bytes, const std::function<void(RunRecord&&)>& take) {
  // First the record begun in earlier bytes, completed from these.
  while (!damaged_ && at_ < pending_.size()) {
    // Takes over just the bytes this record lacks, so the records behind it can be decoded from
    // `bytes` without being copied. A new record needs up to three rounds: head, body, then
    // next().
    if (const std::size_t wanted = missing(); wanted != 0) {
      if (bytes.empty()) return;
      const std::size_t size = std::min(wanted, bytes.size());
      pending_.append(bytes.substr(0, size));
      bytes.remove_prefix(size);
    } else if (std::optional<RunRecord> record = next()) {
      take(std::move(*record));
    }
  }
  // Unless the records are damaged, `pending_` is empty here, but clear() keeps its room; swapping
  // with a new string gives a large buffer back.
  if (pending_.capacity() > (std::size_t{1} << 16)) std::string().swap(pending_);
  // Then the rest straight from them; what is left begins a record.
  while (!damaged_) {
    std::size_t used = 0;
    std::optional<RunRecord> record = decode(bytes, used);
    if (!record) break;
    bytes.remove_prefix(used);
    take(std::move(*record));
  }
  // What is left is less than one frame, and it becomes the start of `pending_` for the next call.
  if (!damaged_) feed(bytes);
}

// `used` is set only when a record is returned. Damage is final: after one bad frame the start of
// the next cannot be relied on, so nothing more is decoded.
std::optional<RunRecord> RecordReader::decode(std::string_view rest, std::size_t& used) {
  if (damaged_) return std::nullopt;
  if (rest.size() < 5) return std::nullopt;
  BodyReader head(rest.substr(1, 4));
  const std::uint64_t size = head.number(4);
  // Too few bytes is not damage, just a reason to wait. `size` is a 64-bit value read from four
  // bytes, so adding 5 cannot wrap.
  if (rest.size() < 5 + size) return std::nullopt;
  // The reader sees this frame's body alone, so a wrong text length inside it cannot reach into
  // the next record.
  BodyReader body(rest.substr(5, size));
  RunRecord record;
  const auto kind = static_cast<unsigned char>(rest[0]);
  // Switches on the raw byte, so a value that names no kind ends in `default` as damage before it
  // is turned into a RecordKind.
  switch (kind) {
    case static_cast<unsigned char>(RecordKind::run_start):
    case static_cast<unsigned char>(RecordKind::shown):
    case static_cast<unsigned char>(RecordKind::no_room):
      break;
    case static_cast<unsigned char>(RecordKind::case_start):
    case static_cast<unsigned char>(RecordKind::long_running):
    case static_cast<unsigned char>(RecordKind::exiting):
      record.name = body.text();
      break;
    case static_cast<unsigned char>(RecordKind::again): {
      record.name = body.text();
      const auto alone = body.number(1);
      // A missing byte reads as 0 and passes here; body.ok() catches it after the switch.
      if (alone > 1) damaged_ = true;
      record.alone = alone == 1;
      break;
    }
    case static_cast<unsigned char>(RecordKind::crashed): {
      record.name = body.text();
      record.result.message = body.text();
      const auto timed_out = body.number(1);
      if (timed_out > 1) damaged_ = true;
      record.result.halt = timed_out == 1 ? Halt::timed_out : Halt::crashed;
      record.body_return = static_cast<std::uintptr_t>(body.number(8));
      const std::uint64_t count = body.number(4);
      // No more frames than the body holds, whatever the count says.
      for (std::uint64_t i = 0; i < count && body.ok_so_far(); ++i) {
        record.frames.push_back(
            reinterpret_cast<void*>(static_cast<std::uintptr_t>(body.number(8))));
      }
      break;
    }
    case static_cast<unsigned char>(RecordKind::case_result): {
      record.name = body.text();
      // Outcome and flags stay plain numbers until they are checked below, and the time waits for
      // its flag.
      const auto outcome = body.number(1);
      const auto flags = body.number(1);
      const auto exec_time = body.time();
      record.result.elapsed = body.time();
      record.result.started = body.time();
      record.result.lane = static_cast<std::size_t>(body.number(4));
      record.result.message = body.text();
      record.result.output = body.text();
      record.result.failure.message = body.text();
      // The frame carries just the last failure message, so the list is rebuilt with that one
      // entry, or left empty when there was none.
      if (!record.result.failure.message.empty()) {
        record.result.failure.messages.push_back(record.result.failure.message);
      }
      record.result.failure.reports = body.text();
      // Uses `not_run` as the upper bound, so it has to stay the largest Outcome value.
      if (outcome > static_cast<std::uint64_t>(Outcome::not_run)) damaged_ = true;
      // The known bits are 1 | 3 << 1 = 7; a byte of 8 or more has a bit that no writer here sets
      // for a Halt within the mask.
      if ((flags & ~std::uint64_t{kFlagTimed | kHaltMask << kHaltShift}) != 0) damaged_ = true;
      record.result.outcome = static_cast<Outcome>(outcome);
      if ((flags & kFlagTimed) != 0) record.result.exec_time = exec_time;
      record.result.halt = static_cast<Halt>((flags >> kHaltShift) & kHaltMask);
      break;
    }
    case static_cast<unsigned char>(RecordKind::final):
      record.status = static_cast<int>(body.number(4));
      break;
    case static_cast<unsigned char>(RecordKind::origin):
    case static_cast<unsigned char>(RecordKind::run_finish):
      record.at = body.time();
      break;
    default:
      damaged_ = true;
  }
  // One check covers all kinds: a value out of range, a read past the end, or bytes left over drop
  // the record and end the stream.
  if (damaged_ || !body.ok()) {
    damaged_ = true;
    return std::nullopt;
  }
  record.kind = static_cast<RecordKind>(kind);
  used = static_cast<std::size_t>(5 + size);
  return record;
}

}  // namespace casework::exec
