// casework_real_work: 1,000 cases that sleep 1 ms or compute for 0.1 ms, run by casework.
//
// Usage: casework_real_work sleep|compute [casework options]
#include <cstdio>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "real_work.hpp"

namespace {

real_work::Work g_work = real_work::Work::sleep;

void body() { real_work::run(g_work); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !real_work::parse(argv[1], g_work)) {
    std::fprintf(stderr, "usage: casework_real_work sleep|compute [casework options]\n");
    return 2;
  }
  std::vector<std::string> names;
  names.reserve(real_work::case_count);
  for (std::size_t i = 0; i < real_work::case_count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "work_%04zu", i);
    names.emplace_back(name);
  }
  std::vector<casework::Case> table;
  table.reserve(names.size());
  for (const std::string& name : names) {
    casework::Case c;
    c.name = name;
    c.source_path = "bench/casework/real_work_casework.cpp";
    c.start_line = 1;
    c.start_col = 1;
    c.end_line = 1;
    c.end_col = 1 + name.size();
    c.kind = casework::CaseKind::unit;
    c.body = body;
    table.push_back(c);
  }
  // The program's own name, then the options after the kind of work.
  argv[1] = argv[0];
  return casework::run_static(argc - 1, argv + 1, table);
}
