#include "orvan/base/output_set.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <utility>

#include "leftover_names.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/program_start.hpp"

namespace orvan::base {

namespace fs = std::filesystem;

namespace {

// Temporaries waiting for their rename, visible to the signal handler. A slot holds a
// pointer to a name owned by a live set; the handler only reads the pointers and unlinks.
constexpr std::size_t kSlots = 8192;
std::array<std::atomic<const char*>, kSlots> g_pending{};

constexpr std::array<int, 4> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
std::array<struct sigaction, kSignals.size()> g_previous{};
mode_t g_umask = 022;

void on_signal(int sig) {
  remove_pending_outputs();
  // Hand the signal on as if we had never been there: the previous disposition decides.
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] == sig) ::sigaction(sig, &g_previous[i], nullptr);
  }
  ::raise(sig);
}

// The process's file creation mask, read without changing it (setting it to read it back
// would let files created meanwhile by other threads escape the mask).
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  mode_t m = ::umask(022);
  ::umask(m);
  return m;
}

void install_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_umask = current_umask();
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      struct sigaction prev {};
      if (::sigaction(kSignals[i], nullptr, &prev) != 0) continue;
      // A signal the caller chose to ignore (nohup) stays ignored.
      if (!(prev.sa_flags & SA_SIGINFO) && prev.sa_handler == SIG_IGN) continue;
      g_previous[i] = prev;
      struct sigaction mine {};
      mine.sa_handler = on_signal;
      sigemptyset(&mine.sa_mask);
      mine.sa_flags = SA_RESTART;
      ::sigaction(kSignals[i], &mine, nullptr);
    }
  });
}

int take_slot(const char* name) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    const char* expected = nullptr;
    if (g_pending[i].compare_exchange_strong(expected, name)) return static_cast<int>(i);
  }
  throw Error("too many outputs open at once");
}

void release_slot(int& slot) {
  if (slot >= 0) g_pending[static_cast<std::size_t>(slot)].store(nullptr);
  slot = -1;
}

// Frees a slot only while it still holds `name`: a signal's clean-up may have emptied it meanwhile.
void release_slot_of(int& slot, const char* name) {
  if (slot >= 0) g_pending[static_cast<std::size_t>(slot)].compare_exchange_strong(name, nullptr);
  slot = -1;
}

// A second name of a file about to be replaced, beside its temporary (".part" becoming ".old"), by
// which a publication failing part way puts the file back. None (an empty name) where the target is
// no regular file, the file system makes no links, or the signal handler has no room left to see it.
struct SecondName {
  std::string name;
  int slot = -1;
};

SecondName second_name_of(const fs::path& target, std::string temp) {
  SecondName b;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return b;
  temp.replace(temp.size() - 5, 5, ".old");
  if (::link(target.c_str(), temp.c_str()) != 0) return b;
  try {
    b.slot = take_slot(temp.c_str());
  } catch (const Error&) {
    ::unlink(temp.c_str());
    return b;
  }
  b.name = std::move(temp);
  return b;
}

// The renames a live PublishedTogether holds back: each temporary (whose name its cleanup slot
// points to) and the name it takes at publication.
struct HeldRename {
  std::string temp;
  fs::path target, path;
  bool synced = true;
  int slot = -1;
};
struct HeldRenames {
  std::mutex lock;
  bool active = false;
  std::vector<std::unique_ptr<HeldRename>> held;
};

HeldRenames& held_renames() {
  static HeldRenames h;
  return h;
}

// The process id in `rest`, what follows "." + an output's name + "." in the name of a temporary
// or a second name of this set's making ("<pid>.XXXXXX.part", "<pid>.XXXXXX.old"); 0 for another name.
long maker_of(std::string_view rest) {
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 9 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || rest[0] == '0' || rest.size() != digits + 7 + (rest.ends_with(".old") ? 4 : 5)) return 0;
  if (rest[digits] != '.' || rest[digits + 7] != '.' || !(rest.ends_with(".part") || rest.ends_with(".old"))) return 0;
  for (std::size_t i = digits + 1; i < digits + 7; ++i)
    if (!std::isalnum(static_cast<unsigned char>(rest[i]))) return 0;
  return std::stol(std::string(rest.substr(0, digits)));
}

