/*
 * Records are streamed out of the sequence files found under the given folders, either once
 * (find-only) or for as long as the files grow. The command puts its settings in a process-wide
 * stash and turns its inputs into paths that can be opened; run_scat then starts the job from the
 * stash, once per process. When watching, run_scat_global walks the folders and then polls each
 * root in a loop: a poll compares the tree on disk with the watched entries and takes up, reads or
 * closes files. Records reach the output through one Emitter, which must outlive the streams that
 * refer to it.
 */
#include "scat_cmd.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <orvan/base/error.hpp>
#include <orvan/base/fastx.hpp>
#include <orvan/base/stream.hpp>
#include <thread>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../pattern.hpp"
#include "factories.hpp"
#include "sana_cmd.hpp"

namespace fs = std::filesystem;

namespace orvan::molbench {

// Returns nanoseconds, the sum of number and unit pairs: "1h30m" gives 3600000000000 +
// 1800000000000 = 5400000000000. The sum is an unsigned magnitude of at most 2^63, and the sign is
// applied at the end. Text that does not parse or fit throws.
std::int64_t parse_duration(const std::string& orig) {
  const std::string quoted = "\"" + orig + "\"";
  auto invalid = [&]() -> base::Error { return base::Error("time: invalid duration " + quoted); };
  std::string s = orig;
  if (s.empty()) throw invalid();
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    s.erase(0, 1);
  }
  // A single zero, signed or not, is the one number that needs no unit; "00" goes on and fails for
  // lack of one.
  if (s == "0") return 0;
  if (s.empty()) throw invalid();
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::uint64_t total = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!(s[i] == '.' || (s[i] >= '0' && s[i] <= '9'))) throw invalid();
    std::uint64_t v = 0;
    const std::size_t int_start = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      // The bound is 1844674407370955160; ten times that plus 9 is 18446744073709551609, still
      // below 2^64, so the next step cannot wrap.
      if (v > (kLimit - 1) / 10 * 2) throw invalid();  // far beyond any unit's range
      const std::uint64_t next = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
      if (next / 10 != v) throw invalid();
      v = next;
    }
    const bool pre = i > int_start;
    std::uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      const std::size_t frac_start = i;
      bool overflow = false;
      for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (overflow) continue;
        // The fraction ends before the digit that would take it past 2^64 - 1, and no sooner.
        const auto d = static_cast<std::uint64_t>(s[i] - '0');
        if (f > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
          overflow = true;
          break;
        }
        f = f * 10 + d;
        scale *= 10;
      }
      post = i > frac_start;
    }
    // Digits on one side of the point are enough, so "5.s" and ".5s" pass and a lone "." does not.
    if (!pre && !post) throw invalid();
    // The unit runs to the next digit or point, so a space is part of it: "1h 30m" yields the
    // unknown unit "h ".
    const std::size_t unit_start = i;
    while (i < s.size() && s[i] != '.' && !(s[i] >= '0' && s[i] <= '9')) ++i;
    const std::string unit = s.substr(unit_start, i - unit_start);
    if (unit.empty()) throw base::Error("time: missing unit in duration " + quoted);
    std::uint64_t mult;
    if (unit == "ns")
      mult = 1;
    else if (unit == "us" || unit == "\xc2\xb5s" || unit == "\xce\xbcs")
      mult = 1000;
    else if (unit == "ms")
      mult = 1000000;
    else if (unit == "s")
      mult = 1000000000;
    else if (unit == "m")
      mult = 60000000000ULL;
    else if (unit == "h")
      mult = 3600000000000ULL;
    else
      throw base::Error("time: unknown unit \"" + unit + "\" in duration " + quoted);
    // Dividing the limit instead of multiplying v avoids an overflow in the test itself; for hours
    // the largest whole number is 2562047.
    if (v > kLimit / mult) throw invalid();
    v *= mult;
    if (f > 0) {
      // "1.5s" has f = 5 and scale = 10, so 5 * (1000000000 / 10) = 500000000 is added. What is
      // below a nanosecond is cut off. The cap comes before the cast because converting a double
      // beyond the integer's range is undefined.
      const double add = static_cast<double>(f) * (static_cast<double>(mult) / scale);
      const std::uint64_t a = add <= 0        ? 0
                              : add >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max()
                                              : static_cast<std::uint64_t>(add);
      if (a > kLimit || v > kLimit - a) throw invalid();
      v += a;
    }
    if (v > kLimit || total > kLimit - v) throw invalid();
    total += v;
  }
  // A magnitude of 2^63 exists in the signed type only as its minimum, and negating the cast value
  // would overflow, so it is returned directly. Positive durations must stay one below.
  if (neg) return total == kLimit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(total);
  if (total > kLimit - 1) throw invalid();
  return static_cast<std::int64_t>(total);
}

