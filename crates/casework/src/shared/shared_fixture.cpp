// Shared fixtures: one slot per fixture object, built once under the slot's own lock.
#include "shared/shared_fixture.hpp"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "casework/checks.hpp"
#include "casework/define.hpp"
#include "casework/shared.hpp"
#include "checks/check_failure.hpp"
#include "checks/forced_unwind.hpp"
#include "checks/skip_case.hpp"
#include "lifetime/no_destructor.hpp"

namespace casework::shared {
namespace {

// One fixture's state. With neither `value` nor `failure` it is still to be built; `failure`, once
// set, stays, so later callers get the same message without another attempt.
struct Slot {
  std::mutex building;  // held while the value is built
  void* value = nullptr;
  void (*destroy)(void*) = nullptr;
  std::optional<std::string> failure;  // why building failed
};

struct Fixtures {
  std::mutex lock;  // guards `slots` and `built`
  std::map<const void*, std::unique_ptr<Slot>> slots;
  std::vector<Slot*> built;  // in the order they were built
};

// Never destroyed: a case thread left running may still ask.
Fixtures& fixtures() {
  static lifetime::NoDestructor<Fixtures> all;
  return *all;
}

// The lock covers only the lookup. Slots are never removed, so the reference stays good after it
// is released, and a slow build holds up only those who ask for the same fixture.
Slot& slot_of(const void* fixture) {
  Fixtures& all = fixtures();
  const std::lock_guard<std::mutex> hold(all.lock);
  std::unique_ptr<Slot>& slot = all.slots[fixture];
  if (!slot) slot = std::make_unique<Slot>();
  return *slot;
}

std::string why(const std::string& type, const std::string& reason) {
  return "the shared fixture " + type + " could not be built: " + reason;
}

}  // namespace

void destroy_shared_fixtures() {
  Fixtures& all = fixtures();
  // The list is taken out under the lock and worked through without it. shared_value() takes
  // `lock` while it holds a slot's `building`, so waiting for `building` with `lock` held could
  // deadlock.
  std::vector<Slot*> built;
  {
    const std::lock_guard<std::mutex> hold(all.lock);
    built.swap(all.built);
  }
  for (auto it = built.rbegin(); it != built.rend(); ++it) {
    Slot& slot = **it;
    const std::lock_guard<std::mutex> hold(slot.building);
    if (slot.value != nullptr) slot.destroy(slot.value);
    // Marks the slot as unbuilt, so that the next request builds the value again.
    slot.value = nullptr;
  }
}

}  // namespace casework::shared

namespace casework::detail {

void* shared_value(const void* fixture, const SharedRecipe& recipe, std::source_location at) {
  shared::Slot& slot = shared::slot_of(fixture);
  std::unique_lock<std::mutex> hold(slot.building);
  if (slot.value == nullptr && !slot.failure) {
    const std::string type = readable_type_name(recipe.type_signature());
    try {
      slot.value = recipe.build(fixture);
      slot.destroy = recipe.destroy;
      shared::Fixtures& all = shared::fixtures();
      const std::lock_guard<std::mutex> hold_all(all.lock);
      // Added only after the build has returned. If building A asks for B, B is listed first, and
      // the reverse order of destruction ends A before the B it may use.
      all.built.push_back(&slot);
    } catch (const checks::CheckFailure& failure) {
      slot.failure = shared::why(type, failure.message);
    } catch (const checks::SkipCase& skip) {
      slot.failure = shared::why(type, "it called skip(\"" + skip.reason + "\")");
    } catch (const std::exception& error) {
      slot.failure = shared::why(type, error.what());
    }
    // Handlers are tried in order and one that catches everything must come last, so this has to
    // stay ahead of it.
    CASEWORK_PASS_ON_CANCELLATION
    catch (...) {
      slot.failure = shared::why(type, "it threw an exception that is not a std::exception");
    }
  }
  if (slot.failure) {
    // Copied while the slot is still locked; the lock is then released so that failing this case
    // does not keep others waiting for the slot.
    std::string message = *slot.failure;
    hold.unlock();
    fail_check(std::move(message), at);
  }
  return slot.value;
}

}  // namespace casework::detail
