// Deterministic generator of benchmark rows and snapshots.
#include "bench_rows.hpp"

#include <array>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>

namespace service::sync::github_ingest::bench {
namespace {

constexpr std::array<std::string_view, 9> kColorNames = {
    "BLUE", "GREEN", "YELLOW", "ORANGE", "RED", "PINK", "PURPLE", "GRAY", "TEAL"};
constexpr std::array<std::string_view, 8> kWords = {
    "frame", "lens", "coating", "titanium", "acetate", "reader", "blue-light", "progressive"};

// Each helper draws from the one engine, so adding, removing or reordering a draw changes every
// value after it. The standard fixes the engine's sequence but not what the distributions make of
// it, so another standard library may give other rows.
class Generator {
 public:
  explicit Generator(std::size_t seed) : rng_(static_cast<std::mt19937_64::result_type>(seed)) {}

  // Uniform over 0 to bound - 1. `bound` must be at least 1, since 0 would wrap to the largest
  // size_t.
  std::size_t below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(rng_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  // `prefix` followed by letters and digits up to a length drawn from [low, high].
  std::string text(std::string_view prefix, std::size_t low, std::size_t high) {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(prefix);
    // Both ends are inclusive and the prefix counts towards the length: ("a_", 32, 32) adds
    // exactly 30 characters.
    const std::size_t length = low + below(high - low + 1);
    while (out.size() < length) out.push_back(kAlphabet[below(kAlphabet.size())]);
    return out;
  }

  std::string digits(std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<char>('0' + below(10)));
    return out;
  }

  // The drawn length is a minimum, as entries are never cut: with 20 drawn, "lens 042" (8) goes on
  // and "lens 042, titanium 917" (22) stops.
  std::string word_list(std::size_t low, std::size_t high) {
    const std::size_t length = low + below(high - low + 1);
    std::string out;
    while (out.size() < length) {
      if (!out.empty()) out.append(", ");
      out.append(kWords[below(kWords.size())]);
      out.push_back(' ');
      out.append(digits(3));
    }
    return out;
  }

 private:
  std::mt19937_64 rng_;
};

// Joins the pieces; spelled out because GCC 12 warns falsely on chains of string operator+.
std::string concat(std::initializer_list<std::string_view> pieces) {
  // Pieces may view temporaries such as gen.digits(8), which live until the caller's full
  // expression ends. The braced list also evaluates them left to right, which keeps the order of
  // draws fixed.
  std::string out;
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

}  // namespace

std::vector<ProjectRow> make_rows(std::size_t count) {
  // The count is the seed, so a smaller set is not a prefix of a larger one.
  Generator gen(count);
  std::vector<std::string> logins;
  logins.reserve(count);
  std::vector<ProjectRow> rows;
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    ProjectRow row;
    row.item_id = concat({"PVTI_lADOBx", gen.text("", 10, 14), std::to_string(i)});
    FieldMap& f = row.fields;
    // Either branch adds two fields and six common ones follow, which makes 8 before the extras.
    const bool keyless = gen.chance(0.05);
    if (keyless) {
      f.emplace("Status", gen.text("Awaiting review ", 20, 30));
      f.emplace("Notes", gen.text("Imported from the sign-up form ", 35, 60));
    } else {
      std::string login;
      // The empty test comes first because below(0) is not allowed. Reused logins are not stored
      // again, so each stored entry stays equally likely.
      if (!logins.empty() && gen.chance(0.10)) {
        login = logins[gen.below(logins.size())];
      } else {
        login = gen.text("User-", 8, 24);
        logins.push_back(login);
      }
      f.emplace("github_profile_url", concat({"https://github.com/", login}));
      f.emplace("Title", gen.text("Recipient ", 20, 40));
    }
    f.emplace("discord_username", gen.text("discord.member.", 20, 32));
    // Twenty digits can exceed an unsigned 64-bit integer, so the id is usable only as text.
    f.emplace("discord_user_id", concat({"1", gen.digits(19)}));
    f.emplace("avatar_hash", gen.text("a_", 32, 32));
    f.emplace("Purpose", gen.text("Prescription glasses for ", 25, 60));
    f.emplace("Purpose_color", std::string(kColorNames[gen.below(kColorNames.size())]));
    f.emplace("product_names", gen.word_list(20, 60));
    // Zero to two of the optional fields.
    const std::size_t extras = gen.below(3);
    // Extras are chosen independently, so two of them name the same field one time in four.
    for (std::size_t e = 0; e < extras; ++e) {
      switch (gen.below(4)) {
        case 0:
          f.emplace("Shopify Profile URL",
                    concat({"https://shop.example.com/account/", gen.digits(8)}));
          break;
        case 1:
          f.emplace("Vision Rx - OD",
                    concat({"SPH -", gen.digits(1), ".25 CYL -0.50 AX ", gen.digits(3)}));
          break;
        case 2:
          f.emplace("Vision Rx - OS",
                    concat({"SPH +", gen.digits(1), ".75 CYL -0.25 AX ", gen.digits(3)}));
          break;
        default:
          f.emplace("product_shopify_urls",
                    concat({"https://shop.example.com/products/", gen.text("", 8, 16), ", ",
                            gen.text("", 4, 8)}));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<Recipient> make_snapshot(const std::vector<Recipient>& mapped) {
  Generator gen(mapped.size() + 1);
  // Views into the keys of `mapped`, which must stay unchanged while this set is in use.
  std::unordered_set<std::string_view> seen;
  seen.reserve(mapped.size());
  std::vector<Recipient> snapshot;
  snapshot.reserve(mapped.size());
  std::size_t dropped = 0;
  for (const Recipient& current : mapped) {
    // The first record of a key wins; repeats are skipped before any draw.
    if (!seen.insert(current.recipient_key).second) continue;
    if (gen.chance(0.10)) {
      ++dropped;  // a new key of this ingest
      continue;
    }
    Recipient& old = snapshot.emplace_back();
    old.recipient_key = current.recipient_key;
    old.item_id = current.item_id;
    old.discord_username = current.discord_username;
    old.discord_user_id = current.discord_user_id;
    // Two independent 10% chances leave about 19% of the kept records changed (1 - 0.9 * 0.9),
    // some in both fields.
    if (gen.chance(0.10)) old.item_id.append("-old");
    if (gen.chance(0.10)) old.discord_username = gen.text("renamed.", 20, 32);
  }
  // Keys that the ingest no longer delivers, as many as the snapshot lacks to match `mapped`.
  const std::size_t removed = mapped.size() > snapshot.size() ? mapped.size() - snapshot.size() : 0;
  // With 1,000 mapped records, 50 of them repeats and 95 dropped, 855 are kept and 145 + 23 are
  // added, giving 1,023.
  for (std::size_t i = 0; i < removed + dropped / 4; ++i) {
    Recipient& gone = snapshot.emplace_back();
    gone.recipient_key = gen.text("former-", 12, 28);
    gone.item_id = concat({"PVTI_lADOBx", gen.text("", 14, 18)});
    gone.discord_username = gen.text("discord.member.", 20, 32);
    gone.discord_user_id = concat({"1", gen.digits(19)});
  }
  // Kept records stand in the order of `mapped`, with the invented ones after them; nothing is
  // sorted by key.
  return snapshot;
}

}  // namespace service::sync::github_ingest::bench