// Gives 0 to leave a file alone, 1 when it is shorter than recorded and 2 when it has grown by the
// threshold or more. Once the drop time has passed, with 300 recorded and a threshold of 1024, a
// size of 100 gives 1, 800 gives 0 and 1324 gives 2.
int write_decision(std::uint64_t recorded, std::int64_t since_ns, std::int64_t now_ns, std::uint64_t size,
                   std::int64_t drop_ns, std::int64_t threshold) {
  // since_ns can be later than now_ns: a poll fixes its time at the start, and a file taken up
  // during that poll is stamped afterwards.
  const std::int64_t elapsed = std::max<std::int64_t>(now_ns - since_ns, 0);
  if (size == recorded || elapsed < drop_ns) return 0;
  const auto diff = static_cast<std::int64_t>(size - recorded);
  if (diff < 0) return 1;
  return diff >= threshold ? 2 : 0;
}

namespace {

// A steady clock, so only differences mean anything and a change of the system time cannot set off
// a limit.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void info(const std::string& m) { config::info(m); }

// The sink of a run: formats good records, reports bad lines, counts both.
struct Emitter {
  std::string out_format;
  // Whoever drives a stream sets this first, because a report of a bad line names the file from
  // here and the stream does not pass on its path.
  std::string current;
  std::int64_t last_activity = now_ns();
  OutputWriter* out = nullptr;
  std::uint64_t passed = 0, discarded = 0;
  // Set when watching, so that each record is flushed as it is written; find-only leaves it off.
  bool flush_each = false;

  void take(SimpleSeq s) {
    if (s.err) {
      ++discarded;
      std::fprintf(stderr, "From file: %s\t%s\n", current.c_str(), s.error_line().c_str());
    } else {
      ++passed;
      out->write(s.format(out_format));
      out->put('\n');
      if (flush_each) out->flush();
    }
    // Bad lines count as activity too. Bytes that complete neither a record nor a report do not
    // move this time.
    last_activity = now_ns();
  }
};

// One file read as it grows: whole lines go to the assembler, a trailing piece waits for its end.
class WStream {
 public:
  static std::unique_ptr<WStream> open(const std::string& path, const std::string& format, std::int32_t base, bool gaps,
                                       Emitter& em) {
    // The constructor is private, so make_unique cannot call it. If the opening throws, w frees
    // the stream.
    auto w = std::unique_ptr<WStream>(new WStream(format, base, gaps, em));
    w->in_ = base::open_input(path);
    return w;
  }
  // Reads until nothing comes, which means only that there is no more for now; a later call goes
  // on from there. If "@r1\nAC" arrives first and "GT\n" later, the assembler gets "@r1" and then
  // "ACGT", with "AC" waiting in pending_ between the calls.
  void try_once() {
    char buf[1 << 16];
    for (;;) {
      const std::size_t n = in_->read(buf, sizeof buf);
      if (n == 0) return;
      std::size_t start = 0;
      for (;;) {
        const void* nl = std::memchr(buf + start, '\n', n - start);
        if (!nl) {
          pending_.append(buf + start, n - start);
          break;
        }
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nl) - buf);
        pending_.append(buf + start, end - start);
        assembler_.line(pending_);
        pending_.clear();
        start = end + 1;
      }
    }
  }
  // The final call on a stream: it reads what has arrived since, then hands over the piece without
  // a line end before finish, because that piece may be the fourth line of a FASTQ record. After a
  // read error the held lines are reported with that error and finish is not called.
  void quit() {
    try {
      try_once();
    } catch (const base::Error& e) {
      assembler_.fail(e.top());
      return;
    }
    if (!pending_.empty()) assembler_.last_line(pending_);
    pending_.clear();
    assembler_.finish();
  }

 private:
  WStream(const std::string& format, std::int32_t base, bool gaps, Emitter& em)
      : assembler_(format, base, gaps, [&em](SimpleSeq s) { em.take(std::move(s)); }) {}
  std::unique_ptr<base::InputStream> in_;
  std::string pending_;
  RecordAssembler assembler_;
};

