/*
 * Writes FASTQ text to standard output, a plain file or a gzip file, whole or split into numbered
 * files of a set number of reads. OutputWriter forwards to one FastqWriter or to a SplitWriter,
 * which opens a FastqWriter for each numbered file; the FastqWriter hands its bytes to a ByteSink
 * that buffers or compresses them. Gzip blocks are compressed on a CompressionPool, which must
 * outlive the writers that were given it. Destructors swallow write errors, so a caller has to
 * call finish to learn of a failure.
 */
#include "orvan/readscrub/writer.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>

#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::readscrub {

namespace {

constexpr std::size_t kOutBuffer = 4u << 20;
constexpr std::size_t kGzipBlock = 128u << 10;
constexpr int kGzipThreads = 4;
constexpr std::size_t kSplitBuffer = 1u << 20;

// The size test keeps the subtraction from wrapping on short paths. The match is case-sensitive:
// "a.GZ" is written as plain text.
bool ends_with_gz(const std::string& path) { return path.size() > 2 && path.compare(path.size() - 3, 3, ".gz") == 0; }

// write may take fewer bytes than asked, so the loop goes on from where it stopped. An interrupted
// call is retried; another error throws, perhaps after part of the data is out.
void write_fd(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, data, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      throw base::Error(std::strerror(errno));
    }
    data += k;
    n -= static_cast<std::size_t>(k);
  }
}

std::mutex& stdout_lock() {
  static std::mutex m;
  return m;
}

}  // namespace

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view data) = 0;
  virtual void flush() = 0;
};

namespace {

// A file descriptor (closed by its owner) behind a 4 MiB buffer.
class BufferedSink : public ByteSink {
 public:
  BufferedSink(int fd, bool is_stdout) : fd_(fd) {
    // Held for the sink's whole life, so the output of two standard-output sinks cannot
    // interleave.
    if (is_stdout) lock_ = std::unique_lock<std::mutex>(stdout_lock());
    buffer_.reserve(kOutBuffer);
  }
  ~BufferedSink() override {
    try {
      flush();
    } catch (...) {
      // a failure while closing is not reported; the explicit flush reports write errors
    }
  }
  void write(std::string_view data) override {
    // With 3 MiB buffered, a 2 MiB piece flushes first and is then buffered; a 5 MiB piece is
    // written directly after the flush. Flushing first keeps the bytes in order.
    if (buffer_.size() + data.size() > kOutBuffer) {
      flush();
      if (data.size() >= kOutBuffer) {
        write_fd(fd_, data.data(), data.size());
        return;
      }
    }
    buffer_.append(data);
  }
  void flush() override {
    if (buffer_.empty()) return;
    std::string pending;
    // Emptied before the write: if the write throws, the destructor's flush finds nothing and does
    // not send the same bytes again.
    pending.swap(buffer_);
    buffer_.reserve(kOutBuffer);
    write_fd(fd_, pending.data(), pending.size());
  }

 private:
  int fd_;
  std::unique_lock<std::mutex> lock_;
  std::string buffer_;
};

// gzip compressed in 128 KiB blocks on the run's compression pool; each block becomes one
// gzip member, written in order, so the file is one standard multi-member gzip stream.
class ParallelGzipSink : public ByteSink {
 public:
  ParallelGzipSink(int fd, int level, CompressionPool& pool) : file_(fd, false), level_(level), pool_(pool) {
    block_.reserve(kGzipBlock);
  }
  ~ParallelGzipSink() override {
    try {
      flush();
    } catch (...) {
      // reported by the explicit flush before closing
    }
    for (auto& f : inflight_) f.wait();
  }
  void write(std::string_view data) override {
    while (!data.empty()) {
      // Fills the block to exactly 128 KiB before it is submitted: 300 KiB into an empty block
      // submits two and leaves 44 KiB waiting for more data or a flush.
      std::size_t take = std::min(data.size(), kGzipBlock - block_.size());
      block_.append(data.substr(0, take));
      data.remove_prefix(take);
      if (block_.size() == kGzipBlock) submit();
    }
  }
  void flush() override {
    if (!block_.empty()) submit();
    while (!inflight_.empty()) write_front();
    file_.flush();
  }

