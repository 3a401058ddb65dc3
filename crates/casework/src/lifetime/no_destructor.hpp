// NoDestructor<T>: an object built in place on first use and never destroyed.
#pragma once

#include <new>
#include <utility>

namespace casework::lifetime {

// Holds a T in its own storage and never runs T's destructor: for the
// process-wide objects that threads left running (a case given up, a thread a
// case started) may still use while the process exits and static destructors
// run beneath them. Its storage is the holder's own, so building it allocates
// nothing more than T's constructor does. A function-local
// `static NoDestructor<T> x(args...);` is built once, by the first caller.
template <class T>
class NoDestructor {
 public:
  template <class... Args>
  explicit NoDestructor(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;
  ~NoDestructor() = default;  // leaves the T as it is, on purpose

  [[nodiscard]] T& operator*() { return *get(); }
  [[nodiscard]] T* operator->() { return get(); }
  [[nodiscard]] T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace casework::lifetime
