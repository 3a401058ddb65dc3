// Failure reports: composition, the first-report hint and stack traces.
#include "checks/failure_report.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "casework/define.hpp"
#include "checks/scope_chain.hpp"
#include "checks/thread_context.hpp"
#include "lifetime/no_destructor.hpp"
#include "model/result.hpp"
#include "text/console_escape.hpp"
#include "trace/backtrace.hpp"

namespace casework::checks {
namespace {

// Ends in a newline, like the other notes, because the report is built by plain appending. It is
// used only with the trace off, and only in the first report of a FailureReports.
constexpr std::string_view kHint =
    "note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n";
constexpr std::string_view kUntracedNote =
    "note: no stack trace: the failure was seen from outside the case's thread\n";
// Appended only when end_at_body() really cut frames, so a short trace that found no cutting point
// does not claim to be shortened.
constexpr std::string_view kTrimmedNote =
    "note: frames outside the case body are left out; run with `CASEWORK_BACKTRACE=full` to "
    "see every frame\n";

// The index is right-aligned to four places, so 7 gives "   7: name" and 12 gives "  12: name".
// The buffer holds the longest 64-bit index with room to spare.
std::string frame_line(std::size_t index, const std::string& name) {
  char number[32];
  std::snprintf(number, sizeof number, "%4zu: ", index);
  return number + name + "\n";
}

// Outside a case, a thread takes a number from the process only at its first failure. The caller
// keeps it in `unnamed_number`, where 0 means none taken yet, so later reports of the same thread
// repeat it. The name is a view into the context and must not outlive it.
FailingThread current_thread(std::uint64_t& unnamed_number) {
  if (const CaseContext* context = current_context()) {
    return {context->thread_name, context->thread_number};
  }
  if (unnamed_number == 0) unnamed_number = process_thread_numbers().next();
  return {"<unnamed>", unnamed_number};
}

// Messages stay separate entries while the full reports run together into one text.
void keep_report(FailureRecord& record, std::string_view message, const std::string& text) {
  record.messages.emplace_back(message);
  record.reports += text;
}

// Writes `text` to the thread's std::cerr; on the `console` with the control
// characters of what it quotes (messages, contexts) escaped, as the reports
// show a captured one (the text a case's capture keeps stays as it is, for the
// report formats that keep it).
void write_to_cerr(const std::string& text, bool console) {
  // The escaped copy is made only for the console; otherwise the reference below binds to `text`
  // itself and nothing is copied.
  const std::string shown = console ? text::console_lines(text) : std::string();
  const std::string& written = console ? shown : text;
  std::cerr.write(written.data(), static_cast<std::streamsize>(written.size()));
  std::cerr.flush();
}

}  // namespace

BacktraceMode backtrace_mode(const std::optional<std::string>& setting) {
  if (!setting || *setting == "0") return BacktraceMode::off;
  if (*setting == "full") return BacktraceMode::full;
  return BacktraceMode::short_trace;
}

BacktraceMode FailureReports::mode() {
  // A lock rather than std::call_once: reading the setting allocates, and an
  // exception leaving a call_once callable unwinds through the C library,
  // which ends the process when it cannot load its unwinder.
  std::lock_guard guard(read_lock_);
  // Only the first call reads the environment, so later changes to the variable have no effect. If
  // the read throws, `mode_` stays empty and the next call tries again.
  if (!mode_) mode_ = backtrace_mode(env_.get(kBacktraceSetting));
  return *mode_;
}

namespace {

// The report's first lines: the thread, the location and the message.
std::string report_head(const FailingThread& thread, const FailureLocation& at,
                        std::string_view message, std::string_view scopes) {
  // The leading newline sets the report off from output the case left on an unfinished line. A
  // head reads, for example, "thread 'parse' (3) failed at a.cpp:12:5:", with the message on the
  // next line and the open scopes after it.
  std::string text = "\nthread '";
  text += thread.name;
  text += "' (" + std::to_string(thread.number) + ") failed at ";
  // The location names the file the way case descriptors do.
  for (const char c : at.file) text += detail::host_separator(c);
  text += ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ":\n";
  text += message;
  text += '\n';
  text += scopes;
  return text;
}

}  // namespace

std::string FailureReports::compose_untraced(const FailingThread& thread, const FailureLocation& at,
                                             std::string_view message, std::string_view scopes) {
  const BacktraceMode trace = mode();
  // The exchange returns the old value, so of several threads reporting at once exactly one sees
  // itself as first. It runs whatever the trace mode is: a first report without the hint still
  // uses up the turn.
  const bool first = !first_written_.exchange(true);
  std::string text = report_head(thread, at, message, scopes);
  if (trace != BacktraceMode::off) {
    text += kUntracedNote;
  } else if (first) {
    text += kHint;
  }
  return text;
}

std::string FailureReports::compose(const FailingThread& thread, const FailureLocation& at,
                                    std::string_view message, std::span<void* const> frames,
                                    bool trimmed, std::string_view scopes) {
  const BacktraceMode trace = mode();
  const bool first = !first_written_.exchange(true);
  std::string text = report_head(thread, at, message, scopes);
  // With the trace off, `frames` and `trimmed` are ignored.
  if (trace == BacktraceMode::off) {
    if (first) text += kHint;
    return text;
  }
  text += "stack backtrace:\n";
  const std::vector<std::string> names = trace::describe_frames(frames);
  for (std::size_t i = 0; i < names.size(); ++i) text += frame_line(i, names[i]);
  if (trimmed) text += kTrimmedNote;
  return text;
}

std::string FailureReports::compose_crashed(const FailingThread& thread, const FailureLocation& at,
                                            std::string_view message, std::span<void* const> frames,
                                            std::uintptr_t body_return, std::string_view scopes) {
  const BacktraceMode trace = mode();
  // Hands over before touching `first_written_`. Each report may exchange the flag only once;
  // doing it here too would make the composing function believe it was not first and drop the
  // hint.
  if (frames.empty() || trace == BacktraceMode::off) {
    return compose_untraced(thread, at, message, scopes);
  }
  // end_at_body() shortens the vector it is given, so it works on a copy and the caller's frames
  // stay intact. In full mode the condition stops before the cut.
  std::vector<void*> shown(frames.begin(), frames.end());
  const bool trimmed = trace == BacktraceMode::short_trace && end_at_body(shown, body_return);
  return compose(thread, at, message, shown, trimmed, scopes);
}

std::string FailureReports::compose_stopped(const FailingThread& thread, const FailureLocation& at,
                                            std::string_view message, std::span<void* const> frames,
                                            std::string_view scopes) {
  const BacktraceMode trace = mode();
  const bool first = !first_written_.exchange(true);
  std::string text = report_head(thread, at, message, scopes);
  // Frames are listed even with the trace off, because they are the only sign of where the case
  // hung. The hint can then still follow them; the untraced note is for a trace that was asked for
  // when no frames could be had.
  if (!frames.empty()) {
    text += "where the case's thread was:\n";
    const std::vector<std::string> names = trace::describe_frames(frames);
    for (std::size_t i = 0; i < names.size(); ++i) text += frame_line(i, names[i]);
  } else if (trace != BacktraceMode::off) {
    text += kUntracedNote;
  }
  if (trace == BacktraceMode::off && first) text += kHint;
  return text;
}

bool end_at_body(std::vector<void*>& frames, std::uintptr_t body_return) {
  // An unknown address must not be searched for, or a null entry among the frames would count as a
  // match.
  if (body_return == 0) return false;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    // The matching frame goes too, with everything outside it: frames A, B, C with C at
    // `body_return` become A, B. Without a match the vector is left as it was.
    if (reinterpret_cast<std::uintptr_t>(frames[i]) == body_return) {
      frames.resize(i);
      return true;
    }
  }
  return false;
}