 private:
  void submit() {
    // With one thread the block is compressed here and nothing enters inflight_, so the order
    // holds without futures.
    if (pool_.threads() <= 1) {
      packed_.clear();
      base::gzip_member(block_, level_, packed_);
      block_.clear();
      file_.write(packed_);
      return;
    }
    // The job owns its block. It sits behind a shared_ptr because std::function needs a copyable
    // callable and a packaged_task can only be moved.
    auto job = std::make_shared<std::packaged_task<std::string()>>([data = std::move(block_), level = level_]() {
      // Compressed into a buffer each compressing thread keeps, then copied out at its real
      // size: a fresh worst-case buffer per block would be faulted in every time.
      thread_local std::string scratch;
      scratch.clear();
      base::gzip_member(data, level, scratch);
      return std::string(scratch);
    });
    block_ = std::string();
    block_.reserve(kGzipBlock);
    inflight_.push_back(job->get_future());
    pool_.run([job] { (*job)(); });
    // Keep a bounded number of blocks in flight.
    while (inflight_.size() > 4 * static_cast<std::size_t>(pool_.threads())) write_front();
  }
  // Waits for the oldest block, whichever finishes first, so members reach the file in input
  // order. With 4 threads submit leaves at most 16 blocks, 2 MiB of input, in flight.
  void write_front() {
    std::string out = inflight_.front().get();
    inflight_.pop_front();
    file_.write(out);
  }

  BufferedSink file_;
  int level_;
  CompressionPool& pool_;
  std::string block_;
  std::string packed_;
  std::deque<std::future<std::string>> inflight_;
};

}  // namespace

struct CompressionPool::Arena {
  // The jobs run on the thread library's workers alone (no slot is kept for the caller), and it
  // has one worker fewer than the cores the process may use: asking for more gives no more
  // threads and only prints the library's warning into the run's log.
  explicit Arena(int threads) : arena(std::min(threads, std::max(1, tbb::info::default_concurrency() - 1)), 0) {}
  // Where the library reports 8 cores, 16 threads asked for become 7 and 4 stay 4; with one core
  // there is still 1.
  tbb::task_arena arena;
};

CompressionPool::CompressionPool(int threads) : threads_(std::max(threads, 1)) {
  if (threads_ > 1) arena_ = std::make_unique<Arena>(threads_);
}

// Defined here because the unique_ptr needs the complete Arena type to delete it.
CompressionPool::~CompressionPool() = default;

// Without an arena the job has finished when this returns; with one it is only queued. A queued
// job has no caller to throw to, which is why submit's packaged_task keeps the exception for the
// future.
void CompressionPool::run(std::function<void()> job) {
  if (!arena_) {
    job();
    return;
  }
  arena_->arena.enqueue(std::move(job));
}

FastqWriter::FastqWriter(const std::string& path, std::int32_t level, bool to_stdout, base::OutputSet* outputs,
                         CompressionPool* pool)
    : outputs_(outputs), pool_(pool) {
  if (to_stdout) {
    base::claim_standard_output("the reads");
    writer_ = std::make_unique<BufferedSink>(1, true);
    return;
  }
  path_ = path;
  if (outputs_) {
    try {
      fd_ = outputs_->open(path);
    } catch (const base::Error& e) {
      throw base::Error(e).context("Failed to create file: " + path);
    }
  } else {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw base::Error(std::strerror(errno)).context("Failed to create file: " + path);
  }
  if (ends_with_gz(path)) {
    // The gzip sink waits for the first data, so a file that gets none needs no compression
    // threads. The file itself is already created.
    level_ = std::clamp(level, 1, 9);
    gzip_pending_ = true;
  } else {
    writer_ = std::make_unique<BufferedSink>(fd_, false);
  }
}

FastqWriter::~FastqWriter() {
  try {
    finish();
  } catch (...) {
    // a failure at close is reported by an explicit finish; here the run is failing already
  }
}

void FastqWriter::write_string(std::string_view data) {
  if (data.empty()) return;
  if (!writer_) {
    // Reached when data comes after finish, which leaves neither a sink nor a pending gzip output.
    if (!gzip_pending_) throw base::Error("FastqWriter sans sortie");
    if (!pool_) {
      own_pool_ = std::make_unique<CompressionPool>(kGzipThreads);
      pool_ = own_pool_.get();
    }
    writer_ = std::make_unique<ParallelGzipSink>(fd_, level_, *pool_);
    gzip_pending_ = false;
  }
  writer_->write(data);
}

void FastqWriter::flush() {
  if (writer_) writer_->flush();
}

void FastqWriter::finish() {
  // True after an earlier finish, so the destructor can call it again without closing twice.
  if (fd_ < 0) {
    if (writer_) writer_->flush();
    writer_.reset();
    return;
  }
  // A gzip output that received nothing is still a valid (empty) gzip stream.
  if (gzip_pending_) {
    gzip_pending_ = false;
    writer_ = std::make_unique<BufferedSink>(fd_, false);
    // These bytes are already gzip, so they go through the plain sink.
    writer_->write(base::empty_gzip());
  }
  std::unique_ptr<ByteSink> sink = std::move(writer_);
  int fd = fd_;
  // Given up before the flush can throw, so a later finish does not touch this descriptor again.
  fd_ = -1;
  try {
    if (sink) sink->flush();
  } catch (...) {
    sink.reset();
    if (outputs_) {
      try {
        outputs_->close(fd);
      } catch (...) {
        // the write failure is the one reported
      }
    } else {
      ::close(fd);
    }
    throw;
  }
  // The sink's destructor flushes too, so it has to go while the descriptor is still open.
  sink.reset();
  if (outputs_) {
    outputs_->close(fd);
  } else if (::close(fd) != 0) {
    throw base::Error(std::strerror(errno)).context("Failed to close file: " + path_);
  }
}

