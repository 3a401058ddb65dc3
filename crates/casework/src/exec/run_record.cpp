// Run records: writing and reading the frames a supervised child sends its parent.
#include "exec/run_record.hpp"

#include <utility>

namespace casework::exec {
namespace {

// The flags byte of a result: which of its optional facts it holds.
constexpr unsigned kFlagTimed = 1;    // exec_time is given
constexpr unsigned kFlagCrashed = 2;  // the case's thread crashed

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

void put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

void put_text(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

void put_time(std::string& out, std::chrono::nanoseconds time) {
  put_u64(out, static_cast<std::uint64_t>(time.count()));
}

// A frame whose body is written by `body` into the string it is given.
template <class Body>
std::string frame(RecordKind kind, Body body) {
  std::string out(5, '\0');
  out[0] = static_cast<char>(kind);
  body(out);
  const auto size = static_cast<std::uint32_t>(out.size() - 5);
  for (int i = 0; i < 4; ++i)
    out[static_cast<std::size_t>(1 + i)] = static_cast<char>((size >> (8 * i)) & 0xFFu);
  return out;
}

// Reads the body of one frame; every read past its end marks it bad.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}

  std::uint64_t number(int bytes) {
    if (body_.size() < static_cast<std::size_t>(bytes)) return fail();
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      value |= std::uint64_t{static_cast<unsigned char>(body_[static_cast<std::size_t>(i)])}
               << (8 * i);
    }
    body_.remove_prefix(static_cast<std::size_t>(bytes));
    return value;
  }

  std::string text() {
    const std::uint64_t size = number(4);
    if (body_.size() < size) return fail(), std::string();
    std::string out(body_.substr(0, size));
    body_.remove_prefix(size);
    return out;
  }

  std::chrono::nanoseconds time() {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(number(8)));
  }

  [[nodiscard]] bool ok() const { return ok_ && body_.empty(); }
  [[nodiscard]] bool ok_so_far() const { return ok_; }

 private:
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
  return frame(RecordKind::run_start, [](std::string&) {});
}

std::string encode_case_start(std::string_view name) {
  return frame(RecordKind::case_start, [&](std::string& out) { put_text(out, name); });
}

std::string encode_long_running(std::string_view name) {
  return frame(RecordKind::long_running, [&](std::string& out) { put_text(out, name); });
}

std::string encode_case_result(const CompletedCase& result) {
  return frame(RecordKind::case_result, [&](std::string& out) {
    put_text(out, result.desc->name);
    out.push_back(static_cast<char>(result.outcome));
    unsigned flags = 0;
    if (result.exec_time) flags |= kFlagTimed;
    if (result.crashed) flags |= kFlagCrashed;
    out.push_back(static_cast<char>(flags));
    put_time(out, result.exec_time.value_or(std::chrono::nanoseconds(0)));
    put_time(out, result.elapsed);
    put_time(out, result.started);
    put_u32(out, static_cast<std::uint32_t>(result.lane));
    put_text(out, result.message);
    put_text(out, result.output);
    put_text(out, result.failure.message);
    put_text(out, result.failure.reports);
  });
}

std::string encode_final(int status) {
  return frame(RecordKind::final,
               [&](std::string& out) { put_u32(out, static_cast<std::uint32_t>(status)); });
}

std::string encode_shown() {
  return frame(RecordKind::shown, [](std::string&) {});
}

std::string encode_origin(std::chrono::nanoseconds at) {
  return frame(RecordKind::origin, [&](std::string& out) { put_time(out, at); });
}

std::string encode_exiting(std::string_view name) {
  return frame(RecordKind::exiting, [&](std::string& out) { put_text(out, name); });
}

std::string encode_again(std::string_view name, bool alone) {
  return frame(RecordKind::again, [&](std::string& out) {
    put_text(out, name);
    out.push_back(static_cast<char>(alone ? 1 : 0));
  });
}

std::string encode_run_finish(std::chrono::nanoseconds suite_time) {
  return frame(RecordKind::run_finish, [&](std::string& out) { put_time(out, suite_time); });
}

std::size_t encode_crashed(std::span<char> out, std::string_view name, std::string_view message,
                           std::span<void* const> frames, std::uintptr_t body_return) {
  const std::size_t size = 5 + 4 + name.size() + 4 + message.size() + 8 + 4 + 8 * frames.size();
  if (size > out.size()) return 0;
  std::size_t at = 0;
  const auto put = [&](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at++] = static_cast<char>((value >> (8 * i)) & 0xFFu);
  };
  out[at++] = static_cast<char>(RecordKind::crashed);
  put(size - 5, 4);
  for (const std::string_view text : {name, message}) {
    put(text.size(), 4);
    for (const char c : text) out[at++] = c;
  }
  put(body_return, 8);
  put(frames.size(), 4);
  for (void* const frame : frames) put(reinterpret_cast<std::uintptr_t>(frame), 8);
  return size;
}

std::optional<RunRecord> RecordReader::next() {
  if (damaged_) return std::nullopt;
  const std::string_view rest = std::string_view(pending_).substr(at_);
  if (rest.size() < 5) return std::nullopt;
  BodyReader head(rest.substr(1, 4));
  const std::uint64_t size = head.number(4);
  if (rest.size() < 5 + size) return std::nullopt;
  BodyReader body(rest.substr(5, size));
  RunRecord record;
  const auto kind = static_cast<unsigned char>(rest[0]);
  switch (kind) {
    case static_cast<unsigned char>(RecordKind::run_start):
    case static_cast<unsigned char>(RecordKind::shown):
      break;
    case static_cast<unsigned char>(RecordKind::case_start):
    case static_cast<unsigned char>(RecordKind::long_running):
    case static_cast<unsigned char>(RecordKind::exiting):
      record.name = body.text();
      break;
    case static_cast<unsigned char>(RecordKind::again): {
      record.name = body.text();
      const auto alone = body.number(1);
      if (alone > 1) damaged_ = true;
      record.alone = alone == 1;
      break;
    }
    case static_cast<unsigned char>(RecordKind::crashed): {
      record.name = body.text();
      record.result.message = body.text();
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
      const auto outcome = body.number(1);
      const auto flags = body.number(1);
      const auto exec_time = body.time();
      record.result.elapsed = body.time();
      record.result.started = body.time();
      record.result.lane = static_cast<std::size_t>(body.number(4));
      record.result.message = body.text();
      record.result.output = body.text();
      record.result.failure.message = body.text();
      if (!record.result.failure.message.empty()) {
        record.result.failure.messages.push_back(record.result.failure.message);
      }
      record.result.failure.reports = body.text();
      if (outcome > static_cast<std::uint64_t>(Outcome::not_run)) damaged_ = true;
      if ((flags & ~std::uint64_t{kFlagTimed | kFlagCrashed}) != 0) damaged_ = true;
      record.result.outcome = static_cast<Outcome>(outcome);
      if ((flags & kFlagTimed) != 0) record.result.exec_time = exec_time;
      record.result.crashed = (flags & kFlagCrashed) != 0;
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
  if (damaged_ || !body.ok()) {
    damaged_ = true;
    return std::nullopt;
  }
  record.kind = static_cast<RecordKind>(kind);
  at_ += 5 + size;
  if (at_ == pending_.size()) {
    pending_.clear();
    at_ = 0;
  }
  return record;
}

}  // namespace casework::exec
