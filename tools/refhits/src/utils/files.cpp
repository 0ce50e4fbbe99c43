#include "orvan/refhits/files.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "orvan/base/output_set.hpp"
#include "orvan/base/quoted.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/refhits/db_switch.hpp"

namespace orvan::refhits {

namespace {
// A path as the messages show it: as given, unless it holds a control byte (a CR of a list saved
// on another system, say), which would act on the terminal instead of being seen: the path is then
// written with its controls escaped ("ref.fa\rcontam.fa").
std::string shown_path(const std::string& path) {
  if (std::none_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return path;
  base::EscapeStyle style = base::kMessageStyle;
  style.quotes = false;
  return base::escaped_text(path, style);
}
ExitError open_failure(const std::string& path, int e) {
  return ExitError(
      "\nFilename:\t" + shown_path(path) + "\nError: " + std::to_string(e) + " (" + std::strerror(e) + ")\n", e);
}
ExitError input_refusal(const std::string& path, const base::InputError& e) {
  if (e.error_number != 0) return open_failure(path, e.error_number);
  return ExitError("\nFilename:\t" + shown_path(path) + "\nError: it is " + e.reason + "\n", 1);
}
}  // namespace

FilePtr open_with_mode(const std::string& path, const std::string& mode) {
  if (mode != "rb" && mode != "wb" && mode != "wbx" && mode != "ab" && mode != "wb+")
    throw base::Error("sfopen: mode inconnu " + mode);
  const auto failed = [&](int e) { return open_failure(path, e); };
  if (mode == "rb") {
    // Inputs open through the shared opener: a device (which may never end) or a socket is
    // refused by name, unopened; a FIFO is read once.
    int fd;
    try {
      fd = base::open_input_descriptor(held_file(path));
    } catch (const base::InputError& e) {
      throw input_refusal(path, e);
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
      const int e = errno ? errno : 1;
      ::close(fd);
      throw failed(e);
    }
    return FilePtr(f);
  }
  // A name the program made up (from a prefix, beside another file) is its own: whatever is there
  // but a regular file or a folder (a link, a FIFO, a device) is removed and the file made anew,
  // never followed to the file a link leads to nor opened (a FIFO would block the run, a device
  // take what is written).
  struct stat st {};
  if ((mode == "wb" || mode == "wb+") && !base::follows_link_at(path) && ::lstat(path.c_str(), &st) == 0 &&
      !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && ::unlink(path.c_str()) != 0)
    throw failed(errno);
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), (mode + "e").c_str());
  if (!f) throw failed(errno ? errno : 1);
  return FilePtr(f);
}

void refuse_special_input(const std::string& path, base::InputReads reads) {
  try {
    base::check_input(path, reads);
  } catch (const base::InputError& e) {
    throw input_refusal(path, e);
  }
}

namespace {
// The shared output rules: a link is followed (the temporary sits beside the file it names), and
// a FIFO or a device is written into, never renamed over.
base::OutputNode output_node(const std::string& path) {
  try {
    return base::resolve_output(path);
  } catch (const base::Error&) {
    return {path, false};
  }
}
}  // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  const base::OutputNode node = output_node(path_);
  target_ = node.target.string();
  if (!node.through) {
    // What a run killed before its rename left at this name goes with this one.
    clear_ended_temporaries(target_, false);
    temp_ = target_ + ".tmp" + std::to_string(::getpid());
  }
  try {
    // The temporary's name can be known before the run: made anew ("x"), never a file or a link
    // left there.
    if (node.descriptor >= 0) {
      // A name of a descriptor (/dev/stdout) is written through it, in place.
      const int fd = base::open_through(node);
      std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
      if (!f) {
        const int e = errno ? errno : EBADF;
        if (fd >= 0) ::close(fd);
        throw open_failure(path_, e);
      }
      file_ = FilePtr(f);
    } else {
      file_ = temp_.empty() ? open_with_mode(target_, "wb") : open_with_mode(temp_, "wbx");
    }
  } catch (const ExitError& e) {
    // Named as the user gave it, not by the temporary; unless the temporary's name was taken.
    std::string message = e.what();
    if (const auto at = message.find(temp_); !temp_.empty() && at != std::string::npos && e.status() != EEXIST)
      message.replace(at, temp_.size(), path_);
    throw ExitError(message, e.status());
  }
}

ReplacingFile::~ReplacingFile() {
  if (file_) {
    file_.reset();
    if (!temp_.empty()) std::remove(temp_.c_str());
  }
}

void ReplacingFile::commit() {
  std::FILE* f = file_.release();
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  int err = errno;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || (!temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0)) {
    if (ok) err = errno;
    if (!temp_.empty()) std::remove(temp_.c_str());
    throw base::Error(path_ + ": write failed: " + std::strerror(err));
  }
}

