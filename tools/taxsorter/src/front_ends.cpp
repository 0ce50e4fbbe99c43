/*
 * Serves lookups in a hash table file in three ways: through a mapping of the file held under a
 * shared lock, through a fixed-size block cache filled by positional reads, and through up to four
 * such caches side by side. Each way decodes the same 32-byte header and refuses bad widths or a
 * short file before a lookup can run. In the cached ways a lookup probes cell by cell, and a cell
 * whose block is absent is read from the file into its slot. The parallel set picks a cache by
 * hashing the minimizer, and its readers add to one shared set of I/O metrics.
 */
#include "orvan/taxsorter/front_ends.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace orvan::taxsorter {
namespace {

HashError io_error(const std::string& text) { return HashError(HashError::Kind::Io, text); }
HashError errno_error(int e) { return io_error(std::system_category().message(e)); }

// Tests for overflow before adding, since the unsigned sum would wrap: UINT64_MAX - 1 plus 5 gives
// UINT64_MAX, not 3.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

struct Header {
  std::uint64_t capacity, size, key_bits, value_bits;
};

Header decode_header(const unsigned char* b) {
  return {read_le64(b), read_le64(b + 8), read_le64(b + 16), read_le64(b + 24)};
}

// The file must hold every cell its header declares; bytes past the last cell are not the table's.
void check_table_length(std::uint64_t have, std::uint64_t need) {
  if (have < need) throw invalid("truncated hash table");
}

// The stricter rule of the guarded and bounded loaders.
void check_widths(const Header& h) {
  // The range tests come first, so the sum of the widths cannot wrap. Widths 17 and 15 pass, 16
  // and 15 do not; a completely full table (size equal to capacity) passes.
  if (h.capacity == 0 || h.size > h.capacity || h.key_bits < 1 || h.key_bits > 31 || h.value_bits < 1 ||
      h.value_bits > 31 || h.key_bits + h.value_bits != 32)
    throw invalid("invalid capacity, occupancy or key/value bit widths");
}

// Owns the descriptor from construction on. A read may return fewer bytes than asked;
// read_exact_at loops until it has them.
class PlainFile final : public ReadAt {
 public:
  explicit PlainFile(int fd) : fd_(fd) {}
  ~PlainFile() override { ::close(fd_); }
  std::size_t read_at(unsigned char* buffer, std::size_t n, std::uint64_t offset) override {
    const ssize_t r = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
    if (r < 0) {
      // Interruption keeps its own exception type because read_exact_at catches std::system_error
      // and retries on EINTR; other failures become an Io HashError.
      if (errno == EINTR) throw std::system_error(EINTR, std::generic_category());
      throw errno_error(errno);
    }
    return static_cast<std::size_t>(r);
  }

 private:
  int fd_;
};

// A plain file whose reads of the cells are counted in the parallel set's shared metrics.
class Observed final : public ReadAt {
 public:
  Observed(int fd, std::shared_ptr<IoMetrics> metrics) : file_(fd), metrics_(std::move(metrics)) {}
  std::size_t read_at(unsigned char* buffer, std::size_t n, std::uint64_t offset) override {
    // Header reads bypass the metrics, so loading a table leaves them at zero.
    if (offset < CompactHashTable::kHeaderBytes) return file_.read_at(buffer, n, offset);
    IoMetrics& m = *metrics_;
    const std::uint64_t now_active = m.active.fetch_add(1) + 1;
    std::uint64_t peak = m.peak.load();
    // A failed exchange reloads peak, so the loop ends when this count is stored or another thread
    // has stored one at least as high.
    while (now_active > peak && !m.peak.compare_exchange_weak(peak, now_active)) {
    }
    m.calls.fetch_add(1);
    const auto t0 = std::chrono::steady_clock::now();
    try {
      const std::size_t got = file_.read_at(buffer, n, offset);
      account(t0);
      return got;
    } catch (...) {
      // The failure path must account too, or active would never come back down. An interrupted
      // read counts as a call and an error, and its retry as another call.
      account(t0);
      m.errors.fetch_add(1);
      throw;
    }
  }

 private:
  PlainFile file_;
  std::shared_ptr<IoMetrics> metrics_;
  // Adds up the time of overlapping reads, so the total can exceed the time that passed.
  void account(std::chrono::steady_clock::time_point t0) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    std::uint64_t cur = metrics_->nanoseconds.load();
    while (!metrics_->nanoseconds.compare_exchange_weak(cur, saturating_add(cur, static_cast<std::uint64_t>(ns)))) {
    }
    metrics_->active.fetch_sub(1);
  }
};

int open_for_read(const std::string& path) {
  try {
    return open_database_file(path);
  } catch (const std::system_error& e) {
    throw io_error(e.code().message());
  }
}

std::uint64_t file_length(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved before close, which may change errno. The descriptor is closed here because no
    // PlainFile owns it yet.
    const int e = errno;
    ::close(fd);
    throw errno_error(e);
  }
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

