/*
 * Cuts text into lines, fields and small patterns, keeps the run's scratch files in a private
 * folder, and reads and writes whole files. The cutting functions return views into the caller's
 * text, which must outlive them, while the lowering and replacing ones build new strings. The
 * folder is made on first request and its names are kept in global buffers: ordinary calls share
 * them under one mutex, and the signal handler goes by atomic flags alone. Folder and write
 * failures leave as CoreError, whereas the two readers return false and fill an error string.
 */
#include "text.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "orvan/annotwell/core.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/temp_files.hpp"

namespace orvan::annotwell::text {

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // The "\r" goes only where a "\n" followed it, so "a\r\nb\r" gives "a" and "b\r". Empty lines
    // inside the text are kept, but a final "\n" adds no empty line after it.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

// The separator must not be empty, as the search moves on by its length. Empty text gives one
// empty piece, and "a,,b" cut at "," gives "a", "" and "b", so the result has at least one
// element.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (true) {
    std::size_t at = text.find(separator, pos);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(pos));
      return out;
    }
    out.push_back(text.substr(pos, at - pos));
    pos = at + separator.size();
  }
}

namespace {
bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::vector<std::string_view> split_ascii_ws(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && ascii_space(text[i])) ++i;
    std::size_t j = i;
    while (j < text.size() && !ascii_space(text[j])) ++j;
    // White space at the end of the text leaves j equal to i, and no empty piece is added for it.
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t at = text.find(from, pos);
    // An empty `from` matches at every position without moving pos, so it is caught here and the
    // text comes back unchanged. Inserted text is not searched again: "aaa" with "aa" replaced by
    // "a" gives "aa".
    if (at == std::string_view::npos || from.empty()) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, at - pos));
    out.append(to);
    pos = at + from.size();
  }
}

namespace {
bool digit(char c) { return c >= '0' && c <= '9'; }
bool word(char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> number_pair(std::string_view text, char sep) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!digit(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && digit(text[j])) ++j;
    // Both sides need at least one digit: with ':' as separator, "x12:345" gives "12" and "345",
    // while "12:" gives nothing.
    if (j + 1 < text.size() && text[j] == sep && digit(text[j + 1])) {
      std::size_t k = j + 1;
      while (k < text.size() && digit(text[k])) ++k;
      return std::pair{text.substr(i, j - i), text.substr(j + 1, k - j - 1)};
    }
    // A run that fails is skipped whole, since a later start inside it would end at the same
    // character and fail again.
    i = j;
  }
  return std::nullopt;
}

std::optional<std::string_view> word_pair(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!word(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && word(text[j])) ++j;
    if (j + 1 < text.size() && text[j] == '-' && word(text[j + 1])) {
      std::size_t k = j + 1;
      while (k < text.size() && word(text[k])) ++k;
      // Only the first two words are taken: "a b-c-d" gives "b-c".
      return text.substr(i, k - i);
    }
    i = j;
  }
  return std::nullopt;
}

std::optional<std::string_view> prefixed_number(std::string_view text, std::string_view prefix) {
  // A prefix without digits after it does not end the search; it goes on one character later, so
  // overlapping occurrences are tried too.
  for (std::size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
    std::size_t j = at + prefix.size();
    while (j < text.size() && digit(text[j])) ++j;
    if (j > at + prefix.size()) return text.substr(at, j - at);
  }
  return std::nullopt;
}

