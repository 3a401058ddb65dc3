/*
 * Turns the words of a command line into counts, values and free arguments in a single pass from
 * left to right. A cursor shared by the main loop and the two option readers lets an option
 * without an attached value consume the word after it. Both readers look names up in the option
 * table and store what they find through the same recording step. The first bad word ends the
 * pass, and repeated options are looked for only once it is complete.
 */
#include "cli/command_line.hpp"

#include <string_view>
#include <utility>

#include "text/utf8.hpp"

namespace casework::cli {
namespace {

std::string unrecognized(std::string_view name) {
  return "Unrecognized option: '" + std::string(name) + "'";
}
std::string missing_argument(std::string_view name) {
  return "Argument to option '" + std::string(name) + "' missing";
}

class Reader {
 public:
  explicit Reader(std::span<const std::string> words) : words_(words) {}

  std::expected<CommandLine, std::string> read() {
    while (next_ < words_.size()) {
      const std::string& word = words_[next_++];
      // A lone "-" is too short to be an option and counts as a free argument, as does everything
      // after "--".
      if (options_ended_ || word.size() < 2 || word.front() != '-') {
        line_.free.push_back(word);
      } else if (word == "--") {
        options_ended_ = true;
      } else if (word[1] == '-') {
        if (auto step = read_long(std::string_view(word).substr(2)); !step) {
          return std::unexpected(std::move(step.error()));
        }
      } else {
        if (auto step = read_cluster(std::string_view(word).substr(1)); !step) {
          return std::unexpected(std::move(step.error()));
        }
      }
    }
    for (std::size_t i = 0; i < kOptionCount; ++i) {
      if (line_.count[i] > 1 && !kOptions[i].repeatable) {
        return std::unexpected("Option '" + std::string(kOptions[i].display_name()) +
                               "' given more than once");
      }
    }
    // Moves the result out, so a Reader is good for one read().
    return std::move(line_);
  }

 private:
  // `body` is the word after "--".
  std::expected<void, std::string> read_long(std::string_view body) {
    // Splits at the first "=", so a value may itself contain one: "--name=a=b" gives "a=b".
    // "--name=" gives an empty value, not a missing one.
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    const auto option = find_by_long_name(name);
    if (!option) return std::unexpected(unrecognized(name));
    const OptionSpec& option_spec = spec(*option);
    if (equals != std::string_view::npos) {
      if (!option_spec.takes_argument()) {
        return std::unexpected("Option '" + std::string(name) + "' does not take an argument");
      }
      record(*option, std::string(body.substr(equals + 1)));
      return {};
    }
    if (!option_spec.takes_argument()) {
      record(*option);
      return {};
    }
    if (next_ >= words_.size()) return std::unexpected(missing_argument(name));
    // The next word is taken whatever it looks like, even when it starts with "-" or is "--".
    record(*option, words_[next_++]);
    return {};
  }

  // `letters` is the word after "-".
  std::expected<void, std::string> read_cluster(std::string_view letters) {
    while (!letters.empty()) {
      const std::string_view letter = letters.substr(0, text::character_length(letters));
      letters.remove_prefix(letter.size());
      const auto option = find_by_letter(letter);
      if (!option) return std::unexpected(unrecognized(letter));
      if (!spec(*option).takes_argument()) {
        record(*option);
        continue;
      }
      if (!letters.empty()) {
        // The rest of the word is the value: if x takes one, "-xab" gives "ab", and "-x=1" gives
        // "=1" with its sign.
        record(*option, std::string(letters));
      } else if (next_ < words_.size()) {
        record(*option, words_[next_++]);
      } else {
        return std::unexpected(missing_argument(letter));
      }
      return {};
    }
    return {};
  }

  void record(Opt option) { ++line_.count[static_cast<std::size_t>(option)]; }
  void record(Opt option, std::string value) {
    record(option);
    line_.values[static_cast<std::size_t>(option)].push_back(std::move(value));
  }

  std::span<const std::string> words_;
  std::size_t next_ = 0;
  bool options_ended_ = false;
  CommandLine line_;
};

}  // namespace

std::expected<CommandLine, std::string> read_command_line(std::span<const std::string> words) {
  return Reader(words).read();
}

}  // namespace casework::cli
