// Test support for the report formats: a bracketing styler, a flush-recording stream and case
// records.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "casework/case.hpp"
#include "casework/detail/result.hpp"
#include "report/styler.hpp"

namespace casework::report::testing {

// Writes a coloured word as "<red>word</red>", so tests see which words get
// which colour.
class BracketStyler final : public Styler {
 public:
  void paint(std::ostream& out, std::string_view word, Colour colour) const override {
    const std::string_view tag = colour == Colour::green ? "green"
                                 : colour == Colour::red ? "red"
                                                         : "yellow";
    out << '<' << tag << '>' << word << "</" << tag << '>';
  }
};

// A string buffer that keeps what it held at each flush.
class FlushRecorder final : public std::stringbuf {
 public:
  [[nodiscard]] const std::vector<std::string>& flushes() const { return flushes_; }

 protected:
  int sync() override {
    flushes_.push_back(str());
    return 0;
  }

 private:
  std::vector<std::string> flushes_;
};

[[nodiscard]] inline Case make_case(std::string_view name, CaseKind kind = CaseKind::integration) {
  Case c;
  c.name = name;
  c.kind = kind;
  c.source_path = "crates/service/tests/github_ingest_tests.cpp";
  return c;
}

[[nodiscard]] inline CompletedCase completed(const Case& c, Outcome outcome,
                                             std::string output = {},
                                             std::optional<std::chrono::nanoseconds> time = {},
                                             std::string message = {}) {
  CompletedCase done;
  done.desc = &c;
  done.outcome = outcome;
  done.output = std::move(output);
  done.exec_time = time;
  done.message = std::move(message);
  return done;
}

}  // namespace casework::report::testing
