// A map that keeps insertion order and finds keys by hash. Removal keeps the order of the
// other entries; inserting an existing key replaces its value in place.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvan::mutscan {

template <class K, class V>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;

  V* find(const K& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(const K& key) const { return index_.count(key) != 0; }

  // Inserts or replaces in place; returns the stored value.
  V& set(const K& key, V value) {
    if (V* v = find(key)) {
      *v = std::move(value);
      return *v;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, std::move(value));
    return entries_.back().second;
  }
  // The value under `key`, created from `make()` at the end when missing.
  template <class F>
  V& get_or(const K& key, F make) {
    if (V* v = find(key)) return *v;
    return set(key, make());
  }
  V& operator[](const K& key) {
    return get_or(key, [] { return V{}; });
  }

  bool erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    std::size_t at = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = at; i < entries_.size(); ++i) index_[entries_[i].first] = i;
    return true;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
  }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<K, std::size_t> index_;
};

}  // namespace orvan::mutscan