// Removes the temporaries and second names that runs which have ended (killed before their commit)
// left beside `target`: regular files at names of this set's making, of a process that is gone.
// A process whose id is in use may be the one writing them.
void clear_ended_runs_temporaries(const fs::path& target) {
  const std::string stem = "." + target.filename().string() + ".";
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  detail::for_each_leftover_name(folder, [&](const std::string& name) {
    if (!name.starts_with(stem)) return;
    const long pid = maker_of(std::string_view(name).substr(stem.size()));
    if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return;
    const fs::path entry = folder / name;
    struct stat st {};
    if (::lstat(entry.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(entry.c_str());
  });
}

[[noreturn]] void fail_errno(const std::string& what, const fs::path& p, int err) {
  throw Error(what + " " + p.string() + ": " + std::strerror(err)).with_os_error(err);
}

// Follows symbolic links from `p` to the node they end at (which may not exist).
fs::path follow_links(const fs::path& p) {
  fs::path cur = p;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return cur;
    std::error_code ec;
    fs::path next = fs::read_symlink(cur, ec);
    if (ec) return cur;
    cur = next.is_absolute() ? next : cur.parent_path() / next;
  }
  throw Error("too many levels of symbolic links: " + p.string());
}

// The number of the descriptor of this process that `p` names, its links followed (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N, /proc/<this process>/fd/N), whether it is open or not; -1 for
// another name.
int descriptor_number(const fs::path& p) {
  const std::string pid = std::to_string(::getpid());
  fs::path cur = p;
  for (int hops = 0; hops < 40; ++hops) {
    const std::string last = cur.filename().string();
    if (!last.empty() && last.size() < 10 &&
        std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      std::error_code ec;
      const fs::path parent = fs::canonical(cur.parent_path().empty() ? fs::path(".") : cur.parent_path(), ec);
      std::vector<std::string> parts;
      for (const auto& part : parent) parts.push_back(part.string());
      // /proc/<pid>/fd, or /proc/<pid>/task/<tid>/fd (/proc/thread-self/fd).
      const bool ours = !ec && parts.size() >= 4 && parts[0] == "/" && parts[1] == "proc" && parts[2] == pid &&
                        parts.back() == "fd" && (parts.size() == 4 || (parts.size() == 6 && parts[3] == "task"));
      if (ours) return std::stoi(last);
    }
    struct stat st {};
    if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    std::error_code ec;
    fs::path next = fs::read_symlink(cur, ec);
    if (ec) return -1;
    cur = next.is_absolute() ? next : cur.parent_path() / next;
  }
  return -1;
}

// The descriptor of this process that `p` names (see descriptor_number), or -1. Such a name is
// written through that descriptor: opening it anew would follow the link to a pipe that has no
// name, or open the redirected file again at its start, losing what `>>` appends to. A descriptor
// that was not open when the program started (its number may since be a file of the program's
// own) is refused: with `refused`, told there (the name is then one nothing may be written
// through, nor made at); without, by throwing base::Error naming it.
int named_descriptor(const fs::path& p, bool* refused = nullptr) {
  const int fd = descriptor_number(p);
  if (fd < 0) return -1;
  // A number that was free when the program started may since be a file of its own: the name
  // would write into that file.
  if (!open_at_start(fd)) {
    if (refused == nullptr)
      throw Error("the output " + p.string() + " names descriptor " + std::to_string(fd) +
                  ", which was not open when the program started: refused");
    *refused = true;
    return fd;
  }
  return ::fcntl(fd, F_GETFL) >= 0 ? fd : -1;
}

// Whether `p` is a node of the system's own folders (/dev/null, /dev/stdout, a /proc entry): a
// program that names one itself means that node, which is written into and never replaced. A
// folder below /dev that holds the user's files (/dev/shm) is not one of them.
bool system_node(const fs::path& p) {
  std::error_code ec;
  const fs::path parent = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  const fs::path folder = fs::canonical(parent, ec);
  if (ec) return false;
  auto at = folder.begin();
  if (at == folder.end() || *at != "/" || ++at == folder.end()) return false;
  if (*at == "proc") return true;
  return *at == "dev" && (++at == folder.end() || *at == "fd" || *at == "pts");
}

// The outputs the command line named (as given, and absolute), once told.
struct NamedOutputs {
  std::mutex lock;
  bool told = false;
  std::vector<std::string> given, absolute;
};

NamedOutputs& named_outputs() {
  static NamedOutputs n;
  return n;
}

std::string absolute_name(const fs::path& p) {
  std::error_code ec;
  const fs::path a = fs::absolute(p, ec);
  return (ec ? p : a).lexically_normal().string();
}

// Whether whatever is at `p` is replaced by the rename, never followed nor written through: a
// name of the program's own (one the command line did not give), but a node of the system's.
bool replaced_at(const fs::path& p) { return !follows_link_at(p) && !system_node(p); }

// Where a write to `p` lands: the end of its links at a name the user gave, `p` itself at a name
// of the program's own.
fs::path output_target(const fs::path& p) { return replaced_at(p) ? p : follow_links(p); }

// The status of the node a write to `target` lands on, without following a link at a name of
// the program's own (`target` is then that name): 0, or -1.
int target_status(const fs::path& path, const fs::path& target, struct stat& st) {
  return replaced_at(path) ? ::lstat(target.c_str(), &st) : ::stat(target.c_str(), &st);
}

fs::path folder_of(const fs::path& p) {
  fs::path dir = p.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

std::string over_input_message(const std::string& output, const std::string& input) {
  return "the output " + output + " is the input " + input + ": refused, it would destroy the input";
}

bool same_file(const auto& a, const auto& b) {
  // Two names of one descriptor ("-" is the standard output's) are one stream, a device's too.
  if (a.descriptor >= 0 && a.descriptor == b.descriptor) return true;
  if (a.key.empty() != b.key.empty()) return false;
  if (!a.key.empty()) return a.key == b.key;
  return a.dev == b.dev && a.ino == b.ino && !(a.shared_ok && b.shared_ok);
}

bool written_through(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode); }

}  // namespace