// For a folder only the first field matters. For a file, recorded is the size at take-up and since
// the time of take-up or of the last attempt to read on. A null stream marks a file that could not
// be opened yet.
struct Watched {
  bool folder = false;
  std::unique_ptr<WStream> stream;
  std::int64_t since = 0;
  std::uint64_t recorded = 0;
};

using Tree = std::map<std::string, std::pair<bool, std::uint64_t>>;

// The pattern must be set before a walk begins, since it is used there unchecked. The threshold is
// filled in only for watching; find-only never reads it.
struct Settings {
  std::string in_format;
  std::int32_t base;
  bool gaps;
  std::optional<Pattern> pattern;
  std::int64_t drop_ns, threshold;
};

// Directory iteration has no set order, so sorting makes the order of the records repeatable. An
// unreadable folder throws: walk lets that through, scan_subtree catches it.
std::vector<fs::directory_entry> sorted_listing(const std::string& folder) {
  std::vector<fs::directory_entry> v;
  for (const auto& e : fs::directory_iterator(folder)) v.push_back(e);
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  return v;
}

// is_directory follows links, hence the second test. Linked folders are not entered, so a link
// that leads back up cannot make a walk endless.
bool is_real_folder(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_directory(ec) && !e.is_symlink(ec);
}

// A file of a folder is streamed when it is a regular file (a FIFO or a device found there may
// never end, or block its opening), and never when it is one of the run's outputs: at take-up, in
// a new folder's scan and when a poll finds it new alike.
bool streamable(const fs::directory_entry& e) {
  std::error_code ec;
  if (!e.is_regular_file(ec)) return false;
  declare_inputs({e.path().string()});
  return true;
}

// The entry of a name a poll found, as a listing gives it (one that went since is no regular file).
fs::directory_entry entry_of(const std::string& name) {
  std::error_code ec;
  fs::directory_entry e(name, ec);
  return e;
}

// A failed opening gives null instead of an error, so that one unreadable file does not end the
// watch over the others.
std::unique_ptr<WStream> try_open(const std::string& name, const Settings& s, Emitter& em) {
  try {
    return WStream::open(name, s.in_format, s.base, s.gaps, em);
  } catch (const base::Error&) {
    return nullptr;
  }
}

// watched holds what was taken up, previous the whole tree of the last poll, matching or not.
// previous is empty until the first poll ends, so that poll tests once more the names the walk had
// passed over.
struct RootWatch {
  std::string root;
  std::map<std::string, Watched> watched;
  Tree previous;