FailureReports& process_failure_reports() {
  // Never destroyed: threads left running at exit may still fail.
  static lifetime::NoDestructor<FailureReports> reports(process_environment());
  return *reports;
}

// Frames, innermost first: [0] this function, [1] its caller inside the
// harness (the check or the executor), then the failing code.
[[gnu::noinline]] void report_failure(std::string_view message, const FailureLocation& at,
                                      bool unwound) {
  // One number per thread, kept across calls; current_thread() fills it in when a thread without a
  // case context first fails.
  thread_local std::uint64_t unnamed_number = 0;
  const CaseContext* context = current_context();
  // A context can bring its own reports object, with its own setting and first-report flag;
  // everything else shares that of the process.
  FailureReports& reports = context != nullptr && context->reports != nullptr
                                ? *context->reports
                                : process_failure_reports();
  std::vector<void*> frames;
  bool trimmed = false;
  const BacktraceMode trace = reports.mode();
  if (trace != BacktraceMode::off) {
    frames = trace::capture_stack();
    // Leave out this function and the harness function that called it.
    const std::size_t own = std::min<std::size_t>(2, frames.size());
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(own));
    // Without a context there is no body address to cut at, so even the short trace then lists
    // every remaining frame.
    if (trace == BacktraceMode::short_trace && context != nullptr) {
      trimmed = end_at_body(frames, context->body_return);
    }
  }
  const std::string text = reports.compose(current_thread(unnamed_number), at, message, frames,
                                           trimmed, scope_lines(thread_scopes(), unwound));
  // The record keeps the text unescaped; escaping happens only on the way to the console.
  if (context != nullptr && context->record != nullptr)
    keep_report(*context->record, message, text);
  write_to_cerr(text, context != nullptr && context->console);
}

// Ignores any case context: the name is fixed, nothing is added to a record, and the frames are
// listed as captured, with none removed and no note about trimming.
void report_failure_on_main(std::string_view message, const FailureLocation& at) {
  FailureReports& reports = process_failure_reports();
  std::vector<void*> frames;
  if (reports.mode() != BacktraceMode::off) frames = trace::capture_stack();
  write_to_cerr(reports.compose({"main", ThreadNumbering::main_thread}, at, message, frames, false),
                true);
}

}  // namespace casework::checks
