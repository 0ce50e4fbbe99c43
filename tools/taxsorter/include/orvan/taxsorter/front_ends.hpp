// The other ways of reading hash.tsd: a guarded map, reads by blocks through a bounded
// direct-mapped cache, and up to four such readers in parallel. All answer exactly as the plain
// map does; they differ in resident memory, input/output and the counters they report.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvan/taxsorter/hash_table.hpp"

namespace orvan::taxsorter {

// Holds hash.tsd open for reading with a shared lock for the life of the run, so that
// cooperating writers (which take the lock exclusively) keep off it. Throws std::system_error.
class ReadGuard {
 public:
  explicit ReadGuard(const std::string& path);
  ReadGuard(ReadGuard&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;
  ~ReadGuard();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

class CheckedMmap final : public HashLookup {
 public:
  // Throws HashError.
  static std::unique_ptr<CheckedMmap> load(const std::string& path);
  std::uint32_t lookup(std::uint64_t minimizer) const override { return table_.lookup(minimizer); }
  std::optional<std::string> experiment_stats() const override { return std::string("mmap_checked=1"); }

 private:
  CheckedMmap(ReadGuard guard, CompactHashTable table) : guard_(std::move(guard)), table_(std::move(table)) {}
  ReadGuard guard_;
  CompactHashTable table_;
};

// A positional reader: reads at an offset without moving a shared file position.
class ReadAt {
 public:
  virtual ~ReadAt() = default;
  // Bytes read (0 at the end of the file); throws HashError Io.
  virtual std::size_t read_at(unsigned char* buffer, std::size_t n, std::uint64_t offset) = 0;
};

// Fills the whole buffer from `offset` or throws HashError Io ("hash table read incomplete", ...).
void read_exact_at(ReadAt& reader, unsigned char* buffer, std::size_t n, std::uint64_t offset);

// Counters shared by the readers of one parallel set.
struct IoMetrics {
  std::atomic<std::uint64_t> active{0}, peak{0}, calls{0}, errors{0}, nanoseconds{0};
};

class BoundedHash final : public HashLookup {
 public:
  // Over a plain file of its own. Throws HashError.
  static std::unique_ptr<BoundedHash> load(const std::string& path, std::uint64_t budget, std::uint64_t block);
  // Over any positional reader whose file has `file_length` bytes (the parallel set's readers).
  static std::unique_ptr<BoundedHash> over(std::unique_ptr<ReadAt> reader, std::uint64_t file_length,
                                           std::uint64_t budget, std::uint64_t block);

  std::uint32_t lookup(std::uint64_t minimizer) const override;
  std::optional<std::string> experiment_stats() const override;

  struct Counts {
    std::uint64_t hits = 0, misses = 0, bytes_read = 0;
  };
  Counts counts() const;
  std::uint64_t accounted_bytes() const { return accounted_; }
  std::uint64_t slots() const { return slots_; }

 private:
  BoundedHash() = default;
  std::unique_ptr<ReadAt> reader_;
  std::uint64_t capacity_ = 0, table_bytes_ = 0, block_ = 0, value_bits_ = 0, slots_ = 0, accounted_ = 0;
  mutable std::mutex mutex_;
  mutable std::vector<unsigned char> buffer_;
  mutable std::vector<std::uint64_t> tags_;  // block number + 1; 0 is an empty slot
  mutable Counts counts_;
};

class ParallelHash {
 public:
  // Throws HashError.
  static std::unique_ptr<ParallelHash> load(const std::string& path, std::uint64_t budget, std::uint64_t block,
                                            std::uint64_t readers);
  // Looks the minimizer up on reader fmix64(minimizer) mod readers.
  std::uint32_t lookup(std::uint64_t minimizer) const;
  std::string stats() const;

 private:
  std::vector<std::unique_ptr<BoundedHash>> readers_;
  std::shared_ptr<IoMetrics> metrics_;
  std::uint64_t header_bytes_ = 0;
};

}  // namespace orvan::taxsorter