void outputs_named_by_command_line(int argc, const char* const* argv) {
  NamedOutputs& n = named_outputs();
  std::lock_guard<std::mutex> hold(n.lock);
  n.told = true;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view word = argv[i];
    std::vector<std::string_view> names = {word};
    if (word.starts_with("-") && word.find('=') != std::string_view::npos)
      names.push_back(word.substr(word.find('=') + 1));
    // A value glued to a short option ("-ofile"): the word past the option's letter.
    if (word.size() > 2 && word[0] == '-' && word[1] != '-') names.push_back(word.substr(2));
    for (const std::string_view name : names) {
      if (name.empty() || name == "-") continue;
      n.given.emplace_back(name);
      n.absolute.push_back(absolute_name(std::string(name)));
    }
  }
}

bool follows_link_at(const fs::path& path) {
  NamedOutputs& n = named_outputs();
  std::lock_guard<std::mutex> hold(n.lock);
  if (!n.told) return true;
  const std::string& given = path.string();
  if (std::find(n.given.begin(), n.given.end(), given) != n.given.end()) return true;
  return std::find(n.absolute.begin(), n.absolute.end(), absolute_name(path)) != n.absolute.end();
}

OutputNode resolve_output(const fs::path& path) {
  OutputNode node;
  if (!replaced_at(path)) node.descriptor = named_descriptor(path, &node.closed_at_start);
  if (node.descriptor >= 0) {
    node.target = path;
    node.through = true;
    return node;
  }
  node.target = output_target(path);
  struct stat st {};
  node.through = !replaced_at(path) && target_status(path, node.target, st) == 0 && written_through(st.st_mode);
  return node;
}