  // What the file already holds is read at once, without regard to drop time or threshold. An
  // error in this first read is not caught here.
  void insert_new_file(const std::string& name, std::uint64_t size, const Settings& s, Emitter& em) {
    Watched w;
    w.stream = try_open(name, s, em);
    w.since = now_ns();
    w.recorded = size;
    auto& slot = watched[name] = std::move(w);
    if (slot.stream) {
      em.current = name;
      slot.stream->try_once();
    }
  }
  static std::uint64_t size_of(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  // The first take-up of a root, before its first poll. The root itself gets no entry in watched,
  // only what lies below it.
  void walk(const std::string& folder, const Settings& s, Emitter& em) {
    for (const auto& e : sorted_listing(folder)) {
      const std::string name = e.path().string();
      if (is_real_folder(e)) {
        info("Watching directory: " + name);
        watched[name] = Watched{true, nullptr, 0, 0};
        walk(name, s, em);
      } else if (s.pattern->search(name) && streamable(e)) {
        info("Watching file: " + name);
        insert_new_file(name, size_of(name), s, em);
      }
    }
  }
  // For a folder that a poll found. It may vanish before it is listed here, and names in it may be
  // watched already; neither is an error.
  void scan_subtree(const std::string& folder, const Settings& s, Emitter& em) {
    std::vector<fs::directory_entry> list;
    try {
      list = sorted_listing(folder);
    } catch (const fs::filesystem_error&) {
      return;
    }
    for (const auto& e : list) {
      const std::string name = e.path().string();
      if (is_real_folder(e)) {
        if (!watched.count(name)) {
          info("Watching directory: " + name);
          watched[name] = Watched{true, nullptr, 0, 0};
        }
        scan_subtree(name, s, em);
      } else if (s.pattern->search(name) && !watched.count(name) && streamable(e)) {
        info("Watching file: " + name);
        insert_new_file(name, size_of(name), s, em);
      }
    }
  }
  // Takes in names whether they match the pattern or not. A folder that cannot be opened adds
  // nothing below itself, so files watched under it count as gone in that poll.
  static void collect_tree(const std::string& folder, Tree& tree) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const auto& e : it) {
      const std::string name = e.path().string();
      if (is_real_folder(e)) {
        tree[name] = {true, 0};
        collect_tree(name, tree);
      } else {
        std::error_code sec;
        const auto size = e.file_size(sec);
        tree[name] = {false, sec ? 0 : static_cast<std::uint64_t>(size)};
      }
    }
  }
  void poll(const Settings& s, Emitter& em) {
    Tree tree;
    collect_tree(root, tree);
    const std::int64_t now = now_ns();
    // Names are collected first, because erasing the current entry while looping over the map
    // would invalidate the loop's iterator.
    std::vector<std::string> gone;
    for (const auto& [name, w] : watched)
      if (!tree.count(name)) gone.push_back(name);
    for (const auto& name : gone) {
      auto& w = watched[name];
      // Folders wait for the next loop, so the files that went are closed and reported before the
      // folders that held them.
      if (w.folder) continue;
      info("Removed file: " + name);
      if (w.stream) {
        em.current = name;
        // On POSIX systems an open file can still be read after its name is gone, so its last
        // bytes are not lost.
        w.stream->quit();
      }
      watched.erase(name);
    }
    for (const auto& name : gone)
      if (watched.count(name)) {
        info("Removed directory: " + name);
        watched.erase(name);
      }
    std::vector<std::string> fresh;
    // A name in the previous tree is not fresh even if unwatched, which spares files that do not
    // match a new test at every poll.
    for (const auto& [name, entry] : tree)
      if (!previous.count(name) && !watched.count(name)) fresh.push_back(name);
    for (const auto& name : fresh) {
      // A folder sorts before its contents, so scanning a new folder may already have taken up
      // names that come later in this list.
      if (watched.count(name)) continue;
      const auto& [folder, size] = tree[name];
      if (folder) {
        info("Watching new directory: " + name);
        watched[name] = Watched{true, nullptr, 0, 0};
        scan_subtree(name, s, em);
      } else if (s.pattern->search(name) && streamable(entry_of(name))) {
        info("Watching new file: " + name);
        insert_new_file(name, size, s, em);
      }
    }
    std::vector<std::string> truncated;
    for (auto& [name, w] : watched) {
      if (w.folder) continue;
      const auto t = tree.find(name);
      // A file taken up by a scan during this poll may be younger than the tree, and a name may
      // have turned from file to folder. Both are left for a later poll.
      if (t == tree.end() || t->second.first) continue;
      const int d = write_decision(w.recorded, w.since, now, t->second.second, s.drop_ns, s.threshold);
      if (d == 2) {
        // Another chance for a file whose opening failed at take-up.
        if (!w.stream) w.stream = try_open(name, s, em);
        if (w.stream) {
          em.current = name;
          try {
            w.stream->try_once();
          } catch (const base::JoinedLineEnds&) {
            throw;  // no later bytes mend the lines already there
          } catch (const base::Error&) {
          }
        }
        // Moved even if the opening or the reading failed, so the next attempt waits a full drop
        // time again.
        w.since = now;
      } else if (d == 1) {
        info("Stopped watching truncated file: " + name);
        if (w.stream) {
          em.current = name;
          w.stream->quit();
        }
        // The name remains in the tree saved as previous, so a truncated file is not taken up
        // again unless some poll first finds it missing.
        truncated.push_back(name);
      }
    }
    for (const auto& name : truncated) watched.erase(name);
    previous = std::move(tree);
  }
};

