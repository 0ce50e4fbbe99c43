#include "orvan/base/set_switch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/temp_files.hpp"

namespace orvan::base {

namespace {

// A record names a set's own files only (SwitchLayout::files), so that one left at that name by
// anyone else can make a run rename or remove nothing but them.
constexpr std::size_t kLongestRecord = 4096;

struct Replaced {
  std::string suffix;
  bool had_old = false;  // an old file was there (and is kept under its second name)
  bool operator==(const Replaced&) const = default;
};

struct Record {
  long pid = 0;
  std::vector<Replaced> replaced;
  std::vector<std::string> removed;
  bool done = false;
  bool operator==(const Record&) const = default;
};

// A change that settling a switch's record needs and that the system refused, at `path` for `error`.
class SettleRefused : public SwitchRefused {
 public:
  SettleRefused(std::string message, std::string path, int error)
      : SwitchRefused(std::move(message)), path_(std::move(path)), error_(error) {}
  // The system's answer to a process that may not change the folder (or its file system).
  bool for_lack_of_rights() const { return error_ == EACCES || error_ == EPERM || error_ == EROFS; }
  const std::string& path() const { return path_; }
  int error() const { return error_; }

 private:
  std::string path_;
  int error_;
};

std::string why(int e) { return std::strerror(e); }

// A name of this process's own (it holds our process id, so no running process but this one uses
// it): what an earlier process of the same id left there is removed, never followed.
void clear_left(const std::string& path) {
  if (clear_own_name(path) != 0) throw Error(path + ": " + why(errno));
}

std::string backup_of(const std::string& target, long pid) { return target + ".old" + std::to_string(pid); }

bool present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool switchable(const SwitchLayout& L, std::string_view suffix) {
  return std::find(L.files.begin(), L.files.end(), suffix) != L.files.end();
}

// The set's name in the lines said: its prefix, or its folder's name for a set that is a folder.
std::string shown(const SwitchLayout& L, const std::string& prefix) {
  if (L.folder_set && prefix.size() > 1 && prefix.back() == '/') return prefix.substr(0, prefix.size() - 1);
  return prefix;
}

// The lock of a database is a lock on its lock file (the layout's: refhits' name file), which every
// database has and every reader opens: a command that can read the database can take it through a descriptor open for
// reading, whatever it may do with the folder (one it may traverse but not list included), and no file is made for it.
// A switch replaces that file: it locks the old one and the new one before its first rename, and puts the new one in
// place first, so that the file a command finds at that name is locked by a switch from before the switch's record is
// made to after it is gone (a database made anew included). A command that waited checks that the file it locked is
// still the one there.
std::string lock_file_of(const SwitchLayout& L, const std::string& prefix) { return prefix + L.lock_file; }

// Opens `path` for reading when it is a regular file (a device or a FIFO at that name never is:
// the command refuses it itself); -1 otherwise. `st` is what was opened.
int open_regular(const std::string& path, struct stat& st) {
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool still_at(const std::string& path, const struct stat& held) {
  struct stat now {};
  return ::stat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

// The shared lock of one database, one per database and process while it is held: taken while the
// process reads the database, its descriptor closed once no hold is left. The locks are taken and
// given back by the thread that runs the command.
struct SharedLock {
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;
  long owner = 0;  // the process that opened it: a forked child opens its own
  int holds = 0;
  bool given_back = false;  // the lock was dropped for a switch or a settling of this process
};

std::vector<std::unique_ptr<SharedLock>>& shared_locks() {
  static std::vector<std::unique_ptr<SharedLock>> all;
  return all;
}

void close_lock(SharedLock* lock) {
  auto& all = shared_locks();
  const auto at = std::find_if(all.begin(), all.end(), [&](const auto& l) { return l.get() == lock; });
  ::flock(lock->fd, LOCK_UN);
  ::close(lock->fd);
  if (at != all.end()) all.erase(at);
}

// An exclusive lock waits for every other holder of the file, this process's own descriptors too:
// the reading holds of this process are given back before it switches or settles a database (the
// files it reads are open already, and no command waits for a lock while it holds a shared one).
void give_back_shared_locks() {
  for (auto& l : shared_locks())
    if (l->owner == ::getpid() && !l->given_back) {
      ::flock(l->fd, LOCK_UN);
      l->given_back = true;
    }
}

enum class Taken { at_once, after_waiting, unusable };

// Takes the lock `op` on `fd`; held by another process, it is waited for once `waiting` is said.
Taken take_lock(int fd, int op, const std::string& waiting, std::FILE* say) {
  if (::flock(fd, op | LOCK_NB) == 0) return Taken::at_once;
  if (errno != EWOULDBLOCK && errno != EINTR) return Taken::unusable;
  if (say && !waiting.empty()) {
    std::fputs(waiting.c_str(), say);
    std::fflush(say);
  }
  while (::flock(fd, op) != 0)
    if (errno != EINTR) return Taken::unusable;
  return Taken::after_waiting;
}

// What a hold of a database's lock is for: its kind, and what a command that waits for it says.
enum class Purpose { reading, settling, switching };

std::string waiting_text(const SwitchLayout& L, const std::string& prefix, Purpose purpose) {
  const std::string others = "waiting for the other " + L.program + " commands that use this database to end";
  return L.line_start + shown(L, prefix) + ": " +
         (purpose == Purpose::reading
              ? "another " + L.program + " command is switching the files of this database; waiting for it to end"
          : purpose == Purpose::settling ? "a switch of its files is pending; " + others
                                         : others + ", to switch its files") +
         "\n";
}

// One reading hold of a database's lock, given back when dropped. Not held where the database has
// no lock file that this process can open, or its file system refuses the lock.
class ReadingHold {
 public:
  ReadingHold(const SwitchLayout& L, const std::string& prefix, std::FILE* say) {
    const std::string file = lock_file_of(L, prefix);
    bool said = false;
    for (;;) {
      struct stat st {};
      const int fd = open_regular(file, st);
      if (fd < 0) return;
      const long me = ::getpid();
      SharedLock* known = nullptr;
      for (auto& l : shared_locks()) {
        if (l->dev != st.st_dev || l->ino != st.st_ino) continue;
        if (l->owner != me) {
          // Opened by the process this one was forked from: what is locked through it is that one's.
          ::close(l->fd);
          *l = SharedLock{st.st_dev, st.st_ino, -1, me};
        }
        known = l.get();
        break;
      }
      if (known && known->fd >= 0 && !known->given_back) {
        ::close(fd);
        ++known->holds;
        lock_ = known;
        return;
      }
      const Taken taken = take_lock(fd, LOCK_SH, said ? std::string() : waiting_text(L, prefix, Purpose::reading), say);
      said = said || taken == Taken::after_waiting;
      if (taken == Taken::unusable) {
        ::close(fd);
        return;
      }
      // Replaced while this waited (a switch ended): the new file is locked.
      if (!still_at(file, st)) {
        ::close(fd);
        continue;
      }
      if (!known) {
        shared_locks().push_back(std::make_unique<SharedLock>());
        known = shared_locks().back().get();
        *known = SharedLock{st.st_dev, st.st_ino, -1, me};
      }
      if (known->fd >= 0) ::close(known->fd);
      known->fd = fd;
      known->given_back = false;
      ++known->holds;
      lock_ = known;
      return;
    }
  }
  ~ReadingHold() {
    if (!lock_ || lock_->owner != ::getpid()) return;
    if (--lock_->holds == 0) close_lock(lock_);
  }
  ReadingHold(const ReadingHold&) = delete;
  ReadingHold& operator=(const ReadingHold&) = delete;

 private:
  SharedLock* lock_ = nullptr;
};

// `fd`, the file `held` opened for reading, or in its place the same file opened for writing too
// where that is allowed (nothing is written through it): a file system that makes this lock a lock
// on the file's bytes grants an exclusive one only through a descriptor open for writing.
int for_writing_if_allowed(int fd, const std::string& path, const struct stat& held) {
  const int rw = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (rw < 0) return fd;
  struct stat st {};
  if (::fstat(rw, &st) != 0 || st.st_dev != held.st_dev || st.st_ino != held.st_ino) {
    ::close(rw);
    return fd;
  }
  ::close(fd);
  return rw;
}

// The exclusive lock of a database while this process switches or settles its files: on the name
// file there, and on the one a switch puts in its place (`incoming`, its temporary, when the switch
// replaces it). `held()`: the file at the name is locked, so a record found now is that of a process
// that is gone.
class ExclusiveHold {
 public:
  ExclusiveHold(const SwitchLayout& L, const std::string& prefix, Purpose purpose, std::FILE* say,
                const std::string& incoming = "") {
    give_back_shared_locks();
    const std::string file = lock_file_of(L, prefix);
    bool said = false;
    for (;;) {
      struct stat st {};
      int fd = open_regular(file, st);
      if (fd < 0) break;
      fd = for_writing_if_allowed(fd, file, st);
      const Taken taken = take_lock(fd, LOCK_EX, said ? std::string() : waiting_text(L, prefix, purpose), say);
      said = said || taken == Taken::after_waiting;
      if (taken == Taken::unusable) {
        ::close(fd);
        break;
      }
      if (still_at(file, st)) {
        old_ = fd;
        break;
      }
      ::close(fd);
    }
    if (incoming.empty()) return;
    struct stat st {};
    int fd = open_regular(incoming, st);
    if (fd < 0) return;
    fd = for_writing_if_allowed(fd, incoming, st);
    // Nobody else knows the file yet: the lock is had at once, or not at all.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      new_ = fd;
    else
      ::close(fd);
  }
  ~ExclusiveHold() {
    for (const int fd : {old_, new_})
      if (fd >= 0) ::close(fd);
  }
  ExclusiveHold(const ExclusiveHold&) = delete;
  ExclusiveHold& operator=(const ExclusiveHold&) = delete;
  bool held() const { return old_ >= 0; }

 private:
  int old_ = -1, new_ = -1;
};

std::string record_of(const SwitchLayout& L, const std::string& prefix) { return prefix + L.record_suffix; }

// The lock of one database's writer: on its index file (the layout's; followed through links),
// taken once it is the file at that name. Other writers of the database wait for it; readers never
// take it.
struct WriterLock {
  int fd = -1;        // -1: not locked (no index, or no such lock offered there)
  bool seen = false;  // an index was there: the one of `dev` and `ino`
  dev_t dev = 0;
  ino_t ino = 0;
};

// The writer locks this process holds, by database prefix.
std::map<std::string, WriterLock*>& writer_locks() {
  static std::map<std::string, WriterLock*> all;
  return all;
}

enum class IndexLock { locked, no_index, busy, unusable };

// Opens `index` and takes its writer lock, waiting (`blocking`) or not: `no_index` when there is no
// index file at that name to lock, `busy` when another holds it (not waiting).
IndexLock lock_index_file(const std::string& index, bool blocking, const std::string& waiting, std::FILE* say,
                          WriterLock& into) {
  bool said = false;
  for (;;) {
    // Only a regular file is opened (a device or a FIFO at that name never is: the command refuses
    // it itself); never made here. The type is checked again on what was opened.
    struct stat seen {};
    if (::stat(index.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return IndexLock::no_index;
    int fd = ::open(index.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return IndexLock::no_index;
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      return IndexLock::no_index;
    }
    fd = for_writing_if_allowed(fd, index, held);
    if (blocking) {
      const Taken taken = take_lock(fd, LOCK_EX, said ? std::string() : waiting, say);
      said = said || taken == Taken::after_waiting;
      if (taken == Taken::unusable) {
        ::close(fd);
        into = {-1, true, held.st_dev, held.st_ino};
        return IndexLock::unusable;
      }
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK) return IndexLock::busy;
      into = {-1, true, held.st_dev, held.st_ino};
      return IndexLock::unusable;
    }
    // Replaced while this waited (the writer before it switched the files): the new one is locked.
    struct stat now {};
    if (::stat(index.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
      into = {fd, true, held.st_dev, held.st_ino};
      return IndexLock::locked;
    }
    ::close(fd);
  }
}

// Under the folder's exclusive lock, before a switch of `prefix`: a writer of this process that
// built on the database must still hold its index. A database made since the writer began (no index
// then) is taken now, or refused while its own writer is at work on it.
void check_writer(const SwitchLayout& L, const std::string& prefix) {
  const auto at = writer_locks().find(prefix);
  if (at == writer_locks().end()) return;
  WriterLock& w = *at->second;
  const std::string index = prefix + L.index_file;
  struct stat st {};
  if (::stat(index.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // nothing there to lose
  if (w.seen ? st.st_dev == w.dev && st.st_ino == w.ino
             : lock_index_file(index, false, "", nullptr, w) != IndexLock::busy)
    return;
  throw SwitchRefused(shown(L, prefix) + ": another " + L.program +
                      " command changed this database while this one made its new files; "
                      "nothing changed (run this command again once the other has ended)\n");
}

std::string text_of(const SwitchLayout& L, const Record& r) {
  std::string t(L.head);
  t += "\npid ";
  t += std::to_string(r.pid);
  t += '\n';
  for (const auto& e : r.replaced) {
    t += "replace ";
    t += e.suffix;
    t += e.had_old ? " old\n" : " new\n";
  }
  for (const auto& s : r.removed) {
    t += "remove ";
    t += s;
    t += '\n';
  }
  t += r.done ? "done\n" : "begun\n";
  return t;
}

// The record is written through a temporary of its own (made anew) and renamed into place, so that
// a reader finds a whole record or the one before.
void write_record(const SwitchLayout& L, const std::string& record, const Record& r) {
  const std::string temp = record + ".tmp" + std::to_string(::getpid());
  const std::string text = text_of(L, r);
  clear_left(temp);
  const int fd = create_new_file(temp, 0644);
  const int e = write_all(fd, text);
  if (::close(fd) != 0 || e != 0) {
    const int err = e ? e : errno;
    ::unlink(temp.c_str());
    throw Error(temp + ": write failed: " + why(err));
  }
  if (::rename(temp.c_str(), record.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw Error(record + ": " + why(err));
  }
}

std::optional<Record> parse(const SwitchLayout& L, const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return std::nullopt;  // a record always ends its last line
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() < 3 || lines.front() != L.head || !lines[1].starts_with("pid ")) return std::nullopt;
  const std::string pid = lines[1].substr(4);
  if (pid.empty() || pid.size() > 9 ||
      !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  Record r;
  r.pid = std::stol(pid);
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("replace ")) {
      const std::size_t space = line.rfind(' ');
      const std::string suffix = line.substr(8, space - 8), kind = line.substr(space + 1);
      if (space < 8 || !switchable(L, suffix) || (kind != "old" && kind != "new")) return std::nullopt;
      r.replaced.push_back({suffix, kind == "old"});
    } else if (line.starts_with("remove ") && switchable(L, line.substr(7))) {
      r.removed.push_back(line.substr(7));
    } else {
      return std::nullopt;
    }
  }
  if (lines.back() != "begun" && lines.back() != "done") return std::nullopt;
  r.done = lines.back() == "done";
  return r;
}

// Brings the files named by a record to the old set (a switch not done) or the new one (done), and
// removes the record last: killed again meanwhile, the same record is settled again.
void settle(const SwitchLayout& L, const std::string& prefix, const std::string& record, const Record& r) {
  const std::string verb = r.done ? "finished" : "rolled back";
  auto fail = [&](const std::string& path, int e) {
    throw SettleRefused(record + ": a switch of the files of " + shown(L, prefix) +
                            " was killed before its end and cannot be " + verb + " here (" + path + ": " + why(e) +
                            ")\n",
                        path, e);
  };
  auto remove = [&](const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(path, errno);
  };
  for (const auto& e : r.replaced) {
    const std::string target = switch_target(L, prefix + e.suffix);
    const std::string backup = backup_of(target, r.pid);
    if (r.done) {
      if (e.had_old) remove(backup);
      continue;
    }
    if (e.had_old) {
      // Killed before the new file took its name, the second name is a link to the file still
      // there: renaming one link of a file over another does nothing, so that one is removed.
      if (same_file(backup, target)) {
        remove(backup);
      } else if (present(backup) && ::rename(backup.c_str(), target.c_str()) != 0) {
        fail(target, errno);
      }
    } else {
      remove(target);
    }
    remove(switch_temp(L, prefix + e.suffix, r.pid));
  }
  if (r.done)
    for (const auto& s : r.removed) remove(prefix + s);
  remove(record);
}

// Whether the process `pid` may be running: its id is in use (by it, or by a later process that
// took the id, which cannot be told apart). A record of this process's own id is an earlier
// process's: this one looks for a record only before it writes its own.
bool may_run(long pid) {
  if (pid <= 0 || pid == ::getpid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// The record of a switch of `prefix` that is there, read whole; none when there is none. One that is
// no switch's (a link, a folder, other bytes) is refused naming it, and nothing is changed.
std::optional<Record> read_record(const SwitchLayout& L, const std::string& prefix) {
  const std::string record = record_of(L, prefix);
  struct stat st {};
  if (::lstat(record.c_str(), &st) != 0) return std::nullopt;
  const std::string refused = record + ": not the record of a switch of the files of " + shown(L, prefix) + " that " +
                              L.program + " keeps there (";
  if (!S_ISREG(st.st_mode))
    throw SwitchRefused(refused +
                        (S_ISLNK(st.st_mode)   ? "a link"
                         : S_ISDIR(st.st_mode) ? "a folder"
                                               : "not a file") +
                        "); nothing changed\n");
  std::string text;
  if (static_cast<std::size_t>(st.st_size) <= kLongestRecord) {
    const int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw SwitchRefused(record + ": " + why(errno) + "\n");
    char buf[kLongestRecord + 1];
    ssize_t n = 0, got;
    while ((got = ::read(fd, buf + n, sizeof buf - static_cast<std::size_t>(n))) > 0) n += got;
    ::close(fd);
    text.assign(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  }
  std::optional<Record> r = text.size() <= kLongestRecord ? parse(L, text) : std::nullopt;
  if (!r) throw SwitchRefused(refused + "other bytes); nothing changed\n");
  return r;
}

// The first folder in which settling `r` would rename or remove a file and that this process may
// not change (its error in `error`); empty when it may change them all.
std::string folder_closed_to_settling(const SwitchLayout& L, const std::string& prefix, const Record& r, int& error) {
  std::vector<std::string> changed{record_of(L, prefix)};
  for (const auto& e : r.replaced) changed.push_back(switch_target(L, prefix + e.suffix));
  if (r.done)
    for (const auto& s : r.removed) changed.push_back(prefix + s);
  for (const auto& path : changed) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::string name = folder.empty() ? std::string(".") : folder.string();
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      error = errno;
      return name;
    }
  }
  return {};
}

// What a reader says when it reads the set that a killed switch it may not settle leaves.
void say_kept(const SwitchLayout& L, const std::string& prefix, const Record& r, const std::string& path, int error,
              std::FILE* say) {
  std::fprintf(say,
               "%s%s: a switch of its files was killed before its end, and this command may not settle it (%s: %s); "
               "it reads %s, which the next command that settles the switch keeps\n",
               L.line_start.c_str(), shown(L, prefix).c_str(), path.c_str(), why(error).c_str(),
               r.done ? "the new database" : "the database as it was before");
}

// Settles the switch of `prefix` whose record is there. Holding the lock of the database's folder
// alone (`alone`), this process knows the one that wrote the record is gone; where no lock can be
// had, only a record whose process has ended is settled: one whose process may run is refused. A
// reader (`reading`) that may not make the changes leaves the record as it is and gets it back, to
// read the set that the record's settling keeps.
std::optional<Record> settle_left(const SwitchLayout& L, const std::string& prefix, std::FILE* say, bool alone,
                                  bool reading = false) {
  const std::string record = record_of(L, prefix);
  const std::optional<Record> r = read_record(L, prefix);
  if (!r) return std::nullopt;
  if (!alone && may_run(r->pid)) {
    const std::string pid = std::to_string(r->pid);
    throw SwitchRefused(record + ": the switch of the files of " + shown(L, prefix) + " by process " + pid +
                        " is not over, and no lock can be had here to wait for it; nothing changed (run this "
                        "command again once process " +
                        pid + " has ended)\n");
  }
  if (reading) {
    int error = 0;
    if (const std::string closed = folder_closed_to_settling(L, prefix, *r, error); !closed.empty()) {
      say_kept(L, prefix, *r, closed, error, say);
      return r;
    }
  }
  try {
    settle(L, prefix, record, *r);
  } catch (const SettleRefused& e) {
    // Refused part way (a folder that only lets each user remove their own files): what was done
    // is part of the same settling, which the next command that may finish it takes up again.
    if (!reading || !e.for_lack_of_rights()) throw;
    say_kept(L, prefix, *r, e.path(), e.error(), say);
    return r;
  }
  std::fprintf(
      say, "%s%s: a switch of its files was killed before its end; %s\n", L.line_start.c_str(),
      shown(L, prefix).c_str(),
      r->done ? "finished it: the database is the new one" : "rolled it back: the database is the one it was before");
  return std::nullopt;
}

bool record_there(const SwitchLayout& L, const std::string& prefix) {
  struct stat st {};
  return ::lstat(record_of(L, prefix).c_str(), &st) == 0;
}

// The process ids that `rest`, what follows a database file's name in a name a writer gives its
// temporaries, holds: one or two ".tmp" and an id (a temporary, or one of a temporary's own), or
// ".old" and an id (an old file's second name, `old`). Empty for any other name.
std::vector<long> pids_in(std::string_view rest, bool old) {
  std::vector<long> pids;
  const std::string_view tag = old ? ".old" : ".tmp";
  while (!rest.empty()) {
    if (!rest.starts_with(tag) || pids.size() == (old ? 1u : 2u)) return {};
    rest.remove_prefix(tag.size());
    std::size_t digits = 0;
    while (digits < rest.size() && digits < 9 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || rest.substr(0, digits).starts_with('0')) return {};
    pids.push_back(std::stol(std::string(rest.substr(0, digits))));
    rest.remove_prefix(digits);
  }
  return pids;
}

// Removes what writers of `prefix` that have ended left beside its files: their temporaries and the
// old files' second names (a switch of theirs left half done is settled before this runs).
void clear_ended_writers_files(const SwitchLayout& L, const std::string& prefix) {
  for (const std::string& suffix : L.files) clear_ended_temporaries(switch_target(L, prefix + suffix), true);
  clear_ended_temporaries(record_of(L, prefix), false);
}

}  // namespace

std::string switch_target(const std::string& path) {
  try {
    return resolve_output(path).target.string();
  } catch (const Error&) {
    return path;
  }
}

std::string switch_temp(const std::string& path, long pid) {
  return switch_target(path) + ".tmp" + std::to_string(pid);
}

std::string switch_target(const SwitchLayout& layout, const std::string& path) {
  return layout.own_names ? path : switch_target(path);
}

std::string switch_temp(const SwitchLayout& layout, const std::string& path, long pid) {
  return switch_target(layout, path) + ".tmp" + std::to_string(pid);
}

std::string own_switch_temp(const SwitchLayout& layout, const std::string& path) {
  std::string temp = switch_temp(layout, path, ::getpid());
  clear_left(temp);
  return temp;
}

void clear_ended_temporaries(const std::string& target, bool second_names) {
  const std::filesystem::path path(target);
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  const std::string base = path.filename().string();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= base.size() || !name.starts_with(base)) continue;
    const std::string_view rest = std::string_view(name).substr(base.size());
    std::vector<long> pids = pids_in(rest, false);
    if (pids.empty() && second_names) pids = pids_in(rest, true);
    if (pids.empty() ||
        std::any_of(pids.begin(), pids.end(), [](long pid) { return pid == ::getpid() || may_run(pid); }))
      continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(it->path().c_str());
  }
}

std::string own_switch_temp(const std::string& path) {
  std::string temp = switch_temp(path, ::getpid());
  clear_left(temp);
  return temp;
}

struct DatabaseSwitch::Impl {
  const SwitchLayout* layout = nullptr;
  std::string prefix, record_name;
  std::vector<std::string> replaced;
  Record r;
  std::vector<std::string> kept;  // the old files' second names made so far
  bool placed = false, finished = false;
  std::unique_ptr<ExclusiveHold> alone;  // the database's exclusive lock, from the switch's start to its end

  void drop() {
    for (const auto& b : kept) ::unlink(b.c_str());
    kept.clear();
    for (const auto& s : replaced) ::unlink(switch_temp(*layout, prefix + s, r.pid).c_str());
  }
};

DatabaseSwitch::DatabaseSwitch(const SwitchLayout& layout, const std::string& prefix,
                               const std::vector<std::string>& replaced, const std::vector<std::string>& removed)
    : impl_(std::make_unique<Impl>()) {
  impl_->layout = &layout;
  impl_->prefix = prefix;
  impl_->record_name = record_of(layout, prefix);
  impl_->replaced = replaced;
  impl_->r.pid = ::getpid();
  impl_->r.removed = removed;
}

DatabaseSwitch::~DatabaseSwitch() {
  if (!impl_->placed) {
    impl_->drop();
  } else if (!impl_->finished) {
    try {
      settle(*impl_->layout, impl_->prefix, impl_->record_name, impl_->r);
    } catch (const std::exception&) {
      // The record stays: the next command that names the database rolls the switch back.
    }
  }
}

void DatabaseSwitch::put_in_place() {
  // A run whose standard output lost what it printed has failed: it switches nothing in.
  check_standard_output();
  Impl& m = *impl_;
  const SwitchLayout& L = *m.layout;
  // Readers of the database end first, and none begins until the switch is over.
  const bool replaces_lock = std::find(m.replaced.begin(), m.replaced.end(), L.lock_file) != m.replaced.end();
  m.alone = std::make_unique<ExclusiveHold>(L, m.prefix, Purpose::switching, stderr,
                                            replaces_lock ? switch_temp(L, lock_file_of(L, m.prefix), m.r.pid) : "");
  // A record there now is that of a process gone (where no lock can be had, refused while its
  // process may run): its switch is settled before this one begins.
  settle_left(L, m.prefix, stderr, m.alone->held());
  check_writer(L, m.prefix);
  for (const auto& s : m.replaced) {
    const std::string target = switch_target(L, m.prefix + s);
    struct stat st {};
    const bool had_old = ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (had_old) {
      // A second name for the old file, made anew where an earlier process of our id may have
      // left one.
      const std::string backup = backup_of(target, m.r.pid);
      clear_left(backup);
      if (::link(target.c_str(), backup.c_str()) != 0) throw Error(backup + ": " + why(errno));
      m.kept.push_back(backup);
    }
    m.r.replaced.push_back({s, had_old});
  }
  write_record(L, m.record_name, m.r);
  m.placed = true;
  // The lock file first: a command that finds any file of the new set finds it, locked.
  std::vector<std::string> order = m.replaced;
  std::stable_partition(order.begin(), order.end(), [&](const std::string& s) { return s == L.lock_file; });
  for (const auto& s : order)
    if (::rename(switch_temp(L, m.prefix + s, m.r.pid).c_str(), switch_target(L, m.prefix + s).c_str()) != 0)
      throw Error(m.prefix + s + ": " + why(errno));
}

void DatabaseSwitch::finish() {
  Impl& m = *impl_;
  Record done = m.r;
  done.done = true;
  write_record(*m.layout, m.record_name, done);
  m.finished = true;
  settle(*m.layout, m.prefix, m.record_name, done);
  m.alone.reset();
}

void switch_database(const SwitchLayout& layout, const std::string& prefix, const std::vector<std::string>& replaced,
                     const std::vector<std::string>& removed) {
  DatabaseSwitch s(layout, prefix, replaced, removed);
  s.put_in_place();
  s.finish();
}

namespace {

// Settles a switch of `prefix` that a killed process left; for a reader that may not, gives its
// record back, left as it is.
std::optional<Record> settle_pending(const SwitchLayout& L, const std::string& prefix, std::FILE* say, bool reading) {
  if (!record_there(L, prefix)) return std::nullopt;
  // Settled only alone: a switch that is running holds the lock until its record is gone. Where no
  // lock can be had, the record's process is asked instead.
  const ExclusiveHold alone(L, prefix, Purpose::settling, say);
  return settle_left(L, prefix, say, alone.held(), reading);
}

}  // namespace

void finish_interrupted_switch(const SwitchLayout& layout, const std::string& prefix, std::FILE* say) {
  settle_pending(layout, prefix, say, false);
}

DatabaseFiles::DatabaseFiles(DatabaseFiles&& other) noexcept
    : prefix(std::move(other.prefix)), files(std::move(other.files)) {
  other.files.clear();
}

DatabaseFiles::~DatabaseFiles() {
  for (const File& f : files)
    if (f.fd >= 0) ::close(f.fd);
}

int DatabaseFiles::fd(const std::string& suffix) const {
  for (const File& f : files)
    if (f.suffix == suffix) return f.fd;
  return -1;
}

namespace {

// The file of `suffix` opened at `path` (none there: not `there`).
DatabaseFiles::File open_file_at(std::string_view suffix, const std::string& path) {
  DatabaseFiles::File f;
  f.suffix = suffix;
  f.from = path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    f.there = true;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.fd = open_regular(path, st);
    // What was opened is what was seen at the name (else the set is found moved and opened anew).
    if (f.fd >= 0 && (st.st_dev != f.dev || st.st_ino != f.ino)) f.ino = ~f.ino;
  }
  return f;
}

// The files of `prefix` as settling the killed switch `r` leaves them, each opened where it is now,
// nothing changed: a switch not done gives the old files back (a replaced one under its second name,
// or at its name where the switch was killed before renaming over it, or once it was put back), the
// files it made none and those it removes still at their names; a switch done keeps the files at the
// names, those it removes none.
DatabaseFiles open_kept_files(const SwitchLayout& L, const std::string& prefix, const Record& r) {
  DatabaseFiles set;
  set.prefix = prefix;
  for (const std::string& suffix : L.files) {
    const std::string name = prefix + suffix;
    std::string path = name;
    const auto replaced =
        std::find_if(r.replaced.begin(), r.replaced.end(), [&](const Replaced& e) { return e.suffix == suffix; });
    if (replaced != r.replaced.end() && !r.done) {
      const std::string backup = backup_of(switch_target(L, name), r.pid);
      path = !replaced->had_old ? std::string() : present(backup) ? backup : name;
    } else if (r.done && std::find(r.removed.begin(), r.removed.end(), suffix) != r.removed.end()) {
      path.clear();
    }
    if (path.empty()) {
      DatabaseFiles::File none;
      none.suffix = suffix;
      set.files.push_back(std::move(none));
    } else {
      set.files.push_back(open_file_at(suffix, path));
    }
  }
  return set;
}

}  // namespace

DatabaseFiles open_database_files(const SwitchLayout& layout, const std::string& prefix) {
  DatabaseFiles set;
  set.prefix = prefix;
  for (const std::string& suffix : layout.files) set.files.push_back(open_file_at(suffix, prefix + suffix));
  return set;
}

namespace {

// Whether every name of `set` still gives the file it opened (or still none), and no switch of the
// database is under way: then the set was the database's at one moment, whatever ran meanwhile. A
// switch holds its record from before its first rename to after its last. A set kept by a killed
// switch's record (`kept`) is in place while that record is still there as it was, and each file
// still at the name it was opened by.
bool in_place(const SwitchLayout& L, const DatabaseFiles& set, const std::optional<Record>& kept) {
  if (kept ? read_record(L, set.prefix) != kept : record_there(L, set.prefix)) return false;
  for (const DatabaseFiles::File& f : set.files) {
    if (kept && f.from.empty()) continue;  // none in the kept set, whatever is at the name
    struct stat st {};
    const bool there = ::stat(f.from.c_str(), &st) == 0;
    if (there != f.there || (there && (st.st_dev != f.dev || st.st_ino != f.ino))) return false;
  }
  return kept ? read_record(L, set.prefix) == kept : !record_there(L, set.prefix);
}

// The sets read by this process now, the latest last; their files are opened through them.
std::mutex held_sets_guard;
std::vector<const DatabaseFiles*>& held_sets() {
  static std::vector<const DatabaseFiles*> all;
  return all;
}

}  // namespace

namespace {
// Calls visit(set, suffix) for each held set whose prefix begins `path`, the latest held first,
// under the held sets' guard, until it returns true.
template <class Visit>
void for_each_holding_set(const std::string& path, Visit visit) {
  const std::lock_guard<std::mutex> hold(held_sets_guard);
  const auto& sets = held_sets();
  for (auto at = sets.rbegin(); at != sets.rend(); ++at) {
    const DatabaseFiles& set = **at;
    if (path.starts_with(set.prefix) && visit(set, path.substr(set.prefix.size()))) return;
  }
}
}  // namespace

std::string held_file(const std::string& path) {
  static const bool by_descriptor = ::access("/proc/self/fd", X_OK) == 0;
  if (!by_descriptor) return path;
  std::string held = path;
  // Opened anew through the descriptor: an offset of its own, and the same file whatever is at the
  // name now. A file the set has none of is none, whatever is at the name now (a later switch's,
  // or the one a killed switch made, which its settling removes): a name that is nothing's.
  for_each_holding_set(path, [&](const DatabaseFiles& set, const std::string& suffix) {
    if (const int fd = set.fd(suffix); fd >= 0) {
      held = "/proc/self/fd/" + std::to_string(fd);
      return true;
    }
    for (const DatabaseFiles::File& f : set.files)
      if (f.suffix == suffix && !f.there) {
        held = "/proc/self/fd/none";
        return true;
      }
    return false;
  });
  return held;
}

bool held_as_absent(const std::string& path) {
  bool absent = false;
  for_each_holding_set(path, [&](const DatabaseFiles& set, const std::string& suffix) {
    for (const DatabaseFiles::File& f : set.files)
      if (f.suffix == suffix) {
        absent = !f.there;
        return true;
      }
    return false;
  });
  return absent;
}

struct DatabaseReading::Impl {
  std::vector<std::unique_ptr<ReadingHold>> holds;
  std::vector<DatabaseFiles> sets;
  ~Impl() {
    const std::lock_guard<std::mutex> hold(held_sets_guard);
    auto& all = held_sets();
    for (const DatabaseFiles& set : sets) std::erase(all, &set);
  }
};

DatabaseReading::DatabaseReading(const SwitchLayout& layout, const std::vector<std::string>& prefixes, std::FILE* say)
    : impl_(std::make_unique<Impl>()) {
  const SwitchLayout& L = layout;
  // The records of killed switches that this process may not settle, by database: it reads the
  // set that settling each one keeps.
  std::map<std::string, Record> unsettled;
  for (;;) {
    for (const auto& p : prefixes) impl_->holds.push_back(std::make_unique<ReadingHold>(L, p, say));
    // Held, the databases have no switch running: a record there is a killed process's, settled
    // alone (the holds given back meanwhile), and all are held again.
    std::vector<std::optional<Record>> kept;
    std::optional<std::string> left;
    for (const auto& p : prefixes) {
      std::optional<Record> r = read_record(L, p);
      const auto known = unsettled.find(p);
      if (r && (known == unsettled.end() || known->second != *r)) {
        left = p;
        break;
      }
      kept.push_back(std::move(r));
    }
    if (left) {
      impl_->holds.clear();
      if (std::optional<Record> r = settle_pending(L, *left, say, true))
        unsettled[*left] = std::move(*r);
      else
        unsettled.erase(*left);
      continue;
    }
    // Every file is opened before the command's work begins: read through these, a database
    // switched meanwhile (a command that could not lock, or a switch that no lock keeps off) is
    // read whole from the files it had.
    for (std::size_t i = 0; i < prefixes.size(); ++i)
      impl_->sets.push_back(kept[i] ? open_kept_files(L, prefixes[i], *kept[i]) : open_database_files(L, prefixes[i]));
    bool whole = true;
    for (std::size_t i = 0; i < prefixes.size() && whole; ++i) whole = in_place(L, impl_->sets[i], kept[i]);
    if (whole) break;
    // Switched while its files were opened: they are opened again.
    impl_->sets.clear();
    impl_->holds.clear();
  }
  const std::lock_guard<std::mutex> hold(held_sets_guard);
  for (const DatabaseFiles& set : impl_->sets) held_sets().push_back(&set);
}

DatabaseReading::~DatabaseReading() = default;

struct DatabaseWriting::Impl {
  std::string prefix;
  WriterLock lock;
  ~Impl() {
    writer_locks().erase(prefix);
    if (lock.fd >= 0) ::close(lock.fd);
  }
};

DatabaseWriting::DatabaseWriting(const SwitchLayout& layout, const std::string& prefix, std::FILE* say)
    : impl_(std::make_unique<Impl>()) {
  const SwitchLayout& L = layout;
  impl_->prefix = prefix;
  const std::string waiting = L.line_start + shown(L, prefix) + ": another " + L.program +
                              " command is writing this database; waiting for it to end\n";
  // A switch left by a killed process is settled before the index file is locked: rolled back or
  // finished, it puts another file at that name. So is one that the writer waited for left.
  for (bool said = false;; said = true) {
    finish_interrupted_switch(L, prefix, say);
    if (lock_index_file(prefix + L.index_file, true, said ? std::string() : waiting, say, impl_->lock) ==
            IndexLock::no_index ||
        !record_there(L, prefix))
      break;
    if (impl_->lock.fd >= 0) ::close(impl_->lock.fd);
    impl_->lock = WriterLock{};
  }
  writer_locks()[prefix] = &impl_->lock;
  clear_ended_writers_files(L, prefix);
}

DatabaseWriting::~DatabaseWriting() = default;

}  // namespace orvan::base
