// The large-word nucleotide table: a head array with one entry per word value, a chain
// array with one entry per query position, and a presence bit vector. The big arrays come
// from a per-thread pool so that successive queries of a thread reuse them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvan::search {

// The reusable arrays of a table.
struct BuffersMb {
  std::vector<std::int32_t> heads;
  std::vector<std::int32_t> chain_next;
  std::vector<std::uint32_t> presence;
  std::vector<std::int32_t> touched;
  std::uint64_t owner_thread = 0;
  bool needs_full_clear = false;
};

// Counters of the calling thread's pool (for tests and the profile report).
struct PoolMbStats {
  std::size_t free_sets = 0;
  std::size_t in_use = 0;
  std::size_t peak = 0;
  std::size_t pooled_bytes = 0;
};

inline constexpr std::size_t kPoolMbMaxSetBytes = 25165824;    // 24 MiB
inline constexpr std::size_t kPoolMbMaxPooledBytes = 50331648; // 48 MiB
inline constexpr std::size_t kMbLargeQuery = 262144;

class MbLookup {
 public:
  std::vector<std::int32_t> heads;       // 1-based start of the rightmost occurrence; 0 none
  std::vector<std::int32_t> chain_next;  // previous occurrence of the same word; 0 ends
  std::vector<std::uint32_t> presence;
  std::vector<std::int32_t> touched;     // word of every indexed occurrence (not for large queries)
  std::uint64_t owner_thread = 0;
  std::uint64_t table_size = 0;
  std::uint32_t word_size = 0;
  std::uint32_t table_width = 0;
  std::uint32_t scan_step = 0;  // read as signed
  std::int32_t max_chain = 0;
  std::uint32_t presence_shift = 5;
  bool large_query = false;

  // Takes a buffer set from the calling thread's pool.
  static MbLookup build(std::span<const std::uint8_t> query, std::uint32_t table_width,
                        std::uint32_t word_size);
  // Offsets of a word (< table_size), rightmost first.
  std::vector<std::int32_t> lookup_kmer(std::uint64_t word) const;

  MbLookup() = default;
  MbLookup(MbLookup&& other) noexcept;
  MbLookup& operator=(MbLookup&& other) noexcept;
  MbLookup(const MbLookup&) = delete;
  MbLookup& operator=(const MbLookup&) = delete;
  // Returns the arrays to the pool of the dropping thread when it built the table.
  ~MbLookup();

  bool presence_bit(std::uint64_t v) const {
    return (presence[v >> presence_shift] >> (v & 31)) & 1u;
  }

 private:
  void release();
  bool holds_buffers_ = false;  // false once moved from
};

// Identifier of the calling thread as the pool sees it.
std::uint64_t current_thread_id();
// Take a buffer set from / give one back to the calling thread's pool.
std::optional<BuffersMb> prendre_buffers();
void rendre_buffers(BuffersMb set, std::size_t size);
PoolMbStats pool_mb_stats();

// Merges the presence vectors of a batch of tables into `out` (sized by the first table).
void mb_fusionner_pv(std::span<const MbLookup* const> tables, std::vector<std::uint32_t>& out);

}  // namespace orvan::search
