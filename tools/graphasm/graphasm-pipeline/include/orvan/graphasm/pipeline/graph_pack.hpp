// A container of run components keyed by their type, at most one value per type. The K loop
// keeps the graph of the last finished K step in it, so only one graph lives between steps.
#pragma once

#include <map>
#include <memory>
#include <typeindex>
#include <utility>

namespace orvan::graphasm::pipeline {

class GraphPack {
 public:
  GraphPack() = default;
  GraphPack(const GraphPack&) = delete;
  GraphPack& operator=(const GraphPack&) = delete;
  GraphPack(GraphPack&&) = default;
  GraphPack& operator=(GraphPack&&) = default;

  // Stores the value, dropping any earlier value of the same type.
  template <class T>
  void insert(std::unique_ptr<T> valeur) {
    composants_.insert_or_assign(std::type_index(typeid(T)),
                                 Boite(valeur.release(), [](void* p) { delete static_cast<T*>(p); }));
  }
  // Takes the value of that type out of the pack (empty when there is none).
  template <class T>
  std::unique_ptr<T> remove() {
    auto it = composants_.find(std::type_index(typeid(T)));
    if (it == composants_.end()) return nullptr;
    std::unique_ptr<T> r(static_cast<T*>(it->second.release()));
    composants_.erase(it);
    return r;
  }
  template <class T>
  T* get() const {
    auto it = composants_.find(std::type_index(typeid(T)));
    return it == composants_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  std::size_t len() const { return composants_.size(); }
  bool is_empty() const { return composants_.empty(); }

 private:
  using Boite = std::unique_ptr<void, void (*)(void*)>;
  std::map<std::type_index, Boite> composants_;
};

}  // namespace orvan::graphasm::pipeline