int open_through(const OutputNode& node) {
  if (node.closed_at_start) {
    errno = EBADF;
    return -1;
  }
  if (node.descriptor < 0) return ::open(node.target.c_str(), O_WRONLY | O_CLOEXEC);
  const int mode = ::fcntl(node.descriptor, F_GETFL);
  if (mode < 0) return -1;
  if ((mode & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  return ::fcntl(node.descriptor, F_DUPFD_CLOEXEC, 0);
}

int named_descriptor_number(const fs::path& path) { return descriptor_number(path); }

bool regular_file_at(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void refuse_device_prefix(const fs::path& prefix) {
  if (prefix.empty() || prefix == "-") return;
  struct stat st {};
  const bool special = named_descriptor(prefix) >= 0 ||
                       (::stat(prefix.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
  if (special) {
    throw Error("the output prefix " + prefix.string() +
                " names a device or a stream, not a file: the outputs are named after it, give a file name");
  }
}

void refuse_outputs_over_inputs(const std::vector<fs::path>& inputs, const std::vector<fs::path>& outputs) {
  OutputSet set;
  for (const auto& in : inputs) set.add_input(in);
  for (const auto& out : outputs) {
    if (out.empty() || out == "-") continue;
    struct stat st {};
    if (::stat(out.c_str(), &st) != 0) continue;
    bool exists = false;
    const OutputSet::Identity id = set.identify(out, exists);
    for (const auto& in : set.inputs_) {
      if (in.dev == id.dev && in.ino == id.ino && !(id.shared_ok && in.shared_ok)) {
        throw Error(over_input_message(out.string(), in.name));
      }
    }
  }
}

void refuse_repeated_outputs(const std::vector<fs::path>& outputs) {
  OutputSet set;
  std::vector<OutputSet::Identity> seen;
  for (const auto& out : outputs) {
    if (out.empty()) continue;
    bool exists = false;
    OutputSet::Identity id = out == "-" ? OutputSet::standard_output_identity() : set.identify(out, exists);
    for (const auto& earlier : seen) {
      if (same_file(id, earlier)) throw Error("the outputs " + earlier.name + " and " + id.name + " are the same file");
    }
    seen.push_back(std::move(id));
  }
}

std::vector<fs::path> files_under(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    out.push_back(it->path());
  return out;
}

namespace {

// An input that exists, by its identity (links followed; "-" is the standard input).
struct InputNode {
  dev_t dev = 0;
  ino_t ino = 0;
  const fs::path* path = nullptr;
};

std::vector<InputNode> existing_inputs(const std::vector<fs::path>& inputs) {
  std::vector<InputNode> nodes;
  for (const auto& in : inputs) {
    if (in.empty()) continue;
    struct stat st {};
    if ((in == "-" ? ::fstat(0, &st) : ::stat(in.c_str(), &st)) != 0) continue;
    nodes.push_back({st.st_dev, st.st_ino, &in});
  }
  return nodes;
}

bool is_device(mode_t mode) { return S_ISCHR(mode) || S_ISBLK(mode); }

// The first file under `folder` (links followed, sub-folders included) that is one of `inputs`,
// with that input. Devices are left out: one device may rightly be named in several places.
std::optional<std::pair<fs::path, const InputNode*>> input_under(const std::vector<InputNode>& inputs,
                                                                 const fs::path& folder) {
  for (const auto& file : files_under(folder)) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || is_device(st.st_mode)) continue;
    for (const auto& in : inputs) {
      if (in.dev == st.st_dev && in.ino == st.st_ino) return std::pair{file, &in};
    }
  }
  return std::nullopt;
}

// True when the name `name` is the canonical `folder` or lies under it: the links of its folders
// are followed, its last component is taken as it stands (a link there is a name in the folder,
// wherever it points).
bool name_lies_in(const fs::path& name, const fs::path& folder) {
  std::error_code ec;
  const fs::path last = name.filename();
  fs::path resolved;
  if (last.empty() || last == "." || last == "..") {
    resolved = fs::canonical(name, ec);
  } else {
    const fs::path parent = name.parent_path();
    resolved = fs::canonical(parent.empty() ? fs::path(".") : parent, ec) / last;
  }
  if (ec) return false;
  auto at = resolved.begin();
  for (const auto& part : folder) {
    if (at == resolved.end() || *at != part) return false;
    ++at;
  }
  return true;
}

}  // namespace

void refuse_inputs_in_folders(const std::vector<fs::path>& inputs, const std::vector<fs::path>& folders) {
  const std::vector<InputNode> nodes = existing_inputs(inputs);
  if (nodes.empty()) return;
  for (const auto& folder : folders) {
    if (auto held = input_under(nodes, folder)) {
      throw Error(over_input_message(held->first.string(), held->second->path->string()));
    }
  }
}

void refuse_emptying_folders_of_inputs(const std::vector<fs::path>& inputs, const std::vector<fs::path>& folders) {
  const std::vector<InputNode> nodes = existing_inputs(inputs);
  if (nodes.empty()) return;
  for (const auto& folder : folders) {
    struct stat top {};
    if (folder.empty() || ::stat(folder.c_str(), &top) != 0) continue;
    // `as`: the entry under another name than the input's (a link to it, or the file its link names).
    const auto refuse = [&](const InputNode& in, const fs::path& as = {}) {
      throw Error("refusing to empty the output folder " + folder.string() + ": it holds the input " +
                  in.path->string() + (as.empty() ? "" : " (as " + as.string() + ")"));
    };
    std::error_code ec;
    const fs::path where = fs::canonical(folder, ec);
    for (const auto& in : nodes) {
      if (*in.path != "-" && !ec && name_lies_in(*in.path, where)) refuse(in);
      // An entry that is no folder is removed itself.
      if (!S_ISDIR(top.st_mode) && !is_device(top.st_mode) && in.dev == top.st_dev && in.ino == top.st_ino) refuse(in);
    }
    if (S_ISDIR(top.st_mode)) {
      if (auto held = input_under(nodes, folder)) refuse(*held->second, held->first);
    }
  }
}

void remove_pending_outputs() noexcept {
  for (auto& slot : g_pending) {
    const char* name = slot.exchange(nullptr);
    if (name) ::unlink(name);
  }
}

RemovedOnSignal::RemovedOnSignal(const fs::path& path) : name_(path.string()) {
  install_once();
  slot_ = take_slot(name_.c_str());
}

RemovedOnSignal::~RemovedOnSignal() { release_slot_of(slot_, name_.c_str()); }

std::string_view empty_gzip() {
  // Header (no name, no time, Unix), an empty final stored-free block, CRC-32 0, length 0.
  static constexpr unsigned char kBytes[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                                             0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  return {reinterpret_cast<const char*>(kBytes), sizeof kBytes};
}

OutputSet::OutputSet(bool keep_existing, bool synced) : keep_existing_(keep_existing), synced_(synced) {
  install_once();
}

OutputSet::~OutputSet() {
  if (!committed_) discard();
}

OutputSet::Identity OutputSet::standard_output_identity() {
  Identity id;
  id.name = "-";
  id.key = "-";
  id.descriptor = STDOUT_FILENO;
  return id;
}

OutputSet::Identity OutputSet::identify(const fs::path& path, bool& exists) const {
  Identity id;
  id.name = path.string();
  if (path != "-") id.descriptor = descriptor_number(path);
  struct stat st {};
  int r = path == "-" ? ::fstat(0, &st) : ::stat(path.c_str(), &st);
  exists = r == 0;
  if (exists) {
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.shared_ok = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
    id.key.clear();
  } else {
    std::error_code ec;
    fs::path abs = fs::weakly_canonical(fs::absolute(follow_links(path), ec), ec);
    id.key = (ec ? fs::absolute(path) : abs).lexically_normal().string();
  }
  return id;
}

void OutputSet::add_input(const fs::path& path) {
  bool exists = false;
  Identity id = identify(path, exists);
  if (exists) inputs_.push_back(std::move(id));
}

void OutputSet::add_output(const fs::path& path) { declare(path, false); }

void OutputSet::add_own_output(const fs::path& path) {
  if (path.empty() || path == "-") throw Error("no output file named");
  declare(path, true);
}

void OutputSet::declare(const fs::path& path, bool own) {
  if (path.empty()) return;
  if (path == "-") {
    // Written by the program to its standard output, not through the set: checked only as the
    // stream it is (another name of it, /dev/stdout, is the same output).
    claim_standard_output("the output -");
    const Identity id = standard_output_identity();
    for (const auto& out : outputs_) {
      if (same_file(id, out)) throw Error("the outputs " + out.name + " and - are the same file");
    }
    outputs_.push_back(id);
    return;
  }
  bool exists = false;
  Identity id = identify(path, exists);
  if (find(path) && !id.shared_ok) throw Error("the output " + path.string() + " is named twice");
  for (const auto& in : inputs_) {
    if (same_file(id, in)) {
      throw Error(over_input_message(path.string(), in.name));
    }
  }
  for (const auto& out : outputs_) {
    if (same_file(id, out)) throw Error("the outputs " + out.name + " and " + path.string() + " are the same file");
  }
  struct stat lst {};
  if (keep_existing_ && ::lstat(path.c_str(), &lst) == 0) {
    throw Error("the output " + path.string() + " already exists and is not overwritten");
  }
  auto e = std::make_unique<Entry>();
  e->path = path;
  // A name the command line did not give is the program's own too: whatever is there, a FIFO or a
  // device among them, is replaced (a node of the system's folders is still written into).
  e->own = (own || replaced_at(path)) && !system_node(path);
  if (!e->own) e->descriptor = named_descriptor(path);
  e->target = e->own || e->descriptor >= 0 ? path : output_target(path);
  struct stat st {};
  if (e->descriptor >= 0) {
    const int mode = ::fcntl(e->descriptor, F_GETFL);
    if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) fail_errno("cannot write to", path, mode < 0 ? errno : EBADF);
  } else if ((e->own ? ::lstat(e->target.c_str(), &st) : ::stat(e->target.c_str(), &st)) == 0 && S_ISDIR(st.st_mode)) {
    throw Error("the output " + path.string() + " is a folder");
  } else if (!e->own && exists && written_through(st.st_mode)) {
    if (::access(e->target.c_str(), W_OK) != 0) fail_errno("cannot write to", path, errno);
  } else {
    check_folder(e->target);
  }
  outputs_.push_back(std::move(id));
  entries_.push_back(std::move(e));
}

void OutputSet::check_folder(const fs::path& path) const {
  fs::path dir = folder_of(path);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) fail_errno("cannot write", path, errno);
  if (!S_ISDIR(st.st_mode)) fail_errno("cannot write", path, ENOTDIR);
  if (::access(dir.c_str(), W_OK | X_OK) != 0) fail_errno("cannot write", path, errno);
}

OutputSet::Entry* OutputSet::find(const fs::path& path) {
  for (auto& e : entries_)
    if (e->path == path) return e.get();
  return nullptr;
}

const OutputSet::Entry* OutputSet::find(const fs::path& path) const {
  for (const auto& e : entries_)
    if (e->path == path) return e.get();
  return nullptr;
}

fs::path OutputSet::writing_name(const fs::path& path) const {
  const Entry* e = find(path);
  if (!e) return path;
  return e->temp.empty() ? e->target : e->temp;
}

int OutputSet::open(const fs::path& path) {
  if (path.empty() || path == "-") throw Error("no output file named");
  Entry* found = nullptr;
  for (auto& x : entries_) {
    if (!found && x->path == path && !x->opened) found = x.get();
  }
  if (!found) {
    add_output(path);
    found = entries_.back().get();
  }
  Entry& e = *found;
  if (e.descriptor >= 0) {
    OutputNode node;
    node.target = e.target;
    node.through = true;
    node.descriptor = e.descriptor;
    e.fd = open_through(node);
    if (e.fd < 0) fail_errno("cannot open", path, errno);
    e.opened = true;
    return e.fd;
  }
  struct stat st {};
  const bool exists = (e.own ? ::lstat(e.target.c_str(), &st) : ::stat(e.target.c_str(), &st)) == 0;
  if (!e.own && exists && written_through(st.st_mode)) {
    int fd = ::open(e.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) fail_errno("cannot open", path, errno);
    e.fd = fd;
    e.opened = true;
    return fd;
  }
  // A hidden name beside the target, unique to this run, that tells the process that made it: what
  // a run killed before its commit left at such names goes with the next run writing the output.
  clear_ended_runs_temporaries(e.target);
  std::string tmpl =
      (folder_of(e.target) / ("." + e.target.filename().string() + "." + std::to_string(::getpid()) + ".XXXXXX.part"))
          .string();
  int fd = ::mkostemps(tmpl.data(), 5, O_CLOEXEC);
  if (fd < 0) fail_errno("cannot create", path, errno);
  e.temp = tmpl;
  try {
    e.slot = take_slot(e.temp.c_str());
  } catch (...) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    e.temp.clear();
    throw;
  }
  // The file replaced keeps its permissions; a new one gets the usual ones.
  mode_t mode = exists && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : (0666 & ~g_umask);
  ::fchmod(fd, mode);
  e.fd = fd;
  e.opened = true;
  return fd;
}

void OutputSet::close(int fd) {
  for (auto& e : entries_) {
    if (e->fd != fd || fd < 0) continue;
    e->fd = -1;
    int err = 0;
    if (!e->temp.empty() && synced_ && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0 && !e->temp.empty()) err = errno;
    if (err != 0) fail_errno("cannot write", e->path, err);
    return;
  }
  ::close(fd);
}

void OutputSet::write(const fs::path& path, std::string_view data) {
  int fd = open(path);
  if (int err = write_all(fd, data); err != 0) {
    try {
      close(fd);
    } catch (...) {
      // the write failure is the one reported
    }
    fail_errno("cannot write", path, err);
  }
  close(fd);
}

PublishedTogether::PublishedTogether() {
  install_once();
  HeldRenames& h = held_renames();
  std::lock_guard<std::mutex> hold(h.lock);
  outer_ = !h.active;
  h.active = true;
}

PublishedTogether::~PublishedTogether() {
  if (!outer_) return;
  HeldRenames& h = held_renames();
  std::lock_guard<std::mutex> hold(h.lock);
  for (auto& r : h.held) {
    ::unlink(r->temp.c_str());
    release_slot_of(r->slot, r->temp.c_str());
  }
  h.held.clear();
  h.active = false;
}

void PublishedTogether::publish() {
  if (!outer_) return;
  // A run whose standard output lost what it printed has failed: it publishes nothing.
  check_standard_output();
  HeldRenames& h = held_renames();
  std::vector<std::unique_ptr<HeldRename>> held;
  {
    std::lock_guard<std::mutex> hold(h.lock);
    held.swap(h.held);
    h.active = false;
  }
  // Each file about to be replaced keeps a second name until every rename is done, so that a rename
  // failing part way puts back the files already replaced: the earlier set stays whole.
  std::vector<SecondName> backups(held.size());
  const auto drop_backups = [&] {
    for (auto& b : backups) {
      if (b.name.empty()) continue;
      ::unlink(b.name.c_str());
      release_slot_of(b.slot, b.name.c_str());
      b.name.clear();
    }
  };
  for (std::size_t i = 0; i < held.size(); ++i) backups[i] = second_name_of(held[i]->target, held[i]->temp);
  std::vector<fs::path> folders;
  for (std::size_t i = 0; i < held.size(); ++i) {
    HeldRename& r = *held[i];
    if (::rename(r.temp.c_str(), r.target.c_str()) != 0) {
      const int err = errno;
      // Back in the reverse order, so that a name renamed twice ends as it was before the first.
      for (std::size_t j = i; j-- > 0;) {
        if (!backups[j].name.empty()) {
          if (::rename(backups[j].name.c_str(), held[j]->target.c_str()) == 0) {
            release_slot_of(backups[j].slot, backups[j].name.c_str());
            backups[j].name.clear();
          }
        } else {
          ::unlink(held[j]->target.c_str());
        }
      }
      for (std::size_t j = i; j < held.size(); ++j) {
        ::unlink(held[j]->temp.c_str());
        release_slot_of(held[j]->slot, held[j]->temp.c_str());
      }
      drop_backups();
      fail_errno("cannot rename into place", r.path, err);
    }
    release_slot_of(r.slot, r.temp.c_str());
    const fs::path dir = folder_of(r.target);
    if (r.synced && std::find(folders.begin(), folders.end(), dir) == folders.end()) folders.push_back(dir);
  }
  drop_backups();
  for (const auto& dir : folders) sync_folder(dir);
}

fs::path PublishedTogether::held_name(const fs::path& path) {
  HeldRenames& h = held_renames();
  std::lock_guard<std::mutex> hold(h.lock);
  const fs::path wanted = path.lexically_normal();
  for (auto r = h.held.rbegin(); r != h.held.rend(); ++r) {
    if ((*r)->path.lexically_normal() == wanted || (*r)->target.lexically_normal() == wanted) return (*r)->temp;
  }
  return path;
}

void OutputSet::commit() {
  // A run whose standard output lost what it printed has failed: it publishes nothing (a scratch
  // set, which the run reads back itself, is no publication).
  if (synced_) {
    try {
      check_standard_output();
    } catch (...) {
      discard();
      throw;
    }
  }
  // While a PublishedTogether lives, the complete files keep their temporary names until it
  // publishes them (or removes them, when the run fails).
  {
    HeldRenames& h = held_renames();
    std::unique_lock<std::mutex> hold(h.lock);
    // A scratch set (unsynced) is read back by the run itself: never held.
    if (h.active && synced_) {
      hold.unlock();
      for (auto& e : entries_) {
        if (e->fd >= 0) close(e->fd);
      }
      hold.lock();
      for (auto& e : entries_) {
        if (e->temp.empty()) continue;
        auto r = std::make_unique<HeldRename>();
        r->temp = e->temp.string();
        r->target = e->target;
        r->path = e->path;
        r->synced = synced_;
        // The signal handler follows the held name from now on.
        r->slot = take_slot(r->temp.c_str());
        release_slot(e->slot);
        e->temp.clear();
        h.held.push_back(std::move(r));
      }
      committed_ = true;
      return;
    }
  }
  // Each file about to be replaced keeps a second name until the set is in place, so that a rename
  // failing part way can put back the files already renamed.
  std::vector<SecondName> backups(entries_.size());
  auto drop_backups = [&] {
    for (auto& b : backups) {
      if (b.name.empty()) continue;
      ::unlink(b.name.c_str());
      release_slot(b.slot);
      b.name.clear();
    }
  };
  std::vector<bool> renamed(entries_.size(), false);
  try {
    // Every file is flushed and closed before any takes its name: a write error found at the last
    // one leaves all the old files in place.
    for (auto& e : entries_) {
      if (e->fd >= 0) close(e->fd);
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (!entries_[i]->temp.empty()) backups[i] = second_name_of(entries_[i]->target, entries_[i]->temp.string());
    std::vector<fs::path> folders;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = *entries_[i];
      if (e.temp.empty()) continue;
      if (::rename(e.temp.c_str(), e.target.c_str()) != 0) {
        const int err = errno;
        for (std::size_t j = 0; j < i; ++j) {
          if (!renamed[j]) continue;
          const Entry& done = *entries_[j];
          if (!backups[j].name.empty()) {
            if (::rename(backups[j].name.c_str(), done.target.c_str()) == 0) {
              release_slot(backups[j].slot);
              backups[j].name.clear();
            }
          } else {
            ::unlink(done.target.c_str());
          }
        }
        fail_errno("cannot rename into place", e.path, err);
      }
      release_slot(e.slot);
      e.temp.clear();
      renamed[i] = true;
      fs::path dir = folder_of(e.target);
      bool seen = false;
      for (const auto& f : folders) seen = seen || f == dir;
      if (!seen) folders.push_back(dir);
    }
    drop_backups();
    // Make the renames themselves durable.
    if (!synced_) folders.clear();
    for (const auto& dir : folders) sync_folder(dir);
  } catch (...) {
    drop_backups();
    discard();
    throw;
  }
  committed_ = true;
}

void OutputSet::discard() {
  for (auto& e : entries_) {
    if (e->fd >= 0) {
      ::close(e->fd);
      e->fd = -1;
    }
    if (!e->temp.empty()) {
      ::unlink(e->temp.c_str());
      release_slot(e->slot);
      e->temp.clear();
    }
  }
}

bool is_output_temporary(std::string_view entry, std::string_view name) {
  if (entry.size() < name.size() + 2 || entry[0] != '.' || entry.substr(1, name.size()) != name ||
      entry[name.size() + 1] != '.' || !entry.ends_with(".part"))
    return false;
  const std::string_view rest = entry.substr(name.size() + 2);
  const auto random = [](std::string_view six) {
    return std::all_of(six.begin(), six.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
  };
  if (rest.size() == 6 + 5 && random(rest.substr(0, 6))) return true;
  return maker_of(rest) > 0;
}

}  // namespace orvan::base