// lstat does not follow links, so a link to a folder is refused here as well.
void check_folder(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) throw base::Error(folder + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) throw base::Error("Not a directory");
}

std::string stats_line(std::uint64_t passed, std::uint64_t discarded) {
  return "Total stats:\tPass records: " + std::to_string(passed) + "\tDiscarded lines: " + std::to_string(discarded);
}

}  // namespace

namespace {

// The settings of the command line, put aside before the dispatcher opens anything, and whether the
// job has been started: process-wide, since the dispatcher calls once per input it opened.
std::mutex SCAT_STASH_MUTEX;
std::optional<ScatStash> SCAT_STASH;
std::atomic<bool> SCAT_FIRST{true};

constexpr const char* kNullDevice = "/dev/null";

bool null_device_exists() {
  struct stat st {};
  return ::stat(kNullDevice, &st) == 0;
}

// What the dispatcher checks is what it opens: the same opener and the same first-byte rule.
const FastxStart kDispatchStart{};

// The input a null device gives: nothing.
class NothingStream final : public base::InputStream {
 public:
  std::size_t read(char*, std::size_t) override { return 0; }
  std::uint64_t raw_bytes_read() const override { return 0; }
};

// Opens and checks the dispatcher's paths as they stand: they were prepared from the inputs given,
// so they are not resolved again (the global input list names no folder of the job's). The null
// device put in place of a folder without sequence files or of a missing path is read as the empty
// input it is: the opener refuses a device, which may never end, and so it still refuses one the
// user named.
std::vector<std::unique_ptr<LineReader>> open_dispatch_inputs(const std::vector<std::string>& given,
                                                              const std::vector<std::string>& paths) {
  std::vector<std::unique_ptr<LineReader>> readers;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const bool stand_in = paths[i] == kNullDevice && !(i < given.size() && given[i] == kNullDevice);
    if (stand_in)
      readers.push_back(std::make_unique<LineReader>(std::make_unique<NothingStream>(), false, kNullDevice));
    else
      readers.push_back(open_one(paths[i], base::InputReads::once, kDispatchStart));
  }
  return readers;
}

}  // namespace

void install_stash(const ScatStash& cli) {
  const std::lock_guard lock(SCAT_STASH_MUTEX);
  SCAT_STASH = cli;
}

