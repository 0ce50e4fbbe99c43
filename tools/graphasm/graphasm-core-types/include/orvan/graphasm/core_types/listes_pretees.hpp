// Lists lent to the pieces of a parallel walk and taken back after each piece. A piece's lists
// fill tens of MiB; made afresh for every piece they were mapped, faulted in and given back to
// the system piece after piece. At most one list per running piece is alive, as before.
#pragma once

#include <mutex>
#include <vector>

namespace orvan::graphasm::core_types {

template <class T>
class ListesPretees {
 public:
  // A list given back before, emptied with its room kept, or a new one.
  std::vector<T> prendre() {
    std::lock_guard<std::mutex> garde(verrou_);
    if (libres_.empty()) return {};
    std::vector<T> v = std::move(libres_.back());
    libres_.pop_back();
    v.clear();
    return v;
  }
  void rendre(std::vector<T> v) {
    std::lock_guard<std::mutex> garde(verrou_);
    libres_.push_back(std::move(v));
  }

 private:
  std::mutex verrou_;
  std::vector<std::vector<T>> libres_;
};

}  // namespace orvan::graphasm::core_types
