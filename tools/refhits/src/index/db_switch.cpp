#include "orvan/refhits/db_switch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/refhits/files.hpp"

namespace orvan::refhits {

namespace {

constexpr std::string_view kRecordSuffix = ".pending";
constexpr std::string_view kHead = "refhits database switch";
// A record names a database's own files only, so that one left at that name by anyone else can
// make a run rename or remove nothing but them.
constexpr std::string_view kSwitchable[] = {".comp.b", ".length.b", ".name", ".seq.b", ".decon.comp.b", ".decon.b"};
constexpr std::size_t kLongestRecord = 4096;

struct Replaced {
  std::string suffix;
  bool had_old = false;  // an old file was there (and is kept under its second name)
};

struct Record {
  long pid = 0;
  std::vector<Replaced> replaced;
  std::vector<std::string> removed;
  bool done = false;
};

std::string why(int e) { return std::strerror(e); }

// A name of this process's own (it holds our process id, so no running process but this one uses
// it): what an earlier process of the same id left there is removed, never followed.
void clear_left(const std::string& path) {
  if (base::clear_own_name(path) != 0) throw base::Error(path + ": " + why(errno));
}

std::string backup_of(const std::string& target, long pid) { return target + ".old" + std::to_string(pid); }

bool present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool switchable(std::string_view suffix) {
  return std::find(std::begin(kSwitchable), std::end(kSwitchable), suffix) != std::end(kSwitchable);
}

std::string text_of(const Record& r) {
  std::string t(kHead);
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
void write_record(const std::string& record, const Record& r) {
  const std::string temp = record + ".tmp" + std::to_string(::getpid());
  const std::string text = text_of(r);
  clear_left(temp);
  const int fd = base::create_new_file(temp, 0644);
  const int e = base::write_all(fd, text);
  if (::close(fd) != 0 || e != 0) {
    const int err = e ? e : errno;
    ::unlink(temp.c_str());
    throw base::Error(temp + ": write failed: " + why(err));
  }
  if (::rename(temp.c_str(), record.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw base::Error(record + ": " + why(err));
  }
}

std::optional<Record> parse(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return std::nullopt;  // a record always ends its last line
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() < 3 || lines.front() != kHead || !lines[1].starts_with("pid ")) return std::nullopt;
  const std::string pid = lines[1].substr(4);
  if (pid.empty() || pid.size() > 9 || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  Record r;
  r.pid = std::stol(pid);
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("replace ")) {
      const std::size_t space = line.rfind(' ');
      const std::string suffix = line.substr(8, space - 8), kind = line.substr(space + 1);
      if (space < 8 || !switchable(suffix) || (kind != "old" && kind != "new")) return std::nullopt;
      r.replaced.push_back({suffix, kind == "old"});
    } else if (line.starts_with("remove ") && switchable(line.substr(7))) {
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
void settle(const std::string& prefix, const std::string& record, const Record& r) {
  const std::string verb = r.done ? "finished" : "rolled back";
  auto fail = [&](const std::string& path, int e) {
    throw ExitError(record + ": a switch of the files of " + prefix + " was killed before its end and cannot be " +
                        verb + " here (" + path + ": " + why(e) + ")\n",
                    1);
  };
  auto remove = [&](const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(path, errno);
  };
  for (const auto& e : r.replaced) {
    const std::string target = switch_target(prefix + e.suffix);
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
    remove(switch_temp(prefix + e.suffix, r.pid));
  }
  if (r.done)
    for (const auto& s : r.removed) remove(prefix + s);
  remove(record);
}

}  // namespace

std::string switch_target(const std::string& path) {
  try {
    return base::resolve_output(path).target.string();
  } catch (const base::Error&) {
    return path;
  }
}

std::string switch_temp(const std::string& path, long pid) { return switch_target(path) + ".tmp" + std::to_string(pid); }

std::string own_switch_temp(const std::string& path) {
  std::string temp = switch_temp(path, ::getpid());
  clear_left(temp);
  return temp;
}

struct DatabaseSwitch::Impl {
  std::string prefix, record_name;
  std::vector<std::string> replaced;
  Record r;
  std::vector<std::string> kept;  // the old files' second names made so far
  bool placed = false, finished = false;

  void drop() {
    for (const auto& b : kept) ::unlink(b.c_str());
    kept.clear();
    for (const auto& s : replaced) ::unlink(switch_temp(prefix + s, r.pid).c_str());
  }
};

DatabaseSwitch::DatabaseSwitch(const std::string& prefix, const std::vector<std::string>& replaced,
                               const std::vector<std::string>& removed)
    : impl_(std::make_unique<Impl>()) {
  impl_->prefix = prefix;
  impl_->record_name = prefix + std::string(kRecordSuffix);
  impl_->replaced = replaced;
  impl_->r.pid = ::getpid();
  impl_->r.removed = removed;
}

DatabaseSwitch::~DatabaseSwitch() {
  if (!impl_->placed) {
    impl_->drop();
  } else if (!impl_->finished) {
    try {
      settle(impl_->prefix, impl_->record_name, impl_->r);
    } catch (const std::exception&) {
      // The record stays: the next command that names the database rolls the switch back.
    }
  }
}

void DatabaseSwitch::put_in_place() {
  Impl& m = *impl_;
  for (const auto& s : m.replaced) {
    const std::string target = switch_target(m.prefix + s);
    struct stat st {};
    const bool had_old = ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (had_old) {
      // A second name for the old file, made anew where an earlier process of our id may have
      // left one.
      const std::string backup = backup_of(target, m.r.pid);
      clear_left(backup);
      if (::link(target.c_str(), backup.c_str()) != 0) throw base::Error(backup + ": " + why(errno));
      m.kept.push_back(backup);
    }
    m.r.replaced.push_back({s, had_old});
  }
  write_record(m.record_name, m.r);
  m.placed = true;
  for (const auto& s : m.replaced)
    if (::rename(switch_temp(m.prefix + s, m.r.pid).c_str(), switch_target(m.prefix + s).c_str()) != 0)
      throw base::Error(m.prefix + s + ": " + why(errno));
}

void DatabaseSwitch::finish() {
  Impl& m = *impl_;
  Record done = m.r;
  done.done = true;
  write_record(m.record_name, done);
  m.finished = true;
  settle(m.prefix, m.record_name, done);
}

void switch_database(const std::string& prefix, const std::vector<std::string>& replaced,
                     const std::vector<std::string>& removed) {
  DatabaseSwitch s(prefix, replaced, removed);
  s.put_in_place();
  s.finish();
}

void finish_interrupted_switch(const std::string& prefix, std::FILE* say) {
  const std::string record = prefix + std::string(kRecordSuffix);
  struct stat st {};
  if (::lstat(record.c_str(), &st) != 0) return;
  const std::string refused = record + ": not the record of a switch of the files of " + prefix +
                              " that refhits keeps there (";
  if (!S_ISREG(st.st_mode))
    throw ExitError(refused + (S_ISLNK(st.st_mode) ? "a link" : S_ISDIR(st.st_mode) ? "a folder" : "not a file") +
                        "); nothing changed\n",
                    1);
  std::string text;
  if (static_cast<std::size_t>(st.st_size) <= kLongestRecord) {
    const int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw ExitError(record + ": " + why(errno) + "\n", 1);
    char buf[kLongestRecord + 1];
    ssize_t n = 0, got;
    while ((got = ::read(fd, buf + n, sizeof buf - static_cast<std::size_t>(n))) > 0) n += got;
    ::close(fd);
    text.assign(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  }
  const std::optional<Record> r = text.size() <= kLongestRecord ? parse(text) : std::nullopt;
  if (!r) throw ExitError(refused + "other bytes); nothing changed\n", 1);
  settle(prefix, record, *r);
  std::fprintf(say, "# %s: a switch of its files was killed before its end; %s\n", prefix.c_str(),
               r->done ? "finished it: the database is the new one"
                       : "rolled it back: the database is the one it was before");
}

}  // namespace orvan::refhits