SplitWriter::SplitWriter(std::string base_path, std::int32_t level, std::uint32_t digits, std::uint64_t reads_per_file,
                         base::OutputSet* outputs, CompressionPool* pool)
    : outputs_(outputs),
      pool_(pool),
      base_path_(std::move(base_path)),
      digits_(std::min<std::uint32_t>(digits, 65535)),
      reads_per_file_(std::max<std::uint64_t>(reads_per_file, 1)),
      level_(level) {
  buffer_.reserve(kSplitBuffer);
}

// With 4 digits, number 7 of "out/a.fq" is "out/0007.a.fq", of "./a.fq" "0007.a.fq" and of "/a.fq"
// "/0007.a.fq". A number longer than the width is kept whole.
std::string SplitWriter::file_name(std::uint32_t number) const {
  std::string num = std::to_string(number);
  if (num.size() < digits_) num.insert(0, digits_ - num.size(), '0');
  std::size_t slash = base_path_.rfind('/');
  std::string name = slash == std::string::npos ? base_path_ : base_path_.substr(slash + 1);
  std::string parent = slash == std::string::npos ? std::string() : base_path_.substr(0, slash);
  if (slash == 0) parent = "/";
  if (parent.empty() || parent == ".") return num + "." + name;
  if (parent == "/") return "/" + num + "." + name;
  return parent + "/" + num + "." + name;
}

void SplitWriter::ensure_writer() {
  if (current_) return;
  ++file_count_;
  current_ = std::make_unique<FastqWriter>(file_name(file_count_), level_, false, outputs_, pool_);
}

// Needs an open current_. The buffer must be handed over before finish, or its reads would land in
// the next file.
void SplitWriter::close_current() {
  if (!buffer_.empty()) {
    current_->write_string(buffer_);
    buffer_.clear();
  }
  current_->finish();
  current_.reset();
  reads_in_file_ = 0;
}

void SplitWriter::write_string(std::string_view data) {
  // Runs before the data is looked at, so even an empty write creates a file.
  ensure_writer();
  std::uint64_t records = count_newlines(data) / 4;
  // reads_in_file_ stays below the limit between calls, so the subtraction cannot wrap. With a
  // limit of 1000 and 990 written, 10 records fit and close the file; 25 take the loop below, 10
  // here and 15 in the next file.
  if (records <= reads_per_file_ - reads_in_file_) {
    buffer_.append(data);
    reads_in_file_ += records;
    if (buffer_.size() >= kSplitBuffer) {
      current_->write_string(buffer_);
      buffer_.clear();
    }
    if (reads_in_file_ >= reads_per_file_) close_current();
    return;
  }
  std::size_t pos = 0;
  while (pos < data.size()) {
    // Find the end of the next whole record (four line feeds).
    std::size_t end = pos;
    int lines = 0;
    while (lines < 4) {
      std::size_t nl = data.find('\n', end);
      if (nl == std::string_view::npos) break;
      end = nl + 1;
      ++lines;
    }
    if (lines < 4) break;
    // The record before may have closed the file. Opening only when another record follows avoids
    // an empty last file.
    ensure_writer();
    buffer_.append(data.substr(pos, end - pos));
    pos = end;
    if (++reads_in_file_ >= reads_per_file_) close_current();
  }
  // Text after the last whole record goes along uncounted.
  if (pos < data.size()) {
    ensure_writer();
    buffer_.append(data.substr(pos));
  }
  if (current_ && buffer_.size() >= kSplitBuffer) {
    current_->write_string(buffer_);
    buffer_.clear();
  }
}

void SplitWriter::flush() {
  if (!current_) return;
  if (!buffer_.empty()) {
    current_->write_string(buffer_);
    buffer_.clear();
  }
  current_->flush();
}

// If nothing was written there is no current_, and no file is created.
void SplitWriter::finish() {
  flush();
  if (current_) current_->finish();
  current_.reset();
}

void OutputWriter::write_string(std::string_view data) {
  if (single_) {
    single_->write_string(data);
  } else {
    split_->write_string(data);
  }
}

void OutputWriter::flush() {
  if (single_) {
    single_->flush();
  } else {
    split_->flush();
  }
}

void OutputWriter::finish() {
  if (single_) {
    single_->finish();
  } else {
    split_->finish();
  }
}

std::uint64_t count_newlines(std::string_view data) {
  return static_cast<std::uint64_t>(std::count(data.begin(), data.end(), '\n'));
}

}  // namespace orvan::readscrub
