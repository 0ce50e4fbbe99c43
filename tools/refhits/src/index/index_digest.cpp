#include "orvan/refhits/index_digest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/set_record.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/refhits/db_switch.hpp"

namespace orvan::refhits {

namespace {

constexpr std::size_t kHexDigits = 64;
// A record is one line; anything longer is no record the builders write.
constexpr std::size_t kLongestRecord = 4096;

base::Error damaged_file(const std::string& path, const std::string& what) {
  return base::Error(path + ": " + what + " (damaged index)");
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether `path` is a regular file (links followed).
bool regular_at(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether there is something at `path` (a record that cannot be looked at counts as there: reading
// it then reports why).
bool something_at(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The digest a record holds, lower case. Only a regular file is read (a FIFO would wait forever).
std::string recorded_digest(const std::string& from, const std::string& record) {
  const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw base::Error(record + ": " + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw base::Error(record + ": " + std::strerror(errno));
  std::string text;
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kLongestRecord) {
    char buf[kLongestRecord + 1];
    std::size_t n = 0;
    for (ssize_t got; n < sizeof buf && (got = ::read(fd, buf + n, sizeof buf - n)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw base::Error(record + ": " + std::strerror(errno));
      n += static_cast<std::size_t>(got);
    }
    text.assign(buf, n);
  }
  // The digest comes first and is followed by white space or the end of the record.
  const bool well_formed =
      text.size() >= kHexDigits && text.size() <= kLongestRecord &&
      std::all_of(text.begin(), text.begin() + kHexDigits, is_hex_digit) &&
      (text.size() == kHexDigits || text[kHexDigits] == ' ' || text[kHexDigits] == '\t' || text[kHexDigits] == '\n');
  // A damaged record must not switch the check off.
  if (!well_formed) throw damaged_file(record, "no SHA-256 digest to read in it");
  std::string hex = text.substr(0, kHexDigits);
  for (char& c : hex)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return hex;
}

// The files a set record lists, those that are there: the database's index (or, in the record of
// its decontaminated form, its decontamination map) and its length, name and sequence files.
constexpr const char* kMembers[] = {".comp.b", ".length.b", ".name", ".seq.b"};
constexpr const char* kDeconMembers[] = {".decon.comp.b", ".length.b", ".name", ".seq.b"};

std::string bare_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The database whose file `file` is (its name without the member's suffix).
std::string prefix_of(const std::string& file) {
  // The longest suffix first: ".decon.comp.b" ends in ".comp.b" too.
  std::string best;
  for (const auto* members : {&kMembers, &kDeconMembers})
    for (const char* suffix : *members)
      if (file.ends_with(suffix) && std::string_view(suffix).size() > best.size()) best = suffix;
  return file.substr(0, file.size() - best.size());
}

// Made anew ("x") once what an earlier process of our id left is cleared: never followed.
void write_staged(const std::string& final_name, const std::string& text) {
  const std::string temp = own_switch_temp(final_name);
  const int fd = base::create_new_file(temp, 0644);
  const int e = base::write_all(fd, text);
  if (::close(fd) != 0 || e != 0) {
    const int why = e ? e : errno;
    ::unlink(temp.c_str());
    throw base::Error(final_name + ": write failed: " + std::strerror(why));
  }
}

// Whether `file`, whose digest is `digest`, is the one the record of the database's own set (at
// `record`, where the set was opened) lists: a file of the database as it is now.
bool of_database_now(const std::string& record, const std::string& file, const std::string& digest) {
  if (record.empty() || !regular_at(record)) return false;
  try {
    const std::optional<base::SetRecord> own = base::SetRecord::read(record, record);
    return own && base::membership(*own, bare_name(file), digest) == base::SetMembership::same;
  } catch (const base::Error&) {
    return false;
  }
}

}  // namespace

std::string digest_record_of(const std::string& file) { return file + ".sha256"; }

std::string set_record_of(const std::string& prefix, bool decon) {
  return base::set_record_path(decon ? prefix + ".decon" : prefix).string();
}

std::vector<std::string> stage_digests(const std::string& prefix, const std::vector<std::string>& suffixes,
                                       const std::vector<std::string>& sources) {
  std::vector<std::string> records, made;
  try {
    for (std::size_t i = 0; i < suffixes.size(); ++i) {
      const std::string file = prefix + suffixes[i];
      const std::string text =
          base::sha256_file(sources.at(i)) + "  " + std::filesystem::path(file).filename().string() + "\n";
      // Made anew ("x") once what an earlier process of our id left is cleared: never followed.
      const std::string temp = own_switch_temp(digest_record_of(file));
      const int fd = base::create_new_file(temp, 0644);
      made.push_back(temp);
      const int e = base::write_all(fd, text);
      if (::close(fd) != 0 || e != 0)
        throw base::Error(digest_record_of(file) + ": write failed: " + std::strerror(e ? e : errno));
      records.push_back(digest_record_of(suffixes[i]));
    }
  } catch (...) {
    for (const auto& temp : made) ::unlink(temp.c_str());
    throw;
  }
  return records;
}

std::string stage_set_record(const std::string& prefix, const std::vector<std::string>& suffixes,
                             const std::vector<std::string>& sources, bool decon) {
  std::vector<base::SetRecord::Entry> entries;
  for (const char* member : decon ? kDeconMembers : kMembers) {
    const auto given = std::find(suffixes.begin(), suffixes.end(), member);
    std::string source;
    if (given != suffixes.end()) {
      source = sources.at(static_cast<std::size_t>(given - suffixes.begin()));
    } else if (const std::string kept = switch_target(prefix + member); regular_at(kept)) {
      // A file the switch keeps is of the new set too (the files a decontamination map is made from).
      source = kept;
    } else {
      continue;
    }
    entries.push_back({bare_name(prefix + member), base::sha256_file(source)});
  }
  write_staged(set_record_of(prefix, decon), base::SetRecord(std::move(entries)).text());
  return decon ? kDeconSetRecordSuffix : kSetRecordSuffix;
}

void check_index_digests(const std::vector<std::string>& files) {
  // A decontamination map is made by a step of its own, on databases made before digests too: its
  // record is its own, checked where it is there.
  const auto own_record = [](const std::string& f) { return f.ends_with(".decon.comp.b"); };
  // While the database is held for reading, the files checked are the ones the work reads: those
  // opened with the set, whatever a switch has put at their names since.
  const auto at = [](const std::string& path) { return held_as_absent(path) ? std::string() : held_file(path); };
  std::vector<std::string> present;
  for (const auto& file : files)
    if (const std::string f = at(file); !f.empty() && regular_at(f)) present.push_back(file);
  const auto recorded = [&](const std::string& f) {
    const std::string r = at(digest_record_of(f));
    return !r.empty() && something_at(r);
  };
  const bool digested =
      std::any_of(present.begin(), present.end(), [&](const std::string& f) { return !own_record(f) && recorded(f); });
  // The record of the whole set, read from what the set was opened with: it ties the files
  // together, where each file's own record vouches only for that file. A decontamination map and
  // the files it was made from have theirs; where it has none (the map made before records), the
  // record of the database's own set holds for the other files and the map has its own record.
  std::optional<base::SetRecord> set;
  std::string set_name;
  const bool decon = std::any_of(files.begin(), files.end(), own_record);
  const auto read_set = [&](bool of_decon) {
    set_name = set_record_of(prefix_of(present.front()), of_decon);
    if (const std::string r = at(set_name); !r.empty()) {
      try {
        set = base::SetRecord::read(r, set_name);
      } catch (const base::Error& e) {
        throw base::Error(std::string(e.what()) + " (damaged index)");
      }
    }
  };
  if (!present.empty()) {
    if (decon) read_set(true);
    if (!set) read_set(false);
  }
  const bool map_apart = decon && set && !set->digest_of(bare_name(prefix_of(present.front()) + ".decon.comp.b"));
  for (const auto& file : present) {
    const std::string record = digest_record_of(file);
    const bool own = recorded(file);
    if (!own && digested && !own_record(file))
      throw damaged_file(record, "absent, while the other files of the database have their SHA-256 digest");
    const bool in_set = set && !(map_apart && own_record(file));
    if (!own && !in_set) continue;
    const std::string digest = base::sha256_file(at(file));
    if (own && recorded_digest(at(record), record) != digest)
      throw damaged_file(file, "its SHA-256 digest differs from the one " + record + " holds");
    if (!in_set) continue;
    switch (base::membership(*set, bare_name(file), digest)) {
      case base::SetMembership::same:
        break;
      case base::SetMembership::differs:
        if (const std::string prefix = prefix_of(file);
            decon && !map_apart && !own_record(file) && of_database_now(at(set_record_of(prefix, false)), file, digest))
          throw base::Error(file + ": of the database as it is now, not as it was when " + prefix +
                            ".decon.comp.b was made from it: the database changed after its decontamination "
                            "(templates added or the index converted), so its decontaminated form is out of date; "
                            "nothing is damaged. Run the decontamination again to mend it: refhits index -t_db " +
                            prefix + " -deCon <contamination files>");
        throw damaged_file(file, "not of this database's set: its SHA-256 digest differs from the one " + set_name +
                                     " holds for it (a file of another version of the database)");
      case base::SetMembership::unlisted:
        throw damaged_file(file, "not of this database's set: " + set_name + " lists no such file");
    }
  }
}

std::vector<std::string> database_files(const std::string& prefix, bool decon) {
  return {prefix + (decon ? ".decon.comp.b" : ".comp.b"), prefix + ".length.b", prefix + ".name", prefix + ".seq.b"};
}

}  // namespace orvan::refhits
