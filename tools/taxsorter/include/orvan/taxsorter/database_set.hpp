// The three files of a classification database opened together, with the record of their set
// ("tsd.set.sha256" in the database's folder, base::SetRecord): each file's digest, written last by
// the database's writers. The loaders then read the files opened here, which were checked against
// the record, whatever a writer puts at their names meanwhile. A database without a record (made
// before records, or by an outside builder) is read on what its files say of themselves.
//
// A writer switches the four files in as base's database switch does (orvan/base/set_switch.hpp):
// each new file complete under its temporary, the old ones kept under second names and a record of
// the switch ("tsd.pending") beside them until the switch is over, so that a writer killed at any
// rename leaves a database that the next reader or writer settles (rolled back or finished) and
// reads whole. The lock of a database is on its opts.tsd, taken through a descriptor open for
// reading: a reader that may only traverse the folder waits for a running switch too, and one that
// may not settle a killed switch reads the set that the settling keeps.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::taxsorter {

// The name of the set record in a database folder.
inline constexpr const char* kSetRecordName = "tsd.set.sha256";

// A database's new files, staged beside it and switched in whole. Made, it settles a switch that a
// killed writer left and waits for another writer of the database (its lock on hash.tsd), then
// removes what ended writers left there. Dropped before `switch_in`, the staged files go. Throws
// base::Error naming the file.
class StagedDatabase {
 public:
  explicit StagedDatabase(const std::filesystem::path& directory);
  ~StagedDatabase();
  StagedDatabase(const StagedDatabase&) = delete;
  StagedDatabase& operator=(const StagedDatabase&) = delete;

  // Writes `bytes` as the new `name` (opts.tsd, taxo.tsd, hash.tsd or the set record) under its
  // temporary, made anew and forced to disk; the descriptor stays open (for reading too) until
  // the switch: the file is read back through it, never by name.
  int stage(const std::string& name, std::string_view bytes);
  // The four files take their names, opts.tsd first and the set record last.
  void switch_in();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class DatabaseSet {
 public:
  // Opens taxo.tsd, hash.tsd and opts.tsd of `directory` and the set's record, under the folder's
  // lock (shared: a writer renames its files under it, exclusive). Where the record is
  // there, each file opened must be the one it lists: throws Sortie (status 2) naming the file, or
  // the record when it is damaged. Where it is not, each file's digest is taken as it is opened,
  // and hash.tsd's cells must hold the count of occupied cells its header gives (a header whose
  // capacity moved counts others): the same Sortie naming it. A file that cannot be opened, or a header its loader refuses, is left to the
  // loader, which reports it in its own form.
  static DatabaseSet open(const std::string& directory);
  DatabaseSet(DatabaseSet&& other) noexcept;
  DatabaseSet& operator=(DatabaseSet&&) = delete;
  DatabaseSet(const DatabaseSet&) = delete;
  ~DatabaseSet();

  // The name to load `file` (one of the three) by: the file opened here, through its descriptor,
  // or its name in the folder where it was not opened or descriptors cannot be named.
  std::string path(std::string_view file) const;

  // After a classification: each file opened is still as it was opened (its size, its time of
  // modification and its change time; a file whose change time alone moved, hashed again, holds
  // what it held), so that a table rewritten in place or cut short under the run is never taken
  // for the one the results came from. Throws Sortie (status 2) naming the file that changed.
  void check_unchanged() const;

 private:
  DatabaseSet() = default;
  struct File {
    std::string name;
    int fd = -1;
    std::string none;  // the set held had no such file: a name of nothing
    off_t size = 0;
    timespec modified{};
    timespec changed{};  // its change time (st_ctim)
    std::string digest;  // its SHA-256 when opened
  };
  std::string directory_;
  std::vector<File> files_;
};

}  // namespace orvan::taxsorter
