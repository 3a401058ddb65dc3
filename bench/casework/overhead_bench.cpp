// casework_overhead_bench: whole-run time and per-case cost of the harness over 10,000 trivial
// cases, beside the floor of a thread per case.
//
// Usage: casework_overhead_bench [ROUNDS]
// Each round (default 9) runs the floor once and then every configuration once, with the report
// on /dev/null; the medians of the times and of each round's ratio to that round's floor are
// printed to the original standard output. The floor is a loop that creates and joins one empty
// thread at a time on one CPU: a thread per case at its cheapest. Each run is a process of its
// own, as a user's is, so that the supervising parent watches it (it ends the process it splits
// off from); the serial pretty run is timed without the parent as well (CASEWORK_SUPERVISE=0),
// and the difference of the two, round by round, is the parent's cost per case.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "casework/casework.hpp"

namespace {

constexpr std::size_t case_count = 10'000;

void trivial_body() {}

// Names in table order (sorted), with storage that outlives the table.
std::vector<casework::Case> generated_table(std::vector<std::string>& names) {
  names.clear();
  names.reserve(case_count);
  for (std::size_t i = 0; i < case_count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "bench_case_%05zu", i);
    names.emplace_back(name);
  }
  std::vector<casework::Case> table;
  table.reserve(case_count);
  for (const std::string& name : names) {
    casework::Case c;
    c.name = name;
    c.source_path = "bench/casework/overhead_bench.cpp";
    c.start_line = 1;
    c.start_col = 1;
    c.end_line = 1;
    c.end_col = 1 + name.size();
    c.kind = casework::CaseKind::unit;
    c.body = trivial_body;
    table.push_back(c);
  }
  return table;
}

// One run of the table in a process of its own; `parent`: as the environment
// says (the supervising parent by default), otherwise with CASEWORK_SUPERVISE=0.
double run_once(std::vector<std::string> words, const std::vector<casework::Case>& table,
                bool parent) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    if (!parent) setenv("CASEWORK_SUPERVISE", "0", 1);
    _exit(casework::run_static(static_cast<int>(words.size()), argv.data(), table));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "run failed with status %d\n", status);
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

void* empty_thread(void*) { return nullptr; }

// The floor: creating and joining one empty thread at a time, with the
// harness's default stack size, on one CPU (the calling thread is held to the
// CPU it runs on, and its threads inherit that).
double floor_once() {
  cpu_set_t before;
  CPU_ZERO(&before);
  const bool held = sched_getaffinity(0, sizeof before, &before) == 0;
  if (held) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<unsigned>(sched_getcpu()), &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < case_count; ++i) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t{2} << 20);
    pthread_t thread;
    if (pthread_create(&thread, &attr, empty_thread, nullptr) == 0) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (held) sched_setaffinity(0, sizeof before, &before);
  return seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  std::vector<std::string> names;
  const std::vector<casework::Case> table = generated_table(names);

  // The report goes to /dev/null; the figures to the original standard output.
  std::fflush(stdout);
  const int console = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  if (console < 0 || null < 0) return 1;
  dup2(null, 1);
  close(null);
  FILE* figures = fdopen(console, "w");

  struct Config {
    const char* label;
    std::vector<std::string> args;
    bool parent = true;
    std::vector<double> times;
    std::vector<double> ratios;
  };
  std::vector<Config> configs{
      {"default workers, pretty", {}, true, {}, {}},
      {"default workers, terse", {"--format", "terse"}, true, {}, {}},
      {"--test-threads=1, pretty", {"--test-threads=1"}, true, {}, {}},
      {"--test-threads=1, no parent", {"--test-threads=1"}, false, {}, {}},
      {"--test-threads=1, terse", {"--test-threads=1", "--format", "terse"}, true, {}, {}},
  };
  std::vector<double> floor;
  for (int round = 0; round < rounds; ++round) {
    floor.push_back(floor_once());
    for (Config& config : configs) {
      std::vector<std::string> words{"casework_overhead_bench"};
      words.insert(words.end(), config.args.begin(), config.args.end());
      config.times.push_back(run_once(words, table, config.parent));
      config.ratios.push_back(config.times.back() / floor.back());
    }
  }
  const auto per_case = [](double seconds) {
    return seconds / static_cast<double>(case_count) * 1e6;
  };
  std::fprintf(figures, "%zu trivial cases, median of %d rounds, default workers = %u\n",
               case_count, rounds, std::thread::hardware_concurrency());
  for (const Config& config : configs) {
    const double m = median(config.times);
    std::fprintf(figures, "  %-28s whole run %8.3f s   per case %7.2f us   %5.2fx the floor\n",
                 config.label, m, per_case(m), median(config.ratios));
  }
  std::vector<double> parent_cost;
  for (int round = 0; round < rounds; ++round) {
    parent_cost.push_back(per_case(configs[2].times[static_cast<std::size_t>(round)] -
                                   configs[3].times[static_cast<std::size_t>(round)]));
  }
  std::fprintf(figures, "  %-28s per case %7.2f us\n", "the parent (serial pretty)",
               median(parent_cost));
  const double f = median(floor);
  std::fprintf(figures, "  %-28s whole run %8.3f s   per case %7.2f us   (the floor)\n",
               "create+join on one CPU", f, per_case(f));
  std::fclose(figures);
  return 0;
}
