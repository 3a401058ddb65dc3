// Scopes inside a case body: context notes and sections, named in every failure report raised in
// them.
#pragma once

#include <concepts>
#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>

#include "casework/detail/language.hpp"
#include "casework/render.hpp"

namespace casework {

namespace detail {

// One open scope of the calling thread, linked to the one around it.
struct ScopeNote {
  bool section = false;
  std::string text;
  ScopeNote* outer = nullptr;
  int exceptions = 0;  // std::uncaught_exceptions() when it opened
};

// Opens and closes `note` on the calling thread; a note closed by an
// exception is kept for the report of that exception, should the harness
// catch it.
void open_scope(ScopeNote& note);
void close_scope(ScopeNote& note) noexcept;

// A context's text: texts (string literals and other character arrays,
// `const char*`, std::string, std::string_view) as written, every other value
// as a check's message shows it.
template <class T>
void append_part(std::string& text, const T& part) {
  if constexpr (std::is_array_v<T> &&
                std::same_as<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
    std::size_t length = 0;
    while (length < std::extent_v<T> && part[length] != '\0') ++length;
    text.append(part, length);
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    if (part != nullptr) text += part;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    text += part;
  } else {
    text += casework::render(part);
  }
}

void run_section(std::string_view name, bool independent, void (*call)(void* body), void* body,
                 std::source_location at);

template <class F>
void call_body(void* body) {
  (*static_cast<std::remove_reference_t<F>*>(body))();
}

}  // namespace detail

// A note for the failure reports raised while it lives (a failed check, soft
// or fatal; an exception that leaves the case; a crash), innermost last:
//
//   for (const Row& row : rows) {
//     casework::context note("row ", row.index, " of ", row.input);
//     ...
//   }
//
// writes "context: row 3 of a b" under a failure's message.
class [[nodiscard]] context {
 public:
  template <class... Parts>
  [[nodiscard]] explicit context(const Parts&... parts) {
    (detail::append_part(note_.text, parts), ...);
    detail::open_scope(note_);
  }
  ~context() { detail::close_scope(note_); }
  context(const context&) = delete;
  context& operator=(const context&) = delete;

 private:
  detail::ScopeNote note_;
};

// Marks a section whose fatal failure ends only the section.
struct IndependentModifier {};
inline constexpr IndependentModifier independent{};

// A named step of a case body: `body` runs at once, and every failure report
// raised in it names the path of sections it stands in ("section: parse >
// empty input"). A fatal check that fails inside ends the whole case, as
// anywhere else in the body.
template <class F>
requires std::invocable<F&>
void section(std::string_view name, F&& body,
             std::source_location at = std::source_location::current()) {
  detail::run_section(name, false, &detail::call_body<F>,
                      const_cast<std::remove_cvref_t<F>*>(&body), at);
}

// An independent section: a fatal check that fails inside (or a
// std::exception that leaves it) fails the case and ends this section only;
// the body goes on after it.
template <class F>
requires std::invocable<F&>
void section(std::string_view name, IndependentModifier /*independent*/, F&& body,
             std::source_location at = std::source_location::current()) {
  detail::run_section(name, true, &detail::call_body<F>, const_cast<std::remove_cvref_t<F>*>(&body),
                      at);
}

}  // namespace casework
