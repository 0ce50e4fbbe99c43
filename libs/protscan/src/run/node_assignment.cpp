// The round-robin share of queries that one node of a multi-node run processes.
#include "orvan/base/error.hpp"
#include "orvan/protscan/pipeline.hpp"

namespace orvan::protscan {

// Builds a node's claim on its share of the queries, refusing a zero node count or an id out of
// range, and can check that a split gives each item exactly one owner.
NodeAssignment NodeAssignment::create(std::uint32_t node_id, std::uint32_t total_nodes) {
  if (total_nodes == 0) throw base::Error("--total-nodes must be >= 1");
  if (node_id >= total_nodes)
    throw base::Error("--node-id (" + std::to_string(node_id) + ") must be < --total-nodes (" +
                      std::to_string(total_nodes) + ")");
  return NodeAssignment(node_id, total_nodes);
}

std::string NodeAssignment::output_suffix() const {
  // Ids count from 0, so the second of four nodes gets ".node-1-of-4"; a single node gets an empty
  // suffix.
  if (total_nodes_ <= 1) return {};
  return ".node-" + std::to_string(node_id_) + "-of-" + std::to_string(total_nodes_);
}

bool verify_partition_complete(std::uint64_t items, std::uint32_t total_nodes) {
  if (total_nodes == 0) return false;
  std::vector<NodeAssignment> nodes;
  for (std::uint32_t id = 0; id < total_nodes; ++id) nodes.push_back(NodeAssignment::create(id, total_nodes));
  for (std::uint64_t item = 0; item < items; ++item) {
    int owners = 0;
    for (const auto& n : nodes) owners += n.owns(item) ? 1 : 0;
    // One item with no owner or with two fails the whole check; zero items pass.
    if (owners != 1) return false;
  }
  return true;
}

}  // namespace orvan::protscan