void refuse_prefix_outputs_over_inputs(const std::vector<std::string>& inputs, const std::string& prefix,
                                       const std::vector<std::string>& suffixes) {
  std::vector<std::filesystem::path> in(inputs.begin(), inputs.end());
  for (auto& p : in)
    if (p == "--") p = "-";  // the standard input
  // "-o /dev/stdout" would make /dev/stdout.res beside the system's nodes.
  base::refuse_device_prefix(prefix);
  std::vector<std::filesystem::path> out;
  for (const auto& suffix : suffixes) out.emplace_back(prefix + suffix);
  base::refuse_outputs_over_inputs(in, out);
}

void cfwrite(std::FILE* f, std::span<const std::byte> bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    throw base::Error(std::string("write failed: ") + std::strerror(errno ? errno : EIO));
}

std::uint64_t bytes_left(std::FILE* f) {
  struct stat st {};
  const long at = std::ftell(f);
  if (at < 0 || ::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode))
    return std::numeric_limits<std::uint64_t>::max();
  const auto size = static_cast<std::uint64_t>(st.st_size);
  return size > static_cast<std::uint64_t>(at) ? size - static_cast<std::uint64_t>(at) : 0;
}

void read_exact(std::FILE* f, std::span<std::byte> out) {
  if (out.empty()) return;
  if (std::fread(out.data(), 1, out.size(), f) != out.size()) {
    if (std::ferror(f)) throw base::Error(std::string("read failed: ") + std::strerror(errno ? errno : EIO));
    throw base::Error(kShortRead);
  }
}

bool is_short_read(const base::Error& e) { return e.root() == kShortRead || e.root() == kShortMapping; }

void name_cut_file(base::Error& e, const std::string& path) {
  if (is_short_read(e) && e.messages().size() == 1) e.context(path + ": cut short");
}

namespace {

template <class T>
T read_value(std::FILE* f) {
  std::byte b[sizeof(T)];
  read_exact(f, b);
  T v;
  std::memcpy(&v, b, sizeof(T));
  return v;
}

}  // namespace

std::uint32_t read_u32(std::FILE* f) { return read_value<std::uint32_t>(f); }
std::uint64_t read_u64(std::FILE* f) { return read_value<std::uint64_t>(f); }

void write_text_file(const std::string& path, const std::string& text) {
  ReplacingFile f(path);
  cfwrite(f.get(), std::as_bytes(std::span<const char>(text.data(), text.size())));
  f.commit();
}

void write_gzip_file(const std::string& path, const std::string& text) {
  const base::OutputNode node = output_node(path);
  const std::string target = node.target.string();
  const std::string temp = node.through ? target : target + ".tmp";
  gzFile g = nullptr;
  if (node.descriptor >= 0) {
    const int fd = base::open_through(node);
    g = fd < 0 ? nullptr : gzdopen(fd, "wb1");
    if (!g && fd >= 0) ::close(fd);
  } else {
    g = gzopen(temp.c_str(), "wb1");
  }
  if (!g) throw base::Error(temp + ": " + std::strerror(errno));
  // gzwrite takes an unsigned count: a text past 4 GiB goes in pieces rather than cut short.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  bool ok = true;
  for (std::size_t at = 0; ok && at < text.size(); at += kPiece) {
    const auto piece = static_cast<unsigned>(std::min(kPiece, text.size() - at));
    ok = gzwrite(g, text.data() + at, piece) == static_cast<int>(piece);
  }
  if (gzclose(g) != Z_OK || !ok) {
    if (!node.through) std::remove(temp.c_str());
    throw base::Error(path + ": write failed");
  }
  if (!node.through && std::rename(temp.c_str(), target.c_str()) != 0) {
    const std::string message = path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    throw base::Error(message);
  }
}

namespace {

// A gzip stream at the fastest level whose header names no file, carries no time and says the
// operating system is unknown (255), so that the same results give the same bytes anywhere.
void start_result_gzip(z_stream& z, const std::string& path) {
  // 15 + 16: a gzip wrapper.
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw base::Error(path + ": gzip compression could not start");
  // Set once; deflate only reads it.
  static gz_header header = [] {
    gz_header h{};
    h.os = 255;
    return h;
  }();
  if (deflateSetHeader(&z, &header) != Z_OK) {
    deflateEnd(&z);
    throw base::Error(path + ": gzip compression could not start");
  }
}

}  // namespace

struct ResultFiles::Impl {
  base::OutputSet set;
};

ResultFiles::ResultFiles() : impl_(std::make_unique<Impl>()) {}
ResultFiles::~ResultFiles() = default;