// Regular files are gathered from the whole subtree, sorted by path and tried in that order; the
// first that opens wins. The job's pattern plays no part, so the file found may be one the job
// itself passes over.
std::optional<std::string> first_fastx_file(const std::string& folder) {
  std::vector<fs::path> stack{fs::path(folder)};
  std::vector<fs::path> files;
  // Folders seen, by device and inode: a link that leads back above is not followed round again.
  std::vector<std::pair<dev_t, ino_t>> seen;
  while (!stack.empty()) {
    const fs::path here = stack.back();
    stack.pop_back();
    struct stat hs {};
    if (::stat(here.c_str(), &hs) != 0) continue;
    const std::pair<dev_t, ino_t> id{hs.st_dev, hs.st_ino};
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    std::error_code ec;
    fs::directory_iterator it(here, ec), end;
    if (ec) continue;
    for (; it != end; it.increment(ec)) {
      if (ec) break;
      const fs::path p = it->path();
      struct stat st {};
      if (::stat(p.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode))
        stack.push_back(p);
      else if (S_ISREG(st.st_mode))
        // A FIFO or a device is never tried: its opening may wait for ever, and a check would
        // take bytes that come once.
        files.push_back(p);
    }
  }
  std::stable_sort(files.begin(), files.end());
  for (const auto& f : files) {
    try {
      // The reader is dropped at once; only whether it opens counts.
      open_one(f.string(), base::InputReads::once, kDispatchStart);
      return f.string();
    } catch (const base::Error&) {
    }
  }
  return std::nullopt;
}

