// casework_output_heavy: 2,000 cases that each write 100 KB through std::cout and fail (or pass),
// for the peak memory of a run that holds much captured output (measure_memory.py).
//
// Usage: casework_output_heavy fail|pass [casework options]
// With MEASURE_MEMORY_FILE set, the process that ends the run (the child, under the supervising
// parent, which waits for it) adds a line to that file as it exits: its process id, its parent's,
// and the peak resident size of each (VmHWM, in kB).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "casework/casework.hpp"

namespace {

constexpr std::size_t case_count = 2'000;
constexpr std::size_t output_bytes = 100 * 1024;

// 100 KB of lines of 64 characters.
const std::string& block() {
  static const std::string text = [] {
    std::string line(63, 'o');
    line += '\n';
    std::string out;
    while (out.size() < output_bytes) out += line;
    out.resize(output_bytes);
    return out;
  }();
  return text;
}

bool g_fail = true;

// The peak resident size of process `pid` in kB, or -1.
long peak_kb(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/status", pid);
  FILE* status = std::fopen(path, "r");
  if (status == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(status);
  return kb;
}

void tell_peaks() {
  const char* path = std::getenv("MEASURE_MEMORY_FILE");
  if (path == nullptr) return;
  FILE* out = std::fopen(path, "a");
  if (out == nullptr) return;
  const long self = getpid();
  const long parent = getppid();
  std::fprintf(out, "%ld %ld %ld %ld\n", self, parent, peak_kb(self), peak_kb(parent));
  std::fclose(out);
}

void body() {
  std::cout << block();
  if (g_fail) casework::fail("the case wrote its output and fails");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::string_view(argv[1]) != "fail" && std::string_view(argv[1]) != "pass")) {
    std::fprintf(stderr, "usage: casework_output_heavy fail|pass [casework options]\n");
    return 2;
  }
  g_fail = std::string_view(argv[1]) == "fail";
  std::atexit(tell_peaks);
  std::vector<std::string> names;
  names.reserve(case_count);
  for (std::size_t i = 0; i < case_count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "output_%04zu", i);
    names.emplace_back(name);
  }
  std::vector<casework::Case> table;
  table.reserve(names.size());
  for (const std::string& name : names) {
    casework::Case c;
    c.name = name;
    c.source_path = "bench/casework/output_heavy.cpp";
    c.start_line = 1;
    c.start_col = 1;
    c.end_line = 1;
    c.end_col = 1 + name.size();
    c.kind = casework::CaseKind::unit;
    c.body = body;
    table.push_back(c);
  }
  // The program's own name, then the options after the outcome.
  argv[1] = argv[0];
  return casework::run_static(argc - 1, argv + 1, table);
}