// ---- guarded map ----

ReadGuard::ReadGuard(const std::string& path) {
  fd_ = open_database_file(path);
  // Writers that honour the lock take it exclusively; one held now makes the guard fail.
  if (::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
    // A constructor that throws gets no destructor call, so the descriptor is closed by hand.
    const int e = errno;
    ::close(fd_);
    fd_ = -1;
    throw std::system_error(e, std::system_category());
  }
}

ReadGuard::~ReadGuard() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<CheckedMmap> CheckedMmap::load(const std::string& path) {
  // Optional so that the guard can be built inside the try yet outlive it; it then moves into the
  // result, keeping the lock as long as the table.
  std::optional<ReadGuard> guard;
  MappedFile map;
  try {
    guard.emplace(path);
    map = MappedFile::map_fd(guard->fd(), path, MappedFile::Use::lookups);
  } catch (const std::system_error& e) {
    throw io_error(e.code().message());
  }
  const auto b = map.bytes();
  if (b.size() < CompactHashTable::kHeaderBytes) throw invalid("hash header shorter than 32 bytes");
  const Header h = decode_header(b.data());
  check_widths(h);
  // The largest capacity let through makes need UINT64_MAX - 3; one more would wrap it to 0 and
  // pass the length check.
  if (h.capacity > 0x3ffffffffffffff7ULL) throw invalid("hash table size overflow");
  const std::uint64_t need = 4 * h.capacity + 32;
  if (need > static_cast<std::uint64_t>(INT64_MAX)) throw invalid("hash table exceeds maximum safe address offset");
  check_table_length(b.size(), need);
  CompactHashTable table = CompactHashTable::from_mmap(std::move(map));
  return std::unique_ptr<CheckedMmap>(new CheckedMmap(std::move(*guard), std::move(table)));
}

// ---- positional reads ----

void read_exact_at(ReadAt& reader, unsigned char* buffer, std::size_t n, std::uint64_t offset) {
  while (n > 0) {
    std::size_t got;
    try {
      got = reader.read_at(buffer, n, offset);
    } catch (const std::system_error& e) {
      // Nothing has advanced yet, so the same range is asked for again.
      if (e.code().value() == EINTR) continue;
      throw io_error(e.code().message());
    }
    if (got == 0) throw io_error("hash table read incomplete");
    // Must precede the subtraction below, which would wrap n and run past the buffer.
    if (got > n) throw io_error("reader returned an invalid length");
    if (offset > UINT64_MAX - got) throw io_error("offset overflow");
    offset += got;
    buffer += got;
    n -= got;
  }
}

// ---- bounded block cache ----

std::unique_ptr<BoundedHash> BoundedHash::load(const std::string& path, std::uint64_t budget, std::uint64_t block) {
  const int fd = open_for_read(path);
  const std::uint64_t length = file_length(fd);
  return over(std::make_unique<PlainFile>(fd), length, budget, block);
}

std::unique_ptr<BoundedHash> BoundedHash::over(std::unique_ptr<ReadAt> reader, std::uint64_t length,
                                               std::uint64_t budget, std::uint64_t block) {
  if (block < 4 || block % 4 != 0) throw invalid("cache block size must be a positive multiple of four");
  if (block > UINT64_MAX - 16) throw invalid("cache size overflow");
  // Avoids unsigned wrap for a budget under 80. With budget 1000 and block 48, 920 bytes remain,
  // giving 14 slots of 64 and 976 accounted bytes.
  const std::uint64_t available = budget < 80 ? 0 : budget - 80;
  if (available < block + 16) throw invalid("cache budget cannot hold one block and metadata");
  const std::uint64_t slots = available / (block + 16);
  unsigned char head[32];
  read_exact_at(*reader, head, sizeof head, 0);
  const Header h = decode_header(head);
  check_widths(h);
  // Keeps 4 * capacity from wrapping; the next test does the same for adding the 32 header bytes.
  if (h.capacity > (std::uint64_t(1) << 62) - 1) throw invalid("table size overflow");
  if (4 * h.capacity >= UINT64_MAX - 32) throw invalid("file size overflow");
  check_table_length(length, 4 * h.capacity + 32);
  std::uint64_t buffer_bytes;
  if (__builtin_mul_overflow(slots, block, &buffer_bytes) || buffer_bytes > SIZE_MAX)
    throw invalid("cache allocation overflow");
  auto t = std::unique_ptr<BoundedHash>(new BoundedHash());
  try {
    t->buffer_.resize(static_cast<std::size_t>(buffer_bytes));
  } catch (const std::exception&) {
    throw invalid("cache buffer allocation failed");
  }
  try {
    // Tag 0 marks an empty slot, which is why lookup stores the block number plus one.
    t->tags_.assign(static_cast<std::size_t>(slots), 0);
  } catch (const std::exception&) {
    throw invalid("cache metadata allocation failed");
  }
  t->reader_ = std::move(reader);
  t->capacity_ = h.capacity;
  t->table_bytes_ = 4 * h.capacity;
  t->block_ = block;
  t->value_bits_ = h.value_bits;
  t->slots_ = slots;
  t->accounted_ = slots * (block + 16) + 80;
  return t;
}

