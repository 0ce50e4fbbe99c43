// Reading one input on its own thread, in batches of records, and decompressing it on another,
// in blocks of bytes, so that decompression, parsing and analysis overlap.
#include "read_ahead.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "orvan/readlens/sequence.hpp"

namespace orvan::readlens {
namespace {

// A batch ends at this many records or this many bytes of record text, whichever comes first,
// so long reads do not make the batches large.
constexpr std::size_t kBatchRecords = 1024;
constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
constexpr std::size_t kBatches = 4;

class ReadAhead final : public SequenceReader {
 public:
  explicit ReadAhead(std::unique_ptr<SequenceReader> inner) : inner_(std::move(inner)), name_(inner_->name()) {
    free_.resize(kBatches - 1);
    thread_ = std::thread([this] { produce(); });
  }

  ~ReadAhead() override {
    {
      std::lock_guard guard(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  bool next(Sequence& out) override {
    for (;;) {
      if (pos_ < current_.size) {
        // Swapping hands the caller's used buffers back for reuse: no allocation per record.
        std::swap(out, current_.records[pos_++]);
        return true;
      }
      if (current_.end) {
        if (current_.error) std::rethrow_exception(std::exchange(current_.error, nullptr));
        return false;
      }
      {
        std::unique_lock guard(lock_);
        if (started_) free_.push_back(std::move(current_));
        started_ = true;
        changed_.wait(guard, [this] { return !full_.empty(); });
        current_ = std::move(full_.front());
        full_.pop_front();
      }
      changed_.notify_all();
      pos_ = 0;
    }
  }

  std::string name() const override { return name_; }

 private:
  struct Batch {
    std::vector<Sequence> records;
    std::size_t size = 0;
    bool end = false;
    std::exception_ptr error;
  };

  void produce() {
    for (;;) {
      Batch batch;
      {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return stop_ || !free_.empty(); });
        if (stop_) return;
        batch = std::move(free_.back());
        free_.pop_back();
      }
      batch.size = 0;
      batch.end = false;
      batch.error = nullptr;
      std::size_t bytes = 0;
      try {
        while (batch.size < kBatchRecords && bytes < kBatchBytes) {
          if (batch.records.size() == batch.size) batch.records.emplace_back();
          Sequence& record = batch.records[batch.size];
          if (!inner_->next(record)) {
            batch.end = true;
            break;
          }
          bytes += record.id.size() + record.sequence.size() + record.quality.size();
          ++batch.size;
        }
      } catch (...) {
        batch.error = std::current_exception();
        batch.end = true;
      }
      const bool end = batch.end;
      {
        std::lock_guard guard(lock_);
        full_.push_back(std::move(batch));
      }
      changed_.notify_all();
      if (end) return;
    }
  }

  std::unique_ptr<SequenceReader> inner_;
  std::string name_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Batch> free_;
  std::deque<Batch> full_;
  bool stop_ = false;
  // Consumer side only.
  Batch current_;
  std::size_t pos_ = 0;
  bool started_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<base::InputStream> read_ahead_bytes(std::unique_ptr<base::InputStream> inner) {
  return base::read_ahead(std::move(inner));
}

std::unique_ptr<SequenceReader> read_ahead(std::unique_ptr<SequenceReader> inner) {
  return std::make_unique<ReadAhead>(std::move(inner));
}

}  // namespace orvan::readlens
