#include "orvan/base/stream.hpp"

#include <bzlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "test_util.hpp"

namespace base = orvan::base;
using base::testing::TempDir;
using base::testing::write_bytes;

namespace {

std::string sample_text(std::size_t n) {
  std::mt19937 rng(42);
  std::string s;
  s.reserve(n);
  const char* letters = "ACGT\n";
  for (std::size_t i = 0; i < n; ++i) s.push_back(letters[rng() % 5]);
  return s;
}

std::string gzip_zlib(const std::string& data) {
  std::string out;
  base::gzip_member(data, 6, out);
  return out;
}

std::string bzip2(const std::string& data) {
  std::string out(data.size() + data.size() / 100 + 600, '\0');
  unsigned len = static_cast<unsigned>(out.size());
  BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(data.data()), static_cast<unsigned>(data.size()), 9, 0,
                           0);
  out.resize(len);
  return out;
}

std::string xz(const std::string& data) {
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  std::size_t pos = 0;
  lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                          reinterpret_cast<uint8_t*>(out.data()), &pos, out.size());
  out.resize(pos);
  return out;
}

std::string zstd(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
  return out;
}

std::string read_back(const std::filesystem::path& p) {
  auto in = base::open_input(p);
  return base::read_all(*in);
}

}  // namespace

TEST(Stream, DetectsAndUndoesEveryCompression) {
  TempDir dir;
  const std::string text = sample_text(300000);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"plain", text},
      {"gzip", gzip_zlib(text)},
      {"bzip2", bzip2(text)},
      {"xz", xz(text)},
      {"zstd", zstd(text)},
      // Concatenated streams of every kind read as one.
      {"gzip members", gzip_zlib(text.substr(0, 1000)) + gzip_zlib(text.substr(1000))},
      {"bzip2 streams", bzip2(text.substr(0, 1000)) + bzip2(text.substr(1000))},
      {"xz streams", xz(text.substr(0, 1000)) + xz(text.substr(1000))},
      {"zstd frames", zstd(text.substr(0, 1000)) + zstd(text.substr(1000))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / "f", c.bytes);
    std::string got = read_back(dir / "f");
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
  }
}

TEST(Stream, FileCompressionNamesWhatAFileHolds) {
  TempDir dir;
  const std::string text = sample_text(1000);
  const std::pair<std::string, std::string> cases[] = {
      {"none", text}, {"gzip", gzip_zlib(text)}, {"bzip2", bzip2(text)}, {"xz", xz(text)}, {"zstd", zstd(text)},
      {"none", ""},   {"none", "\x1f"},
  };
  for (const auto& [name, bytes] : cases) {
    write_bytes(dir / "f", bytes);
    EXPECT_EQ(base::compression_name(base::file_compression(dir / "f")), name) << bytes.size();
  }
  // A folder, a missing file: nothing to name, and nothing thrown (their readers report them).
  EXPECT_EQ(base::file_compression(dir.path()), base::Compression::none);
  EXPECT_EQ(base::file_compression(dir / "absent"), base::Compression::none);
}

TEST(Stream, EmptyAndTinyFilesAreFine) {
  TempDir dir;
  write_bytes(dir / "empty", "");
  EXPECT_EQ(read_back(dir / "empty"), "");
  write_bytes(dir / "one", ">");
  EXPECT_EQ(read_back(dir / "one"), ">");
  write_bytes(dir / "gz-empty", gzip_zlib(""));
  EXPECT_EQ(read_back(dir / "gz-empty"), "");
}

