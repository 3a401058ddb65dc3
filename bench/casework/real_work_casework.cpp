// casework_real_work: the real-work cases (real_work.hpp) run by casework.
//
// Usage: casework_real_work sleep|compute|alloc|large|mixed [casework options]
#include <cstdio>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "real_work.hpp"

namespace {

// A CaseBody is a plain function pointer without parameters, so the kind of work is fixed as a
// template argument, one instantiation per kind.
template <real_work::Work W>
void body() {
  real_work::run(W);
}

// main() resolves mixed through case_work() first, so mixed never arrives here from it; it would
// get the sleep body.
casework::CaseBody body_for(real_work::Work work) {
  switch (work) {
    case real_work::Work::compute:
      return body<real_work::Work::compute>;
    case real_work::Work::alloc:
      return body<real_work::Work::alloc>;
    case real_work::Work::large:
      return body<real_work::Work::large>;
    case real_work::Work::sleep:
    case real_work::Work::mixed:
      break;
  }
  return body<real_work::Work::sleep>;
}

}  // namespace

int main(int argc, char** argv) {
  real_work::Work work = real_work::Work::sleep;
  if (argc < 2 || !real_work::parse(argv[1], work)) {
    std::fprintf(stderr,
                 "usage: casework_real_work sleep|compute|alloc|large|mixed [casework options]\n");
    return 2;
  }
  const std::size_t count = real_work::case_count(work);
  // Case::name is a string_view into these strings, so they must stay alive and unchanged while
  // the table is in use.
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char name[32];
    // Zero padding keeps text order equal to index order, up to work_0999 for 1,000 cases.
    std::snprintf(name, sizeof name, "work_%04zu", i);
    names.emplace_back(name);
  }
  std::vector<casework::Case> table;
  table.reserve(names.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = names[i];
    casework::Case c;
    c.name = name;
    c.source_path = "bench/casework/real_work_casework.cpp";
    c.start_line = 1;
    c.start_col = 1;
    c.end_line = 1;
    c.end_col = 1 + name.size();
    c.kind = casework::CaseKind::unit;
    // Under mixed, indices 0, 1, 2, 3 get compute, sleep, alloc, compute.
    c.body = body_for(real_work::case_work(work, i));
    table.push_back(c);
  }
  // The program's own name, then the options after the kind of work.
  argv[1] = argv[0];
  // With "mixed --test-threads=1", argc drops from 3 to 2.
  return casework::run_static(argc - 1, argv + 1, table);
}
