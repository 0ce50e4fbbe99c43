// A sharded, direct-mapped cache of lookup answers in front of a table front end: a repeated
// minimizer is answered from memory instead of from the table's pages or blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "orvan/taxsorter/front_ends.hpp"

namespace orvan::taxsorter {

class QueryCache final : public HashLookup {
 public:
  static constexpr std::uint64_t kShards = 64;
  // The cache takes the front end over. Throws HashError.
  static std::unique_ptr<QueryCache> over(std::unique_ptr<CheckedMmap> table, std::uint64_t budget);
  static std::unique_ptr<QueryCache> over(std::unique_ptr<BoundedHash> table, std::uint64_t budget);
  static std::unique_ptr<QueryCache> over(std::unique_ptr<ParallelHash> table, std::uint64_t budget);
  ~QueryCache() override;

  std::uint32_t lookup(std::uint64_t minimizer) const override;
  std::optional<std::string> experiment_stats() const override;

  std::uint64_t slots() const { return per_shard_ * kShards; }
  std::uint64_t accounted_bytes() const { return accounted_; }

 private:
  struct Entry {
    std::uint64_t minimizer;
    std::uint32_t answer;
    std::uint32_t valid;
  };
  struct Free {
    void operator()(Entry* p) const;
  };
  struct Shard {
    std::mutex mutex;
    std::unique_ptr<Entry[], Free> entries;  // zeroed pages are invalid entries, mapped on first use
    std::uint64_t hits = 0, misses = 0, errors = 0;
  };
  std::unique_ptr<HashLookup> single_;      // a guarded map or a bounded reader
  std::unique_ptr<ParallelHash> parallel_;  // or a parallel reader set
  std::unique_ptr<Shard[]> shards_;
  std::uint64_t per_shard_ = 0;
  std::uint64_t accounted_ = 0;

  QueryCache() = default;
  static std::unique_ptr<QueryCache> make(std::uint64_t budget, std::uint64_t overhead);
  std::uint32_t ask_front_end(std::uint64_t minimizer) const;
};

}  // namespace orvan::taxsorter