// The "n" may stand anywhere, also inside a word, and an "n" without a digit is copied: with "-"
// as replacement, "n12 n n3n4" becomes "- n --".
std::string replace_n_numbers(std::string_view text, std::string_view with) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == 'n' && i + 1 < text.size() && digit(text[i + 1])) {
      std::size_t j = i + 1;
      while (j < text.size() && digit(text[j])) ++j;
      out += with;
      i = j;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::filesystem::path temp_folder() {
  try {
    return base::temp_folder();
  } catch (const base::Error& e) {
    throw CoreError::io(e.what());
  }
}

namespace {

// The run's folder and its files' full names, kept in fixed buffers so that the signal handler
// removes them without allocating.
constexpr std::array<const char*, 3> kWorkNames = {"trnaseek.txt", "genecall.sco", "rrnaseek.tblout"};
// The rRNA finder's parts, written beside its table when it searches its models side by side.
constexpr std::size_t kAllNames = kWorkNames.size() + 2 * kRrnaParts;
char g_folder[PATH_MAX];
// Indexes 0 to 2 are the names of kWorkNames. The parts follow in pairs, table after model file: 3
// and 4 belong to part 0, 17 and 18 to part 7.
char g_files[kAllNames][PATH_MAX];
// True while g_folder and g_files name a folder that exists. Whoever swaps it to false does the
// removal, so the ordinary path and the signal handler cannot both do it.
std::atomic<bool> g_live{false};
// Guards the making and removal of the folder and the setting of the lock name. The signal handler
// does not take it, because the interrupted thread might be holding it.
std::mutex g_work_mutex;

constexpr std::array<int, 3> kWorkSignals = {SIGINT, SIGTERM, SIGHUP};
// Each entry is filled before the handler for its signal goes in, as the handler puts it back.
std::array<struct sigaction, kWorkSignals.size()> g_previous_actions{};

// Files that were never written make unlink fail, which is ignored. The folder comes last because
// rmdir removes only an empty one.
void unlink_work_files() noexcept {
  for (const auto* file : g_files) ::unlink(file);
  ::rmdir(g_folder);
}

// The output folder's lock file, removed with the run (empty when none is held).
char g_lock[PATH_MAX];
std::atomic<bool> g_lock_held{false};

void on_work_signal(int sig) {
  // A finder's report still under its temporary name sits in the folder: those go first, or the
  // folder would not be empty when it is removed.
  base::remove_pending_outputs();
  if (g_live.exchange(false)) unlink_work_files();
  if (g_lock_held.exchange(false)) ::unlink(g_lock);
  // The caller's own action is put back before the signal is raised again. The signal is blocked
  // while this handler runs, so the second one arrives on return and meets the earlier action, by
  // default the end of the process.
  for (std::size_t i = 0; i < kWorkSignals.size(); ++i) {
    if (kWorkSignals[i] == sig) ::sigaction(sig, &g_previous_actions[i], nullptr);
  }
  ::raise(sig);
}

void install_work_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (std::size_t i = 0; i < kWorkSignals.size(); ++i) {
      struct sigaction previous {};
      // Without the previous action there would be nothing to restore, so such a signal is left
      // alone.
      if (::sigaction(kWorkSignals[i], nullptr, &previous) != 0) continue;
      // A signal the caller chose to ignore stays ignored.
      if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
      g_previous_actions[i] = previous;
      struct sigaction mine {};
      mine.sa_handler = on_work_signal;
      sigemptyset(&mine.sa_mask);
      mine.sa_flags = SA_RESTART;
      ::sigaction(kWorkSignals[i], &mine, nullptr);
    }
  });
}

void remove_at_exit() { remove_work_folder(); }

// The caller must hold g_work_mutex, which cannot be locked twice by one thread; that is why the
// public functions lock and this one does not. After a removal the next call makes a new folder
// under a new name.
std::filesystem::path live_folder() {
  if (g_live.load()) return g_folder;
  install_work_handlers();
  // A process that ends normally takes the folder with it too (a caller of the steps that never
  // reaches the driver's clean-up, a test for one).
  static const bool registered = std::atexit(remove_at_exit) == 0;
  (void)registered;
  std::string pattern = (temp_folder() / "annotwell-XXXXXX").string();
  // The 32 spare bytes cover the slash, the longest file name and the closing null:
  // "/rrnaseek.tblout" needs 17. The copies into the fixed buffers below rely on this.
  if (pattern.size() + 32 >= PATH_MAX) throw CoreError::io("temporary folder name too long: " + pattern);
  // mkdtemp writes the chosen name over the X's, so from here on `pattern` is the real folder.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw CoreError::io(std::string(std::strerror(errno)) + ": cannot make a temporary folder " + pattern);
  }
  std::memcpy(g_folder, pattern.c_str(), pattern.size() + 1);
  for (std::size_t i = 0; i < kAllNames; ++i) {
    // Below index 3 the unsigned subtraction wraps, but `part` is then not used. Index 18 gives 15
    // / 2 = 7, the last part.
    const std::size_t part = (i - kWorkNames.size()) / 2;
    const std::string name = i < kWorkNames.size()              ? std::string(kWorkNames[i])
                             : (i - kWorkNames.size()) % 2 == 0 ? "part-" + std::to_string(part) + ".hmm"
                                                                : "part-" + std::to_string(part) + ".tblout";
    const std::string file = pattern + "/" + name;
    std::memcpy(g_files[i], file.c_str(), file.size() + 1);
  }
  // Set only after every buffer is filled, so a signal arriving earlier does not act on
  // half-written names.
  g_live.store(true);
  return g_folder;
}

}  // namespace

