// Test support for the report formats: a bracketing styler, a flush-recording stream, a reporter
// writing to one, and case records.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "casework/case.hpp"
#include "model/options.hpp"
#include "model/reporter.hpp"
#include "model/result.hpp"
#include "report/formats.hpp"
#include "terminal/styler.hpp"

namespace casework::report::testing {

// The harness's names that the report tests use, for `using namespace casework::report::testing;`.
using casework::Case;
using casework::CaseKind;
using casework::Format;
using casework::Outcome;
using casework::Tally;
using casework::TimeOptions;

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

// The configuration of a `format` report, for a serial run or a parallel one.
[[nodiscard]] inline ReportConfig report_config(Format format, bool serial = false) {
  ReportConfig config;
  config.format = format;
  config.serial = serial;
  return config;
}

// Which styler a TestReporter paints with.
enum class Colours : unsigned char { bracketed, plain };

// The reporter of `config`, writing to a FlushRecorder: `reporter->run_start(...)` sends it an
// event, text() is what it wrote and flushes() what it had written at each flush.
class TestReporter {
 public:
  explicit TestReporter(const ReportConfig& config, Colours colours = Colours::bracketed)
      : styler_(colours == Colours::plain ? plain_styler() : std::make_unique<BracketStyler>()),
        reporter_(make_reporter(config, out_, *styler_)) {}

  Reporter* operator->() const { return reporter_.get(); }
  [[nodiscard]] std::string text() const { return buffer_.str(); }
  [[nodiscard]] const std::vector<std::string>& flushes() const { return buffer_.flushes(); }

 private:
  FlushRecorder buffer_;
  std::ostream out_{&buffer_};
  std::unique_ptr<Styler> styler_;
  std::unique_ptr<Reporter> reporter_;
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
