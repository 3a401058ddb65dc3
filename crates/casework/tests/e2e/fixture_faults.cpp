// casework_fixture_faults: cases that meet faults: output that XML must carry
// exactly, a huge allocation, many cases that fill memory at once, and one
// that takes all memory and keeps it.
#include <array>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "casework/casework.hpp"
#include "fixture_clock.hpp"

using namespace std::string_view_literals;

namespace {

// Section starts of XML's own, line breaks of every kind, the end marker,
// controls and bytes that are not UTF-8.
constexpr std::string_view kMarkupOut =
    "<![CDATA[\n"
    "<![CDATA[\r\n"
    "<![CDATA[]]>\n"
    "x]]>\r"
    "cr\rlf\ncrlf\r\nlfcr\n\r"
    "<?pi?>\n"
    "bad \xff \xc3 \x01 \x1b \x7f \0 end\n"
    "<![CDATA["sv;
constexpr std::string_view kMarkupErr = "\n<![CDATA[\n]]>\n"sv;

void write_markup() {
  std::cout << kMarkupOut;
  std::cerr << kMarkupErr;
}

}  // namespace

TC(allocates_hugely) {
  // More than any machine has: operator new throws std::bad_alloc.
  void* volatile block = ::operator new (std::size_t{1} << 62);
  ::operator delete(block);
}

// With FIXTURE_HOARD set, takes all the memory it can get and keeps it after
// it ends, in blocks chained through their first bytes: what the harness
// allocates afterwards fails. Meant to run under a memory limit.
TC(hoards_memory) {
  if (std::getenv("FIXTURE_HOARD") == nullptr) return;
  static void* g_hoard = nullptr;
  for (std::size_t size = std::size_t{1} << 20; size >= sizeof(void*); size /= 2) {
    while (void* block = std::malloc(size)) {
      *static_cast<void**>(block) = g_hoard;
      g_hoard = block;
    }
  }
}

TC(markup_and_fails) {
  write_markup();
  casework::check(false, "fails after <![CDATA[\n");  // MARKUP_FAILS_CHECK
}

TC(markup_and_passes) { write_markup(); }

namespace {

constexpr std::size_t kFillers = 64;  // fills_memory_00 .. fills_memory_63
constexpr std::size_t kFillChunk = 64 * 1024;
constexpr std::size_t kFillChunks = 64;  // 4 MiB a case
constexpr std::string_view kFillerPrefix = "fills_memory_";
constexpr std::size_t kFillerNameLength = kFillerPrefix.size() + 2;
constexpr auto kSourcePath = casework::detail::host_path(__FILE__);

// The fillers' names, built at compile time: nothing is allocated before the
// harness starts.
constexpr auto kFillerNames = [] {
  std::array<std::array<char, kFillerNameLength>, kFillers> names{};
  for (std::size_t i = 0; i < kFillers; ++i) {
    for (std::size_t k = 0; k < kFillerPrefix.size(); ++k) names[i][k] = kFillerPrefix[k];
    names[i][kFillerPrefix.size()] = static_cast<char>('0' + i / 10);
    names[i][kFillerPrefix.size() + 1] = static_cast<char>('0' + i % 10);
  }
  return names;
}();

// Holds 4 MiB in pieces of 64 KiB, writing a line for each.
void fill_memory() {
  std::vector<std::unique_ptr<char[]>> held;
  for (std::size_t i = 0; i < kFillChunks; ++i) {
    held.push_back(std::make_unique_for_overwrite<char[]>(kFillChunk));
    std::cout << "chunk " << i << " of " << kFillChunks << " held\n";
  }
}

constexpr casework::Case filler(std::size_t i) {
  casework::Case c;
  c.name = std::string_view(kFillerNames[i].data(), kFillerNameLength);
  c.source_path = std::string_view(kSourcePath.data(), kSourcePath.size() - 1);
  c.start_line = 1;
  c.start_col = 1;
  c.end_line = 1;
  c.end_col = 1 + kFillerNameLength;
  c.body = fill_memory;
  return c;
}

template <std::size_t... I>
constexpr std::array<casework::Case, 4 + sizeof...(I)> table(std::index_sequence<I...>) {
  return {allocates_hugely, filler(I)..., hoards_memory, markup_and_fails, markup_and_passes};
}

constexpr auto kCases = table(std::make_index_sequence<kFillers>{});

}  // namespace

int main(int argc, char** argv) { return fixture::run_with_fixture_clock(argc, argv, kCases); }
