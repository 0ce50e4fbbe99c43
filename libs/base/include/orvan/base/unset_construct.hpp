// For allocators of arrays that are written whole right after they grow: the elements a resize
// makes are left unset (default-initialised) instead of zeroed, which would cost a pass over the
// new memory, and its page faults, on one thread.
#pragma once

#include <memory>
#include <new>
#include <utility>

namespace orvan::base {

struct UnsetConstruct {
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

// The heap's allocator with that construct, for plain arrays of such elements.
template <class T>
struct UnsetAllocator : std::allocator<T>, UnsetConstruct {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() noexcept = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
};

}  // namespace orvan::base
