// map_project_rows and diff_recipients at 10^3 to 10^6 rows; reports time per row and record.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "bench_rows.hpp"
#include "github_ingest/diff.hpp"
#include "github_ingest/mapping.hpp"

namespace service::sync::github_ingest::bench {
namespace {

// Rows, their mapping and a snapshot for the size last asked for; building them for 10^6 rows
// takes seconds, so repetitions of one size share them.
struct Inputs {
  std::size_t count = 0;
  std::vector<ProjectRow> rows;
  std::vector<Recipient> mapped;
  std::vector<Recipient> snapshot;
};

const Inputs& inputs_for(std::size_t count) {
  static Inputs inputs;
  if (inputs.count != count) {
    inputs = Inputs{};
    inputs.count = count;
    inputs.rows = make_rows(count);
    inputs.mapped = map_project_rows(inputs.rows).recipients;
    inputs.snapshot = make_snapshot(inputs.mapped);
  }
  return inputs;
}

void per_unit(benchmark::State& state, const char* name, std::size_t units) {
  state.counters[name] =
      benchmark::Counter(static_cast<double>(units), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void BM_MapProjectRows(benchmark::State& state) {
  const Inputs& in = inputs_for(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    MappedRows mapped = map_project_rows(in.rows);
    benchmark::DoNotOptimize(mapped);
    // Releasing the result is the caller's cost, not the mapping's.
    state.PauseTiming();
    { MappedRows released = std::move(mapped); }
    state.ResumeTiming();
  }
  per_unit(state, "per_row", in.rows.size());
}

void BM_DiffRecipients(benchmark::State& state) {
  const Inputs& in = inputs_for(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    RecipientDiff diff = diff_recipients(in.snapshot, in.mapped);
    benchmark::DoNotOptimize(diff);
    state.PauseTiming();
    { RecipientDiff released = std::move(diff); }
    state.ResumeTiming();
  }
  // Both sides hold about the same number of records; the larger one is the unit.
  per_unit(state, "per_record", std::max(in.snapshot.size(), in.mapped.size()));
  state.counters["snapshot"] = static_cast<double>(in.snapshot.size());
  state.counters["mapped"] = static_cast<double>(in.mapped.size());
}

BENCHMARK(BM_MapProjectRows)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffRecipients)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace service::sync::github_ingest::bench

BENCHMARK_MAIN();