// Gives one path per input in the same order, which open_dispatch_inputs relies on. With no inputs
// and no null device the list is empty, so run_scat is never called.
std::vector<std::string> dispatch_inputs(const std::vector<std::string>& inputs) {
  const bool null_there = null_device_exists();
  if (inputs.empty()) return null_there ? std::vector<std::string>{kNullDevice} : std::vector<std::string>{};
  std::vector<std::string> paths;
  for (const auto& in : inputs) {
    struct stat st {};
    if (in == "-") {
      paths.push_back(in);
    } else if (::stat(in.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      if (auto first = first_fastx_file(in))
        paths.push_back(*first);
      else
        paths.push_back(null_there ? kNullDevice : in);
    } else if (::stat(in.c_str(), &st) == 0) {
      paths.push_back(in);
    } else {
      paths.push_back(null_there ? kNullDevice : in);
    }
  }
  return paths;
}

void run_scat(LineReader&, OutputWriter& out, const ScatOpts&) {
  std::optional<ScatStash> copy;
  {
    // The lock covers only the copy, so it is not held while the job runs.
    const std::lock_guard lock(SCAT_STASH_MUTEX);
    copy = SCAT_STASH;
  }
  // The order of the two tests matters: the flag is used up only when there is a stash, so a call
  // that comes too early does not spend the one start.
  if (copy && SCAT_FIRST.exchange(false)) run_scat_global(std::move(*copy), out);
}

void run_scat_global(ScatStash o, OutputWriter& out) {
  if (o.qual_ascii_base < 1) throw base::Error("value of flag --qual-ascii-base should be greater than 0");
  check_file_format(o.in_format);
  check_file_format(o.out_format);
  check_file_format(o.format);
  const std::string in_format = o.in_format.empty() ? o.format : o.in_format;
  const std::string out_format = o.out_format.empty() ? o.format : o.out_format;
  info("Input format is: " + in_format);
  info("Output format is: " + out_format);
  std::string pattern = o.regexp;
  if (pattern.empty()) {
    // For FASTQ, "a.fq" and "a.fq.gz" both match by default, and only the second with gz-only.
    const std::string gz = o.gz_only ? "{1,1}" : "{0,1}";
    if (in_format == "fasta")
      pattern = ".*\\.(fas|fa|fasta)(\\.gz)" + gz + "$";
    else if (in_format == "fastq")
      pattern = ".*\\.(fastq|fq)(\\.gz)" + gz + "$";
    else
      throw base::Error("Impossible input format: " + in_format);
  }
  info(std::string(o.find_only ? "Will stream files matching regexp: " : "Will watch files matching regexp: ") + "\"" +
       pattern + "\"");
  Settings s;
  s.pattern.emplace(pattern);
  std::vector<std::string> inputs = o.inputs.empty() ? std::vector<std::string>{"-"} : o.inputs;
  for (const auto& p : inputs) {
    struct stat st {};
    // Only a missing path is reported here. Other failures are left to check_folder, which gives
    // the system's message.
    if (p != "-" && ::stat(p.c_str(), &st) != 0 && errno == ENOENT)
      throw base::Error("stat " + p + ": no such file or directory");
  }
  std::vector<std::string> folders;
  for (const auto& p : inputs)
    if (p != "-") folders.push_back(p);
  // "-" names no folder, so a run with nothing else, or with no inputs, ends here with status 1.
  if (folders.empty()) {
    info("No directories given to watch! Exiting.");
    end_command(1);
  }
  // A negative drop time counts as none.
  s.drop_ns = std::max<std::int64_t>(parse_duration(o.drop_time), 0);
  s.in_format = in_format;
  s.base = o.qual_ascii_base;
  s.gaps = o.allow_gaps;
  for (const auto& f : folders)
    info(o.find_only ? "Streaming " + in_format + " records from directory: " + f
                     : "Watcher (" + in_format + ") launched on root: " + f);
  if (o.wait_pid >= 0) info("Running until process with PID " + std::to_string(o.wait_pid) + " exits.");
  std::optional<std::int64_t> limit;
  if (!o.time_limit.empty()) {
    limit = parse_duration(o.time_limit);
    info("Will exit after being inactive for " + o.time_limit);
  }
  Emitter em;
  em.out_format = out_format;
  em.out = &out;
  if (o.find_only) {
    std::vector<std::string> streamed;
    // A std::function, because the walk calls itself for subfolders.
    std::function<void(const std::string&)> walk = [&](const std::string& folder) {
      for (const auto& e : sorted_listing(folder)) {
        const std::string name = e.path().string();
        if (is_real_folder(e) && s.pattern->search(name)) {
          // The pattern is searched in folders' paths too: one that matches is named as streamed,
          // though it gives no record.
          info("Streaming file: " + name);
          streamed.push_back(name);
        } else if (s.pattern->search(name) && streamable(e)) {
          info("Streaming file: " + name);
          em.current = name;
          try {
            auto in = open_reader(name);
            // On a read error stream_file has already handed over the held lines as discarded, so
            // the totals include them when the walk goes on to the next file.
            stream_file(*in, in_format, s.base, s.gaps, [&](SimpleSeq x) { em.take(std::move(x)); });
          } catch (const base::JoinedLineEnds&) {
            throw;
          } catch (const base::Error&) {
          }
          streamed.push_back(name);
        }
        if (is_real_folder(e)) walk(name);
      }
    };
    for (const auto& f : folders) {
      check_folder(f);
      walk(f);
    }
    info("Exiting...");
    for (const auto& n : streamed) info("Stopped watching file:  " + n);
    for (const auto& f : folders) info("Stopped watching directory:  " + f);
    info(stats_line(em.passed, em.discarded));
    return;
  }
  em.flush_each = true;
  const std::int64_t kib = 1024;
  // The delta is given in KiB, so 2 becomes 2048 bytes. Values too large to multiply are held at
  // the type's limits. With zero or a negative delta any growth is enough.
  s.threshold = o.delta > std::numeric_limits<std::int64_t>::max() / kib   ? std::numeric_limits<std::int64_t>::max()
                : o.delta < std::numeric_limits<std::int64_t>::min() / kib ? std::numeric_limits<std::int64_t>::min()
                                                                           : o.delta * kib;
  // Declared after em and so destroyed before it, as the streams in the roots keep a reference to
  // it.
  std::vector<RootWatch> roots;
  for (const auto& f : folders) {
    check_folder(f);
    RootWatch r;
    r.root = f;
    // Reads everything already present under this root before the next folder is even checked, so
    // an error in a later folder comes after these records.
    r.walk(f, s, em);
    roots.push_back(std::move(r));
  }
  std::int64_t next_check = now_ns() + 500'000'000;
  for (;;) {
    const std::int64_t now = now_ns();
    if (o.wait_pid >= 0 && now >= next_check) {
      next_check = now + 500'000'000;
      // Signal 0 sends nothing and only tests for the process. Just ESRCH ends the run: EPERM
      // would mean that the process exists but belongs to someone else.
      if (::kill(static_cast<pid_t>(o.wait_pid), 0) != 0 && errno == ESRCH) break;
    }
    // A limit of zero or less stops the run before its first poll, but after the walks have read
    // what was there.
    if (limit && (*limit <= 0 || std::max<std::int64_t>(now - em.last_activity, 0) >= *limit)) {
      info("Inactivity limit of " + o.time_limit + " reached!");
      break;
    }
    for (auto& r : roots) r.poll(s, em);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  info("Exiting...");
  // Names from the roots are merged and sorted before closing, so the order of the last records
  // does not depend on the order of the folders given.
  std::vector<std::string> files, dirs;
  for (auto& r : roots)
    for (auto& [name, w] : r.watched) (w.folder ? dirs : files).push_back(name);
  std::stable_sort(files.begin(), files.end());
  std::stable_sort(dirs.begin(), dirs.end());
  for (const auto& n : files) {
    info("Stopped watching file:  " + n);
    for (auto& r : roots) {
      const auto it = r.watched.find(n);
      if (it != r.watched.end() && it->second.stream) {
        em.current = n;
        it->second.stream->quit();
        // With overlapping folders the same path is listed more than once and may have a stream in
        // several roots. The reset keeps a second pass from ending a stream twice.
        it->second.stream.reset();
      }
    }
  }
  for (const auto& n : dirs) info("Stopped watching directory:  " + n);
  for (const auto& f : folders) info("Stopped watching directory:  " + f);
  info(stats_line(em.passed, em.discarded));
}

namespace {

class ScatCommand final : public Command {
 public:
  // Only the process id and the delta take a separate word that begins with a hyphen, and only a
  // negative number.
  std::vector<Opt> options() override {
    std::vector<Opt> table = {
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        value_opt('r', "regexp", "REGEXP", &o_.regexp),
        value_opt('i', "format", "FORMAT", &o_.format),
        value_opt('I', "in-format", "IN_FORMAT", &o_.in_format),
        value_opt('O', "out-format", "OUT_FORMAT", &o_.out_format),
        flag_opt('A', "allow-gaps", &o_.allow_gaps),
        flag_opt('f', "find-only", &o_.find_only),
        flag_opt('g', "gz-only", &o_.gz_only),
        value_opt('T', "time-limit", "TIME_LIMIT", &o_.time_limit),
        count_opt('p', "wait-pid", "WAIT_PID", &o_.wait_pid),
        count_opt('d', "delta", "DELTA", &o_.delta),
        value_opt('D', "drop-time", "DROP_TIME", &o_.drop_time),
        value_opt('b', "qual-ascii-base", "QUAL_ASCII_BASE", &o_.qual_ascii_base),
    };
    return hyphen_values_attached(std::move(table), {"wait-pid", "delta"});
  }
  // The dispatcher's road: the settings put aside, the inputs replaced by paths that open, the
  // output opened, then every one of those paths opened and checked before the job runs (on the
  // first of them).
  void run() override {
    o_.inputs = inputs;
    // Must come before the loop below, since run_scat takes its settings from the stash and
    // ignores the options passed to it.
    install_stash(o_);
    const std::vector<std::string> paths = dispatch_inputs(inputs);
    auto out = open_writer(out_file_);
    const ScatOpts opts;
    // The readers are all opened before the first call, so a path that fails to open stops the
    // command before the job starts. Calls after the first return at once.
    for (auto& r : open_dispatch_inputs(inputs, paths)) run_scat(*r, *out, opts);
    out->finish();
  }

 private:
  ScatStash o_;
  std::optional<std::string> out_file_;
};

}  // namespace

std::unique_ptr<Command> make_scat_command() { return std::make_unique<ScatCommand>(); }

}  // namespace orvan::molbench