std::uint32_t BoundedHash::lookup(std::uint64_t minimizer) const {
  // Held across file reads too, so lookups in one cache run one at a time.
  std::lock_guard lock(mutex_);
  return probe_cells(minimizer, capacity_, value_bits_, [this](std::uint64_t i) {
    // With 64-byte blocks and 4 slots, cell 100 is at byte 400: block 6, offset 16, slot 2. Block
    // 10 shares that slot and evicts it. Blocks are multiples of four, so no cell straddles two.
    const std::uint64_t p = 4 * i;
    const std::uint64_t b = p / block_;
    const std::uint64_t w = p % block_;
    const std::uint64_t s = b % slots_;
    unsigned char* slot = buffer_.data() + s * block_;
    if (tags_[s] == b + 1) {
      counts_.hits = saturating_add(counts_.hits, 1);
    } else {
      // Cleared before the read: if it throws, the half-overwritten slot must not pass for its old
      // block.
      tags_[s] = 0;
      // The last block may be short: a 400-byte table in 64-byte blocks ends with 16 bytes.
      const std::uint64_t len = std::min(block_, table_bytes_ - b * block_);
      read_exact_at(*reader_, slot, static_cast<std::size_t>(len), 32 + b * block_);
      tags_[s] = b + 1;
      counts_.misses = saturating_add(counts_.misses, 1);
      counts_.bytes_read = saturating_add(counts_.bytes_read, len);
    }
    return read_le32(slot + w);
  });
}

BoundedHash::Counts BoundedHash::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::optional<std::string> BoundedHash::experiment_stats() const {
  const Counts c = counts();
  return fmt::format("block_hits={} block_misses={} block_bytes_read={} block_accounted_bytes={} block_slots={}",
                     c.hits, c.misses, c.bytes_read, accounted_, slots_);
}

// ---- parallel readers ----

std::unique_ptr<ParallelHash> ParallelHash::load(const std::string& path, std::uint64_t budget, std::uint64_t block,
                                                 std::uint64_t readers) {
  if (readers < 1 || readers > 4) throw invalid("parallel cache needs between one and four readers");
  const std::uint64_t header = readers * 128 + 88;
  if (budget < header) throw invalid("parallel cache budget cannot hold its headers");
  const std::uint64_t per_reader = (budget - header) / readers;
  // A first check; BoundedHash::over also charges its metadata to per_reader, so a block that just
  // fits here is refused there.
  if (block < 1 || block > per_reader) throw invalid("parallel cache budget cannot hold a block per reader");
  auto p = std::unique_ptr<ParallelHash>(new ParallelHash());
  p->metrics_ = std::make_shared<IoMetrics>();
  p->header_bytes_ = header;
  for (std::uint64_t i = 0; i < readers; ++i) {
    // Every reader opens the file itself and has its own cache and mutex, so lookups sent to
    // different readers do not wait for each other.
    const int fd = open_for_read(path);
    const std::uint64_t length = file_length(fd);
    p->readers_.push_back(BoundedHash::over(std::make_unique<Observed>(fd, p->metrics_), length, per_reader, block));
  }
  return p;
}

std::uint32_t ParallelHash::lookup(std::uint64_t minimizer) const {
  // A given minimizer goes to the same reader every time, so its blocks are found in that cache
  // again; two caches may still hold the same block.
  return readers_[fmix64(minimizer) % readers_.size()]->lookup(minimizer);
}

std::string ParallelHash::stats() const {
  BoundedHash::Counts sum;
  std::uint64_t accounted = header_bytes_, slots = 0;
  for (const auto& r : readers_) {
    // Caches are locked one after another, so totals taken during lookups are not a single
    // snapshot.
    const auto c = r->counts();
    sum.hits = saturating_add(sum.hits, c.hits);
    sum.misses = saturating_add(sum.misses, c.misses);
    sum.bytes_read = saturating_add(sum.bytes_read, c.bytes_read);
    accounted += r->accounted_bytes();
    slots += r->slots();
  }
  const IoMetrics& m = *metrics_;
  return fmt::format(
      "block_hits={} block_misses={} block_bytes_read={} block_accounted_bytes={} block_slots={} io_readers={} "
      "io_active={} io_peak={} io_calls={} io_errors={} io_nanoseconds={}",
      sum.hits, sum.misses, sum.bytes_read, accounted, slots, readers_.size(), m.active.load(), m.peak.load(),
      m.calls.load(), m.errors.load(), m.nanoseconds.load());
}

}  // namespace orvan::taxsorter