void remove_lock_on_signal(const std::filesystem::path& lock) {
  std::lock_guard guard(g_work_mutex);
  install_work_handlers();
  // Cleared before the buffer is rewritten, so that a signal during the copy does not unlink a
  // mixed name. An empty or overlong path leaves it cleared.
  g_lock_held.store(false);
  if (lock.empty() || lock.native().size() >= PATH_MAX) return;
  std::memcpy(g_lock, lock.c_str(), lock.native().size() + 1);
  g_lock_held.store(true);
}

std::filesystem::path work_folder() {
  std::lock_guard lock(g_work_mutex);
  return live_folder();
}

std::filesystem::path work_file(std::string_view name) {
  std::lock_guard lock(g_work_mutex);
  for (std::size_t i = 0; i < kWorkNames.size(); ++i) {
    if (name == kWorkNames[i]) {
      // Called for its effect: it fills g_files if no folder is live. An unknown name throws
      // without making a folder.
      live_folder();
      return g_files[i];
    }
  }
  throw CoreError::io("no such work file: " + std::string(name));
}

void remove_work_folder() noexcept {
  std::lock_guard lock(g_work_mutex);
  if (g_live.exchange(false)) unlink_work_files();
}

std::uint64_t input_limit() {
  // If the system tells neither figure, this value stays and the limit is a quarter of it. With 16
  // GiB of memory and an address-space limit of 8 GiB the result is 2 GiB.
  std::uint64_t memory = UINT64_MAX;
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    memory = std::min<std::uint64_t>(memory, limit.rlim_cur);
  }
  return memory / 4;
}

bool read_bounded(const std::filesystem::path& path, std::uint64_t limit, std::string& data, std::string& error) {
  // A device may never end and a socket is no file: refused unopened. A FIFO is read once.
  int fd;
  try {
    fd = base::open_input_descriptor(path);
  } catch (const base::InputError& e) {
    error = e.reason;
    return false;
  }
  struct stat st {};
  // A regular file that is too large is refused by its size, before any byte is read. If fstat
  // fails, the zeroed mode is not that of a regular file and the loop below does the limiting.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    error = "input of " + std::to_string(st.st_size) + " bytes is larger than this run can hold (" +
            std::to_string(limit) + " bytes)";
    return false;
  }
  data.clear();
  if (S_ISREG(st.st_mode)) data.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The message is taken before close, which may change errno.
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    // Checked before appending, so `data` stays within the limit even for a FIFO or a file that
    // grows while it is read. An input of exactly `limit` bytes passes.
    if (data.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      data.clear();
      data.shrink_to_fit();
      error = "input is larger than this run can hold (more than " + std::to_string(limit) + " bytes read)";
      return false;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

void write_output(const std::filesystem::path& path, std::string_view data) {
  try {
    base::write_file_atomic(path, data);
  } catch (const base::Error& e) {
    throw CoreError::io(e.chain());
  }
}

void write_scratch(const std::filesystem::path& path, std::string_view data) {
  try {
    base::write_scratch_file(path, data);
  } catch (const base::Error& e) {
    throw CoreError::io(e.chain());
  }
}

bool read_whole(const std::filesystem::path& path, std::string& data, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  std::ostringstream buffer;
  // An empty file sets the fail bit of `buffer`, not of `in`, so it reads as an empty string and
  // counts as success.
  buffer << in.rdbuf();
  if (in.bad()) {
    error = "read error";
    return false;
  }
  data = std::move(buffer).str();
  return true;
}

}  // namespace orvan::annotwell::text
