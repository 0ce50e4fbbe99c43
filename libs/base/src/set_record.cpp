/*
 * Reads, writes and queries a record that pairs bare file names with SHA-256 digests, one line per
 * file. SetRecord::read loads the file and hands its text to parse, which throws at the first
 * damaged line; text() writes the entries back in their order. membership looks a name up through
 * digest_of and compares the digests.
 */
#include "orvan/base/set_record.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "orvan/base/error.hpp"

namespace orvan::base {

namespace {

constexpr std::size_t kHexDigits = 64;
// A record lists a few files: anything far longer is no record a writer made (and is not read
// whole into memory).
constexpr std::size_t kLongestRecord = 1 << 20;

// Upper case is refused, so a digest has one spelling and membership can compare it as plain text.
bool lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Sets any when something was escaped, which tells text() to mark the line with a leading
// backslash.
std::string escaped(const std::string& name, bool& any) {
  std::string out;
  any = false;
  for (const char c : name) {
    if (c == '\\' || c == '\n' || c == '\r') {
      any = true;
      out += '\\';
      out += c == '\\' ? '\\' : c == '\n' ? 'n' : 'r';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::filesystem::path set_record_path(const std::filesystem::path& set) {
  return std::filesystem::path(set.native() + ".set.sha256");
}

SetRecord SetRecord::parse(std::string_view text, const std::string& shown) {
  std::vector<Entry> entries;
  std::size_t number = 0;
  // Captures number by reference, so the message names the line being read when it is called.
  const auto damaged = [&](const std::string& why) {
    return Error(shown + ": line " + std::to_string(number) + ": " + why);
  };
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) throw damaged("no line end (a record cut short)");
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    // Without this mark, backslashes in the name are taken literally.
    const bool escapes = !line.empty() && line.front() == '\\';
    if (escapes) line.remove_prefix(1);
    // The least is 64 digits, two spaces and one character of a name. The length is tested first
    // because the digit check reads 64 characters unconditionally.
    if (line.size() < kHexDigits + 3 || !std::all_of(line.begin(), line.begin() + kHexDigits, lower_hex) ||
        line.substr(kHexDigits, 2) != "  ")
      throw damaged("not a SHA-256 digest (64 lower-case hexadecimal digits), two spaces and a file name");
    Entry e;
    e.sha256 = std::string(line.substr(0, kHexDigits));
    const std::string_view name = line.substr(kHexDigits + 2);
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (!escapes || name[i] != '\\') {
        e.name += name[i];
        continue;
      }
      // A backslash at the end of the name yields a NUL here, which the next test refuses.
      const char next = i + 1 < name.size() ? name[++i] : '\0';
      if (next != '\\' && next != 'n' && next != 'r') throw damaged("a backslash that escapes nothing in the name");
      e.name += next == '\\' ? '\\' : next == 'n' ? '\n' : '\r';
    }
    // Checked on the unescaped name, so that an entry cannot point into another folder.
    if (e.name == "." || e.name == ".." || e.name.find('/') != std::string::npos ||
        e.name.find('\0') != std::string::npos)
      throw damaged("\"" + e.name + "\" is no bare file name");
    // digest_of returns the first match, so a second entry of the same name would never be seen.
    if (std::any_of(entries.begin(), entries.end(), [&](const Entry& x) { return x.name == e.name; }))
      throw damaged("\"" + e.name + "\" listed twice");
    entries.push_back(std::move(e));
  }
  if (entries.empty()) throw Error(shown + ": empty (a record lists the files of its set)");
  return SetRecord(std::move(entries));
}

std::optional<SetRecord> SetRecord::read(const std::filesystem::path& at, const std::string& shown) {
  // Only a regular file is read (a FIFO would wait for ever): the kind is taken from what was
  // opened, without waiting.
  const int fd = ::open(at.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // No record is an ordinary answer; other failures to open throw.
    if (errno == ENOENT) return std::nullopt;
    throw Error(shown + ": " + std::strerror(errno));
  }
  // Closes the descriptor on every way out below, exceptions from parse included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Error(shown + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw Error(shown + ": not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > kLongestRecord)
    throw Error(shown + ": " + std::to_string(st.st_size) + " bytes, far more than a record of a set's files");
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Error(shown + ": " + std::strerror(errno));
    // The file became shorter after its size was taken; the resize below drops the unfilled tail.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  text.resize(done);
  return parse(text, shown);
}

// Output may differ from the text parsed: a marked line whose name needs no escape is accepted,
// but written back without the mark.
std::string SetRecord::text() const {
  std::string out;
  for (const Entry& e : entries_) {
    bool any = false;
    const std::string name = escaped(e.name, any);
    if (any) out += '\\';
    out += e.sha256;
    out += "  ";
    out += name;
    out += '\n';
  }
  return out;
}

// The pointer leads into this record's entries, so it must not outlive them; null means the name
// is not listed.
const std::string* SetRecord::digest_of(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return &e.sha256;
  return nullptr;
}

SetMembership membership(const SetRecord& record, std::string_view name, std::string_view sha256) {
  const std::string* recorded = record.digest_of(name);
  if (!recorded) return SetMembership::unlisted;
  return *recorded == sha256 ? SetMembership::same : SetMembership::differs;
}

}  // namespace orvan::base