void ResultFiles::text(const std::string& path, const std::string& text) { impl_->set.write(path, text); }

void ResultFiles::gzip(const std::string& path, const std::string& text) {
  z_stream z{};
  start_result_gzip(z, path);
  std::string out;
  out.resize(deflateBound(&z, static_cast<uLong>(std::min<std::size_t>(text.size(), 1u << 30))) + 64);
  // The input goes in pieces that an unsigned count holds; the output grows as needed.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::size_t at = 0, used = 0;
  int rc = Z_OK;
  do {
    const std::size_t piece = std::min(kPiece, text.size() - at);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + at));
    z.avail_in = static_cast<uInt>(piece);
    at += piece;
    const int flush = at == text.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      if (used == out.size()) out.resize(out.size() * 2);
      z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      const std::size_t room = std::min(kPiece, out.size() - used);
      z.avail_out = static_cast<uInt>(room);
      rc = deflate(&z, flush);
      used += room - z.avail_out;
    } while (rc == Z_OK && (z.avail_out == 0 || z.avail_in > 0 || flush == Z_FINISH));
  } while (rc == Z_OK && at < text.size());
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw base::Error(path + ": gzip compression failed");
  out.resize(used);
  impl_->set.write(path, out);
}

void ResultFiles::commit() { impl_->set.commit(); }

namespace {

void write_all_to(int fd, const char* data, std::size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw base::Error(path + ": write failed: " + std::strerror(n < 0 ? errno : EIO));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

struct ResultStream::Impl {
  struct Output {
    std::string path;
    int fd = -1;
    bool gzip = false;
    z_stream z{};
    bool z_open = false;
    std::vector<char> out;
  };
  base::OutputSet set;
  std::vector<std::unique_ptr<Output>> outputs;

  ~Impl() {
    for (auto& o : outputs)
      if (o->z_open) deflateEnd(&o->z);
  }
  Output* find(const std::string& path) {
    for (auto& o : outputs)
      if (o->path == path) return o.get();
    return nullptr;
  }
  Output& open(const std::string& path, bool gzip) {
    auto o = std::make_unique<Output>();
    o->path = path;
    o->gzip = gzip;
    if (gzip) {
      start_result_gzip(o->z, path);
      o->z_open = true;
      o->out.resize(std::size_t{1} << 18);
    }
    o->fd = set.open(path);
    outputs.push_back(std::move(o));
    return *outputs.back();
  }
  // Compresses `size` bytes (none with Z_FINISH) and writes what comes out.
  void deflate_into(Output& o, const char* data, std::size_t size, int flush) {
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t at = 0;
    int rc = Z_OK;
    do {
      const std::size_t piece = std::min(kPiece, size - at);
      o.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + at));
      o.z.avail_in = static_cast<uInt>(piece);
      at += piece;
      const int mode = at == size ? flush : Z_NO_FLUSH;
      do {
        o.z.next_out = reinterpret_cast<Bytef*>(o.out.data());
        o.z.avail_out = static_cast<uInt>(o.out.size());
        rc = deflate(&o.z, mode);
        if (rc == Z_STREAM_ERROR) throw base::Error(o.path + ": gzip compression failed");
        write_all_to(o.fd, o.out.data(), o.out.size() - o.z.avail_out, o.path);
      } while (o.z.avail_out == 0 || (mode == Z_FINISH && rc != Z_STREAM_END));
    } while (at < size);
    if (flush == Z_FINISH && rc != Z_STREAM_END) throw base::Error(o.path + ": gzip compression failed");
  }
};

ResultStream::ResultStream() : impl_(std::make_unique<Impl>()) {}
ResultStream::~ResultStream() = default;

void ResultStream::text(const std::string& path) { impl_->open(path, false); }
void ResultStream::gzip(const std::string& path) { impl_->open(path, true); }
bool ResultStream::has(const std::string& path) const { return impl_->find(path) != nullptr; }

void ResultStream::write(const std::string& path, std::string& text) {
  Impl::Output* o = impl_->find(path);
  if (!o) throw base::Error(path + ": not an output of this run");
  if (text.empty()) return;
  if (o->gzip)
    impl_->deflate_into(*o, text.data(), text.size(), Z_NO_FLUSH);
  else
    write_all_to(o->fd, text.data(), text.size(), o->path);
  text.clear();
}

void ResultStream::commit() {
  for (auto& o : impl_->outputs) {
    if (o->gzip) {
      impl_->deflate_into(*o, nullptr, 0, Z_FINISH);
      deflateEnd(&o->z);
      o->z_open = false;
    }
    impl_->set.close(o->fd);
    o->fd = -1;
  }
  impl_->set.commit();
}

}  // namespace orvan::refhits
