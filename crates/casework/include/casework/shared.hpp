// Shared<T>: a fixture built once per process, on first use, for every case that asks for it.
#pragma once

#include <source_location>
#include <string_view>
#include <type_traits>

namespace casework {

namespace detail {

struct SharedRecipe {
  void* (*build)(const void* fixture);  // a new T, or throws
  void (*destroy)(void* value);
  const char* (*type_signature)();
};

// The value of `fixture`, built by the first call in the process (the others
// wait for it); fails the calling case's check with the reason when building
// it failed, now or at an earlier call.
[[nodiscard]] void* shared_value(const void* fixture, const SharedRecipe& recipe,
                                 std::source_location at);

template <class T>
constexpr const char* shared_signature() {
  return std::source_location::current().function_name();
}

}  // namespace detail

// A value of type T shared by the cases that call get(): built by the first
// call (with `make`, or T's default constructor), on that case's thread, while
// cases that ask at the same time wait; destroyed in reverse order of building
// when the run ends, unless a case thread is still running then (--fail-fast,
// a crash), in which case it is kept. When building throws, the case that asked
// and every later one fails with the reason; it is not built again.
// Define it at namespace scope: `const casework::Shared<Catalog> catalog{load};`.
template <class T>
class Shared {
 public:
  using Make = T (*)();
  constexpr Shared() requires std::is_default_constructible_v<T>
  = default;
  constexpr explicit Shared(Make make) : make_(make) {}

  [[nodiscard]] T& get(std::source_location at = std::source_location::current()) const {
    return *static_cast<T*>(detail::shared_value(this, recipe, at));
  }

 private:
  static void* build(const void* fixture) {
    const Make make = static_cast<const Shared*>(fixture)->make_;
    if constexpr (std::is_default_constructible_v<T>) {
      if (make == nullptr) return new T();
    }
    return new T(make());
  }
  static void destroy(void* value) { delete static_cast<T*>(value); }
  static constexpr detail::SharedRecipe recipe{&build, &destroy, &detail::shared_signature<T>};

  Make make_ = nullptr;
};

}  // namespace casework
