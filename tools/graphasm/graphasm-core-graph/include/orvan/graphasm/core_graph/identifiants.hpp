// Edge and vertex identifiers of the graph, with their diagnostic forms.
#pragma once

#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace orvan::graphasm::core_graph {

// Wraps 64-bit numbers in two distinct types, so an edge cannot be passed where a vertex is
// expected, and lets both be ordered, printed and used as keys of unordered containers.
struct EdgeId {
  std::uint64_t id = 0;
  std::uint64_t int_id() const { return id; }
  std::string debug() const { return fmt::format("EdgeId({})", id); }
  // Defaulting this also supplies ==. Merges sort their deletion lists by it, so it decides the
  // order in which handlers hear those deletions.
  friend auto operator<=>(const EdgeId&, const EdgeId&) = default;
};

struct VertexId {
  std::uint64_t id = 0;
  std::uint64_t int_id() const { return id; }
  std::string debug() const { return fmt::format("VertexId({})", id); }
  friend auto operator<=>(const VertexId&, const VertexId&) = default;
};

// Ids 3 and 7 give "[EdgeId(3), EdgeId(7)]"; an empty list gives "[]".
inline std::string debug(std::span<const EdgeId> liste) {
  std::string s = "[";
  for (std::size_t i = 0; i < liste.size(); ++i) {
    if (i > 0) s += ", ";
    s += liste[i].debug();
  }
  return s + "]";
}

}  // namespace orvan::graphasm::core_graph

template <>
struct std::hash<orvan::graphasm::core_graph::EdgeId> {
  std::size_t operator()(const orvan::graphasm::core_graph::EdgeId& e) const noexcept {
    // Reads the same field as ==, so equal ids hash alike.
    return std::hash<std::uint64_t>{}(e.id);
  }
};
template <>
struct std::hash<orvan::graphasm::core_graph::VertexId> {
  std::size_t operator()(const orvan::graphasm::core_graph::VertexId& v) const noexcept {
    return std::hash<std::uint64_t>{}(v.id);
  }
};
