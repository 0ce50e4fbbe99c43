// Records of one input in chunks whose buffers are reused (memory stays bounded and no record
// costs an allocation), handed to several threads side by side when asked for.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "../fastx.hpp"

namespace orvan::molbench::search {

class RecordChunks {
 public:
  // Side by side when more than one thread is asked for and output is not flushed per record.
  RecordChunks(std::int64_t threads, bool immediate_output);
  ~RecordChunks();
  RecordChunks(const RecordChunks&) = delete;
  RecordChunks& operator=(const RecordChunks&) = delete;

  // Reads the next chunk and returns its record count: 0 at the end, or once a chunk came back
  // short (the reader is not asked again after it ran out).
  std::size_t next(FastxReader& reader);
  std::vector<FastxRecord>& records() { return records_; }
  std::size_t size() const { return records_.size(); }
  bool side_by_side() const { return arena_ != nullptr; }
  // Calls `body` on ranges of [0, n) on the chunk's threads; only when side_by_side().
  void parallel(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body);

 private:
  struct Arena;
  std::unique_ptr<Arena> arena_;
  std::vector<FastxRecord> records_;
  bool ended_ = false;
};

}  // namespace orvan::molbench::search
