// The record of a database set: one file beside the set's files that holds every file's SHA-256,
// so that a file copied from another version of the set (with its own per-file record, even) is
// told from the set's own. A writer makes it last, from its finished files, and switches it with
// them; a reader checks the files it opened against the record it opened with them. A set made
// before records existed has none and is read on what its files say alone.
//
// Name: "<set>.set.sha256", where <set> is the set's own name beside its files (a prefix of its
// files' names, an index file's name, a name in the set's folder: the wing says). Form: the lines
// of the standard checksum tools, "<64 lower-case hex digits>  <file name>\n", one per file, the
// names bare (the files lie in the record's folder); a name holding a backslash, a line feed or a
// carriage return is written as those tools write it: the line begins with a backslash and the
// three are "\\", "\n" and "\r". `sha256sum -c` run in the folder checks a set with it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::base {

// "<set>.set.sha256".
std::filesystem::path set_record_path(const std::filesystem::path& set);

class SetRecord {
 public:
  struct Entry {
    std::string name;    // the file's bare name
    std::string sha256;  // lower-case hexadecimal
  };

  SetRecord() = default;
  explicit SetRecord(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  // Reads the record text; a line that is no digest and name, a name twice, or a name with a
  // folder in it is damage: throws base::Error "<shown>: line <n>: <why>".
  static SetRecord parse(std::string_view text, const std::string& shown);
  // Reads the record at `at` (the name to open it by: a held descriptor's name, say), `shown` in
  // messages. Nothing there (no such file): no record, a set made before records. Anything else
  // that is not a regular file of a record's size, or cannot be read, is damage: a damaged record
  // must not switch the check off. Throws base::Error naming `shown`.
  static std::optional<SetRecord> read(const std::filesystem::path& at, const std::string& shown);

  // The text written: one line per entry, in order.
  std::string text() const;
  const std::vector<Entry>& entries() const { return entries_; }
  // The digest recorded for `name`; nullptr when the record lists no such file.
  const std::string* digest_of(std::string_view name) const;

 private:
  std::vector<Entry> entries_;
};

// What a reader's file is to the record: its own, another's (the digests differ), or no file of
// the set (the record lists none of that name).
enum class SetMembership { same, differs, unlisted };
SetMembership membership(const SetRecord& record, std::string_view name, std::string_view sha256);

}  // namespace orvan::base
