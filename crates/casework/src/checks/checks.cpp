// A failed check: its message, the failure report on the thread's standard error, the unwinding.
#include "casework/checks.hpp"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "checks/check_failure.hpp"
#include "checks/exception_text.hpp"
#include "checks/failure_report.hpp"
#include "checks/forced_unwind.hpp"

namespace casework::detail {
namespace {

// Inlined into each fail_*(): the report then leaves out exactly the harness's
// two frames, report_failure() and the fail_*() that called it.
[[gnu::always_inline]] inline void report(Severity severity, std::string message,
                                          std::source_location at) {
  // The report is written before the throw, while the contexts and sections around the check are
  // still open and can be named in it. It only views the message, which is why the move into the
  // exception has to come second.
  checks::report_failure(message, {at.file_name(), at.line(), at.column()});
  // Any severity other than fatal returns here, so the fail_*() functions that take a severity
  // return to the check as well and the case body runs on.
  if (severity == Severity::fatal) throw checks::CheckFailure{std::move(message)};
}

// Both members are views, so what they point at has to live until assertion() returns. Temporaries
// written inside the braces of a call do, since they last to the end of the full expression.
struct Labelled {
  std::string_view label;
  std::string_view value;
};

// "assertion `<condition>` failed", then one line per value, the labels
// right-aligned so that the longest stands `indent` blanks in.
std::string assertion(std::string_view condition, std::initializer_list<Labelled> values,
                      std::size_t indent = 1) {
  // The longest label sets the column. With "left" and "right" the width is 5, so at indent 1
  // "left" gets two blanks and "right" one, and the colons line up.
  std::size_t width = 0;
  for (const Labelled& value : values) width = std::max(width, value.label.size());
  std::string message = "assertion `";
  message += condition;
  message += "` failed";
  for (const Labelled& value : values) {
    message += '\n';
    message.append(width + indent - value.label.size(), ' ');
    message += value.label;
    message += ": ";
    message += value.value;
  }
  return message;
}

// Rebuilds the check as a source would write it: "std::runtime_error" with a text gives
// "throws<std::runtime_error>(callable, text)". The text itself is not part of the condition;
// callers list it as a value of its own.
std::string throws_condition(std::string_view expected, bool with_text) {
  std::string condition = "throws<";
  condition += expected;
  condition += with_text ? ">(callable, text)" : ">(callable)";
  return condition;
}

}  // namespace

// Never returns, and current_row() depends on that: it reads the context straight after this call,
// which may have been made because the context is null. Staying out of line keeps this function a
// frame of its own; inlined, the two frames cut from the trace would include one of the failing
// code.
[[gnu::noinline]] void fail_check(std::string message, std::source_location at) {
  report(Severity::fatal, std::move(message), at);
  std::terminate();  // not reached: a fatal report throws
}

// Unlike the overload without a severity, this one can return, so a caller must be able to carry
// on after it.
[[gnu::noinline]] void fail_check(Severity severity, std::string message, std::source_location at) {
  report(severity, std::move(message), at);
}

// The values arrive already rendered and are inserted as they are. For op "==" the first line
// reads "assertion `left == right` failed", followed by one line for each side.
[[gnu::noinline]] void fail_relation(Severity severity, std::string_view op,
                                     const std::string& left, const std::string& right,
                                     std::source_location at) {
  std::string condition = "left ";
  condition += op;
  condition += " right";
  report(severity, assertion(condition, {{"left", left}, {"right", right}}), at);
}

// "tolerance" is the longest label with 9 characters, so "left" is preceded by six blanks and
// "right" by five.
[[gnu::noinline]] void fail_near(Severity severity, const std::string& left,
                                 const std::string& right, const std::string& tolerance,
                                 std::source_location at) {
  report(severity,
         assertion("|left - right| <= tolerance",
                   {{"left", left}, {"right", right}, {"tolerance", tolerance}}),
         at);
}

// A null `text` means the check named only a type; otherwise the expected text is listed too,
// although nothing was thrown that it could be compared with. The indent of 2 matches the other
// reports about throws.
[[gnu::noinline]] void fail_nothing_thrown(Severity severity, std::string_view expected,
                                           const std::string* text, std::source_location at) {
  if (text == nullptr) {
    report(severity, assertion(throws_condition(expected, false), {{"thrown", "nothing"}}, 2), at);
  } else {
    report(severity,
           assertion(throws_condition(expected, true), {{"thrown", "nothing"}, {"text", *text}}, 2),
           at);
  }
}

// Must be called while the exception is being handled: the bare rethrow below would end the
// process if there were none.
[[gnu::noinline]] void fail_other_thrown(Severity severity, std::string_view expected,
                                         const std::string* text, std::source_location at) {
  try {
    // Rethrowing sorts the exception by type. A failed check leaves this function again, as does
    // thread cancellation, which has to be tested before the catch-all. Anything else is swallowed
    // by the empty handler, which ends only the rethrow: the caller's handler is still active, so
    // current_exception_text() can still describe the exception.
    throw;
  } catch (const checks::CheckFailure&) {
    throw;  // a check inside the callable failed: its report is written already
  }
  CASEWORK_PASS_ON_CANCELLATION
  catch (...) {
  }
  const checks::ThrownText thrown = checks::current_exception_text();
  const std::string what = thrown.what ? render_text(*thrown.what) : std::string();
  const std::string condition = throws_condition(expected, text != nullptr);
  // The lines depend on what there is to show: "what" appears only if the exception supplied one,
  // and "text" only if the check expected one. An int thrown at a check without a text therefore
  // gets the "thrown" line alone.
  if (thrown.what && text != nullptr) {
    report(severity,
           assertion(condition, {{"thrown", thrown.type}, {"what", what}, {"text", *text}}, 2), at);
  } else if (thrown.what) {
    report(severity, assertion(condition, {{"thrown", thrown.type}, {"what", what}}, 2), at);
  } else if (text != nullptr) {
    report(severity, assertion(condition, {{"thrown", thrown.type}, {"text", *text}}, 2), at);
  } else {
    report(severity, assertion(condition, {{"thrown", thrown.type}}, 2), at);
  }
}

// For an exception whose what() is at issue. The handled exception supplies only the type name
// here; the what() comes from the parameter. A null pointer is shown as the bare word nullptr,
// while real texts pass through render_text().
[[gnu::noinline]] void fail_what(Severity severity, std::string_view expected, const char* what,
                                 std::string_view text, std::source_location at) {
  const checks::ThrownText thrown = checks::current_exception_text();
  report(severity,
         assertion(throws_condition(expected, true),
                   {{"thrown", thrown.type},
                    {"what", what == nullptr ? "nullptr" : render_text(what)},
                    {"text", render_text(text)}},
                   2),
         at);
}

// Takes no severity because it is always fatal, so the caller never has to continue without a
// value. The message is "label: error", without the assertion wording.
[[gnu::noinline]] void fail_get(std::string_view label, const std::string& error,
                                std::source_location at) {
  std::string message(label);
  message += ": ";
  message += error;
  report(Severity::fatal, std::move(message), at);
  std::terminate();  // not reached: a fatal report throws
}

[[gnu::noinline]] void fail_contains(Severity severity, Haystack kind, const std::string& haystack,
                                     const std::string& needle, std::source_location at) {
  // The kind changes only the wording: the condition and the labels name the arguments as a text
  // and part, a map and key, or a range and element.
  switch (kind) {
    case Haystack::text:
      report(severity, assertion("contains(text, part)", {{"text", haystack}, {"part", needle}}),
             at);
      return;
    case Haystack::map:
      report(severity, assertion("contains(map, key)", {{"map", haystack}, {"key", needle}}), at);
      return;
    case Haystack::range:
      report(severity,
             assertion("contains(range, element)", {{"range", haystack}, {"element", needle}}), at);
      return;
  }
}

// One function serves both ends of a text; `prefix` picks the condition and the label under which
// the same `affix` is shown.
[[gnu::noinline]] void fail_affix(Severity severity, bool prefix, const std::string& text,
                                  const std::string& affix, std::source_location at) {
  if (prefix) {
    report(severity, assertion("starts_with(text, prefix)", {{"text", text}, {"prefix", affix}}),
           at);
  } else {
    report(severity, assertion("ends_with(text, suffix)", {{"text", text}, {"suffix", affix}}), at);
  }
}

// Shows the elements beside both counts, so that a reader can see which ones make up the wrong
// size.
[[gnu::noinline]] void fail_size(Severity severity, const std::string& range, std::size_t size,
                                 std::size_t expected, std::source_location at) {
  report(severity,
         assertion("size_is(range, expected)",
                   {{"range", range},
                    {"size", render_integer(static_cast<unsigned long long>(size))},
                    {"expected", render_integer(static_cast<unsigned long long>(expected))}}),
         at);
}

// The caller has worked out the differences; `missing` and `extra` are printed as given, after the
// two full lists.
[[gnu::noinline]] void fail_same_elements(Severity severity, const std::string& actual,
                                          const std::string& expected, const std::string& missing,
                                          const std::string& extra, std::source_location at) {
  report(severity,
         assertion(
             "same_elements(actual, expected)",
             {{"actual", actual}, {"expected", expected}, {"missing", missing}, {"extra", extra}}),
         at);
}

// Text and pattern come in raw and are rendered here. regex_matches() returns false both for a
// text that does not match and for a malformed pattern, and sets the problem only for the latter,
// so an empty `problem` means a plain mismatch.
[[gnu::noinline]] void fail_matches(Severity severity, std::string_view text,
                                    std::string_view pattern, std::string_view problem,
                                    std::source_location at) {
  const std::string shown_text = render_text(text);
  const std::string shown_pattern = render_text(pattern);
  if (problem.empty()) {
    report(severity,
           assertion("matches(text, pattern)", {{"text", shown_text}, {"pattern", shown_pattern}}),
           at);
  } else {
    // The pattern is no regular expression: what is wrong with it.
    report(severity,
           assertion("matches(text, pattern)",
                     {{"text", shown_text}, {"pattern", shown_pattern}, {"error", problem}}),
           at);
  }
}

}  // namespace casework::detail
