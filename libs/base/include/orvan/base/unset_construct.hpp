// For allocators of arrays that are written whole right after they grow: the elements a resize
// makes are left unset (default-initialised) instead of zeroed, which would cost a pass over the
// new memory, and its page faults, on one thread.
#pragma once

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

}  // namespace orvan::base