TEST(Stream, CorruptOrTruncatedCompressedInputIsAnError) {
  TempDir dir;
  const std::string text = sample_text(100000);
  std::string gz = gzip_zlib(text);
  std::string bad = gz;
  bad[bad.size() / 2] ^= 0x55;
  struct Case {
    const char* name;
    std::string bytes;
    const char* expect;
  } cases[] = {
      {"gzip truncated", gz.substr(0, gz.size() / 2), "truncated gzip"},
      {"gzip truncated trailer", gz.substr(0, gz.size() - 4), "truncated gzip"},
      {"gzip corrupt", bad, "gzip"},
      {"gzip trailing garbage", gz + "garbage", "trailing data"},
      {"gzip garbage after zero padding", gz + std::string(1000, '\0') + "x", "trailing data"},
      {"gzip member after zero padding", gz + std::string(1000, '\0') + gzip_zlib("more\n"), "trailing data"},
      {"bzip2 truncated", bzip2(text).substr(0, 500), "bzip2"},
      {"xz truncated", xz(text).substr(0, 500), "xz"},
      {"zstd truncated", zstd(text).substr(0, 500), "zstd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir / "f", c.bytes);
    try {
      read_back(dir / "f");
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
}

TEST(Stream, GzipZeroPaddingAfterLastMemberIsIgnored) {
  TempDir dir;
  write_bytes(dir / "f", gzip_zlib("hello\n") + std::string(512, '\0'));
  EXPECT_EQ(read_back(dir / "f"), "hello\n");
  // Several members, the empty one BGZF ends with among them, padded past a read buffer's size;
  // through gzip_decoding too, and a message that names the file when something else follows.
  const std::string text = sample_text(300000);
  const std::string members = gzip_zlib(text.substr(0, 100000)) + gzip_zlib(text.substr(100000)) + gzip_zlib("");
  write_bytes(dir / "g", members + std::string(300000, '\0'));
  EXPECT_EQ(read_back(dir / "g"), text);
  EXPECT_EQ(base::read_all(*base::gzip_decoding(base::open_raw(dir / "g"), "g")), text);
  write_bytes(dir / "h", members + std::string(300000, '\0') + "\n");
  try {
    read_back(dir / "h");
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), (dir / "h").string() + ": trailing data after gzip member is not gzip");
  }
}

TEST(Stream, MissingFileNamesThePath) {
  try {
    base::open_input("/nonexistent/reads.fq");
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/reads.fq"), std::string::npos);
  }
}

TEST(Stream, OutputPlainAndGzipRoundTripAtomically) {
  TempDir dir;
  const std::string text = sample_text(3 << 20);  // several gzip blocks
  for (auto c : {base::Compression::none, base::Compression::gzip}) {
    SCOPED_TRACE(std::string(base::compression_name(c)));
    auto path = dir / (std::string("out-") + std::string(base::compression_name(c)));
    {
      auto out = base::open_output(path, {.compression = c});
      out->write(text.substr(0, 12345));
      out->write(text.substr(12345));
      EXPECT_FALSE(std::filesystem::exists(path)) << "target visible before finish";
      out->finish();
    }
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    EXPECT_TRUE(read_back(path) == text);
  }
}

TEST(Stream, UnfinishedOutputLeavesNothingBehind) {
  TempDir dir;
  write_bytes(dir / "keep", "previous");
  {
    auto out = base::open_output(dir / "keep", {.compression = base::Compression::gzip});
    out->write("partial");
  }
  EXPECT_EQ(read_back(dir / "keep"), "previous");
  EXPECT_FALSE(std::filesystem::exists(dir / "keep.tmp"));
}

TEST(Stream, EmptyGzipOutputIsAValidGzipFile) {
  TempDir dir;
  auto out = base::open_output(dir / "e.gz", {.compression = base::Compression::gzip});
  out->finish();
  auto raw = base::open_raw(dir / "e.gz");
  std::string bytes = base::read_all(*raw);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(base::detect_compression(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
            base::Compression::gzip);
  EXPECT_EQ(read_back(dir / "e.gz"), "");
}

namespace {

// Gives its bytes `step` at a time, then fails once they are given, if told to.
class FailingAfter final : public base::InputStream {
 public:
  FailingAfter(std::string data, std::size_t step, bool fail) : data_(std::move(data)), step_(step), fail_(fail) {}
  std::size_t read(char* buffer, std::size_t n) override {
    if (pos_ == data_.size()) {
      if (fail_) throw base::Error("source failed after " + std::to_string(pos_) + " bytes");
      return 0;
    }
    const std::size_t k = std::min({n, step_, data_.size() - pos_});
    std::memcpy(buffer, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  std::uint64_t raw_bytes_read() const override { return pos_; }

 private:
  std::string data_;
  std::size_t step_, pos_ = 0;
  bool fail_;
};

// Reads the whole stream in pieces of varying sizes; the error, if any, is returned after the
// bytes served before it.
std::pair<std::string, std::string> read_in_pieces(base::InputStream& in) {
  std::string got, error;
  std::vector<char> buf(5000);
  std::size_t piece = 1;
  try {
    for (;;) {
      const std::size_t k = in.read(buf.data(), piece);
      if (k == 0) break;
      got.append(buf.data(), k);
      piece = piece * 7 % 4999 + 1;
    }
  } catch (const base::Error& e) {
    error = e.what();
  }
  return {got, error};
}

}  // namespace

// Reading ahead on a thread gives the bytes and the failure the stream gives read directly,
// whatever the block size against the pieces asked, for whole, multi-member, cut and damaged
// gzip and plain files.
TEST(Stream, ReadAheadGivesTheSameBytesAndErrorsAsTheStream) {
  TempDir dir;
  const std::string text = sample_text(100000);
  const std::string gz = gzip_zlib(text);
  std::string bad = gz;
  bad[bad.size() / 2] ^= 0x55;
  std::string members;
  base::gzip_member(std::string_view(text).substr(0, 70000), 6, members);
  base::gzip_member(std::string_view(text).substr(70000), 6, members);
  ASSERT_GT(members.size(), 20u);
  struct Case {
    const char* name;
    std::string bytes;
    const char* expect;  // part of the error, empty when the file reads whole
  } cases[] = {
      {"plain", text, ""},
      {"empty", "", ""},
      {"gzip", gz, ""},
      {"gzip members", members, ""},
      {"gzip truncated", gz.substr(0, gz.size() / 2), "truncated gzip"},
      {"gzip members cut in the second", members.substr(0, members.size() - 20), "truncated gzip"},
      {"gzip corrupt", bad, "gzip"},
      {"zstd", zstd(text), ""},
  };
  for (const auto& c : cases) {
    write_bytes(dir / "f", c.bytes);
    const auto direct = read_in_pieces(*base::open_input(dir / "f"));
    EXPECT_EQ(direct.first.empty() && direct.second.empty(), c.bytes.empty());
    for (const std::size_t block : {std::size_t{61}, std::size_t{4093}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
      const auto ahead = read_in_pieces(*base::read_ahead(base::open_input(dir / "f"), block, 2));
      EXPECT_EQ(ahead.second, direct.second);
      if (*c.expect == 0) {
        EXPECT_TRUE(ahead.first == text || (c.bytes.empty() && ahead.first.empty()));
      } else {
        EXPECT_NE(ahead.second.find(c.expect), std::string::npos) << ahead.second;
        // What was served before the failure is the start of what the stream gives directly.
        const std::size_t common = std::min(ahead.first.size(), direct.first.size());
        EXPECT_EQ(ahead.first.compare(0, common, direct.first, 0, common), 0);
      }
    }
  }
  // Every byte a failing source gave is served before its failure, which is served once the
  // bytes run out; a source that ends gives the end.
  for (const bool fail : {true, false}) {
    SCOPED_TRACE(fail);
    const auto got = read_in_pieces(*base::read_ahead(std::make_unique<FailingAfter>(text, 333, fail), 1000, 3));
    EXPECT_TRUE(got.first == text);
    EXPECT_EQ(got.second, fail ? "source failed after 100000 bytes" : "");
  }
}

// A stream dropped before its end stops its thread (the test would hang otherwise).
TEST(Stream, ReadAheadDroppedEarlyStops) {
  const std::string text = sample_text(100000);
  for (const std::size_t taken : {std::size_t{0}, std::size_t{10}, std::size_t{5000}}) {
    auto in = base::read_ahead(std::make_unique<FailingAfter>(text, 100, false), 64, 2);
    std::string buf(taken, '\0');
    std::size_t got = 0;
    while (got < taken) got += in->read(buf.data() + got, taken - got);
    EXPECT_EQ(buf, text.substr(0, taken));
  }
}

namespace {

// A Unix socket bound at a path for as long as the object lives.
class BoundSocket {
 public:
  explicit BoundSocket(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

// How long a FIFO's other side is waited for: generous for a loaded machine, and still bounded so
// that a side that never comes does not hold the test.
constexpr auto kFifoWait = std::chrono::seconds(120);

// A FIFO opened for writing once its reader has opened it (-1 if none came).
int open_fifo_writer(const std::filesystem::path& fifo) {
  int fd = -1;
  const auto end = std::chrono::steady_clock::now() + kFifoWait;
  while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  if (fd >= 0) ::fcntl(fd, F_SETFL, 0);
  return fd;
}

// Writes `bytes` into a FIFO once its reader has opened it, and closes it.
std::thread feed_fifo(const std::filesystem::path& fifo, std::string bytes) {
  return std::thread([fifo, bytes = std::move(bytes)] {
    const int fd = open_fifo_writer(fifo);
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  });
}

// Writes the first byte of `bytes` into a FIFO once its reader has opened it, waits until the
// reader has taken it (so that its first read gives that byte alone), then writes the rest.
std::thread feed_fifo_first_byte_alone(const std::filesystem::path& fifo, std::string bytes) {
  return std::thread([fifo, bytes = std::move(bytes)] {
    const int fd = open_fifo_writer(fifo);
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, bytes.data(), 1), 1);
    int left = 1;
    const auto end = std::chrono::steady_clock::now() + kFifoWait;
    while (left > 0 && std::chrono::steady_clock::now() < end) {
      if (::ioctl(fd, FIONREAD, &left) != 0) break;
      if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(left, 0) << "the reader did not take the first byte";
    EXPECT_EQ(::write(fd, bytes.data() + 1, bytes.size() - 1), static_cast<ssize_t>(bytes.size() - 1));
    ::close(fd);
  });
}

}  // namespace

// A stream's first bytes, which tell its compression, are taken whole however its writer hands
// them out: a FIFO whose first read gives one byte alone is still undone.
TEST(Stream, CompressionOfAFifoFedOneByteThenTheRest) {
  TempDir dir;
  const auto fifo = dir / "reads.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = sample_text(20000);
  const std::pair<const char*, std::string> cases[] = {
      {"plain", text}, {"gzip", gzip_zlib(text)}, {"bzip2", bzip2(text)}, {"xz", xz(text)}, {"zstd", zstd(text)},
  };
  ::alarm(60);
  for (const auto& [name, bytes] : cases) {
    std::thread writer = feed_fifo_first_byte_alone(fifo, bytes);
    const std::string got = read_back(fifo);
    writer.join();
    EXPECT_EQ(got.size(), text.size()) << name;
    EXPECT_TRUE(got == text) << name;
  }
  ::alarm(0);
}

// A device (it may never end) and a socket are refused by name before a byte is read; a FIFO is
// read once, to its end, unless it is to be read more than once. A refused input read anyway
// would hang here: the alarm ends the test program instead.
TEST(Stream, SpecialInputsAreRefusedOrReadOnce) {
  TempDir dir;
  const auto fifo = dir / "reads.fifo", sock = dir / "reads.sock", link = dir / "zero.link", own = dir / "zero.dev";
  write_bytes(dir / "reads.fa", ">r\nACGT\n");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", link);
  const BoundSocket socket(sock);
  // A private device like /dev/zero needs the right to make one (root, as in CI).
  const bool own_device = ::mknod(own.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0;
  using K = base::SpecialFile;
  struct Case {
    std::filesystem::path path;
    K kind;
    std::string reason;  // why it is refused, read once; empty when accepted
  } cases[] = {
      {dir / "reads.fa", K::none, ""},
      {dir.path(), K::none, ""},
      {dir / "missing.fa", K::none, ""},
      {"-", K::none, ""},
      {fifo, K::fifo, ""},
      {"/dev/zero", K::character_device, "a character device, not a file (a device may never end)"},
      {link, K::character_device, "a character device, not a file (a device may never end)"},
      {own, K::character_device, "a character device, not a file (a device may never end)"},
      {sock, K::socket, "a socket, not a file"},
  };
  ::alarm(60);
  for (const auto& c : cases) {
    if (c.path == own && !own_device) continue;
    if (c.path == sock && !socket.bound()) continue;
    EXPECT_EQ(base::special_file(c.path), c.kind) << c.path;
    EXPECT_EQ(base::refused_input_reason(c.kind, base::InputReads::once), c.reason) << c.path;
    if (c.reason.empty()) {
      EXPECT_NO_THROW(base::check_input(c.path)) << c.path;
      continue;
    }
    const std::string message = "cannot read " + c.path.string() + ": it is " + c.reason;
    for (const auto& open :
         {std::function([&] { base::check_input(c.path, base::InputReads::repeatedly); }),
          std::function([&] { base::open_input(c.path); }), std::function([&] { base::open_raw(c.path); }),
          std::function([&] { base::FastxReader::open(c.path); }),
          std::function([&] { ::close(base::open_input_descriptor(c.path)); })}) {
      try {
        open();
        ADD_FAILURE() << c.path << " was opened";
      } catch (const base::InputError& e) {
        EXPECT_EQ(std::string(e.what()), message);
        EXPECT_EQ(e.special, c.kind);
        EXPECT_EQ(e.reason, c.reason);
      }
    }
  }
  // A program that words its own messages has the system's reason for a failed opening.
  try {
    base::open_input_descriptor(dir / "missing.fa");
    ADD_FAILURE() << "a missing file was opened";
  } catch (const base::InputError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open " + (dir / "missing.fa").string() + ": No such file or directory");
    EXPECT_EQ(e.special, K::none);
    EXPECT_EQ(e.error_number, ENOENT);
  }
  // A FIFO read once gives all its bytes, compressed ones undone; read twice it is refused unopened.
  const std::string text = sample_text(200000);
  for (const std::string& bytes : {text, gzip_zlib(text)}) {
    std::thread writer = feed_fifo(fifo, bytes);
    EXPECT_EQ(read_back(fifo), text);
    writer.join();
  }
  try {
    base::check_input(fifo, base::InputReads::repeatedly);
    ADD_FAILURE() << "a FIFO to be read twice was accepted";
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read " + fifo.string() +
                                         ": it is a FIFO, whose bytes can be read only once, and this input is read "
                                         "more than once: give a regular file");
  }
  ::alarm(0);
  // The kind of an open descriptor.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC), file = ::open((dir / "reads.fa").c_str(), O_RDONLY);
  EXPECT_EQ(base::special_file(ends[0]), K::fifo);
  EXPECT_EQ(base::special_file(null), K::character_device);
  EXPECT_EQ(base::special_file(file), K::none);
  for (int fd : {ends[0], ends[1], null, file}) ::close(fd);
  EXPECT_EQ(base::special_file_name_fr(K::character_device), "un périphérique caractère");
  EXPECT_EQ(base::special_file_name(K::block_device), "a block device");
  EXPECT_TRUE(base::refused_input(K::block_device, base::InputReads::once));
}

// Bytes taken from a stream to look at them are served again before the rest, compressed ones
// undone as those of the whole stream.
TEST(Stream, PrefixedInputServesTheHeadThenTheRest) {
  const std::string text = sample_text(100000), packed = gzip_zlib(text);
  auto rest = base::memory_input(packed.substr(10));
  auto joined = base::decompressing(base::prefixed_input(packed.substr(0, 10), std::move(rest)), "joined");
  EXPECT_EQ(base::read_all(*joined), text);
  auto plain = base::prefixed_input("", base::memory_input("ACGT"));
  EXPECT_EQ(base::read_all(*plain), "ACGT");
}
