// Shared<T>: built once however many threads ask at once, the same value for all, destroyed at
// the end of a run, and a failure to build it failing every case that asks.
#include "shared/shared_fixture.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "casework/casework.hpp"
#include "casework/shared.hpp"
#include "unit/checks/body_run.hpp"

namespace shared_fixture {
namespace {

using namespace casework;

// The shared fixtures built in this process are the run's: a case that ends
// them all (shared::destroy_shared_fixtures()) or counts how often one was
// built holds this while it does, so that it never meets another such case
// running beside it.
std::mutex g_run_fixtures;

std::atomic<int> g_built{0};
std::atomic<int> g_destroyed{0};

struct Counted {
  Counted() : number(++g_built) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
  ~Counted() { ++g_destroyed; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  int number;
};

struct Unbuildable {
  explicit Unbuildable(int) { throw std::runtime_error("the disk is full"); }
};

constinit const Shared<Counted> counted;
constinit const Shared<Unbuildable> unbuildable{[] { return Unbuildable(1); }};
constinit const Shared<std::string> made{[] { return std::string("made by the recipe"); }};

TC(threads_asking_at_once_share_one_value_built_once) {
  const std::lock_guard hold(g_run_fixtures);
  shared::destroy_shared_fixtures();
  const int before = g_built.load();
  std::vector<const Counted*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &counted.get(); });
  }
  for (std::thread& t : threads) t.join();
  soft::eq(g_built.load(), before + 1);
  for (const Counted* value : seen) soft::eq(value, seen.front());
  soft::eq(made.get(), "made by the recipe");
}

TC(the_end_of_a_run_destroys_it_and_a_later_run_builds_it_again) {
  const std::lock_guard hold(g_run_fixtures);
  const Counted& first = counted.get();
  const int number = first.number;
  const int destroyed = g_destroyed.load();
  shared::destroy_shared_fixtures();
  soft::eq(g_destroyed.load(), destroyed + 1);
  shared::destroy_shared_fixtures();  // nothing is built: nothing more to destroy
  soft::eq(g_destroyed.load(), destroyed + 1);
  soft::eq(counted.get().number, number + 1);
}

// Two fixtures, the second built from the first: the end of a run destroys
// the second while the first still stands.
std::vector<std::string> g_ends;  // what each destructor saw, in order; under g_run_fixtures
bool g_store_standing = false;

struct Store {
  Store() { g_store_standing = true; }
  ~Store() {
    g_store_standing = false;
    g_ends.emplace_back("store");
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
};
constinit const Shared<Store> store;

struct Session {
  Session() : on(&store.get()) {}
  ~Session() { g_ends.emplace_back(g_store_standing ? "session, its store standing" : "session"); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  const Store* on;
};
constinit const Shared<Session> session;

TC(the_end_of_a_run_destroys_fixtures_in_reverse_order_of_building) {
  const std::lock_guard hold(g_run_fixtures);
  shared::destroy_shared_fixtures();
  g_ends.clear();
  soft::eq(session.get().on, &store.get());
  shared::destroy_shared_fixtures();
  soft::eq(g_ends, std::vector<std::string>{"session, its store standing", "store"});
}

TC(a_failure_to_build_fails_every_case_that_asks) {
  for (int ask = 0; ask < 2; ++ask) {
    const casework::context note("ask ", ask);
    const testing::BodyRun run =
        testing::run_body([] { (void)unbuildable.get(); }, {"shared_case", 2, nullptr});
    soft::eq(run.message,
             "the shared fixture shared_fixture::{anonymous}::Unbuildable could not "
             "be built: the disk is full");
    const casework::context shown("report: ", run.report);
    soft::contains(run.report, run.message.value_or("<no message>"));
  }
}

}  // namespace
}  // namespace shared_fixture
