// The three files of a classification database opened together, with the record of their set
// ("tsd.set.sha256" in the database's folder, base::SetRecord): each file's digest, written last by
// the database's writers. The loaders then read the files opened here, which were checked against
// the record, whatever a writer puts at their names meanwhile. A database made before records has
// none and is read as before.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::taxsorter {

// The name of the set record in a database folder.
inline constexpr const char* kSetRecordName = "tsd.set.sha256";

class DatabaseSet {
 public:
  // Opens taxo.tsd, hash.tsd and opts.tsd of `directory` and the set's record, under the folder's
  // lock (shared: a writer renames its files under it, exclusive). Where the record is
  // there, each file opened must be the one it lists: throws Sortie (status 2) naming the file, or
  // the record when it is damaged. A file that cannot be opened is left to its loader, which
  // reports it in its own form.
  static DatabaseSet open(const std::string& directory);
  DatabaseSet(DatabaseSet&& other) noexcept;
  DatabaseSet& operator=(DatabaseSet&&) = delete;
  DatabaseSet(const DatabaseSet&) = delete;
  ~DatabaseSet();

  // The name to load `file` (one of the three) by: the file opened here, through its descriptor,
  // or its name in the folder where it was not opened or descriptors cannot be named.
  std::string path(std::string_view file) const;

  // After a classification: each file opened is still as it was opened (its size and its time of
  // modification), so that a table rewritten in place or cut short under the run is never taken
  // for the one the results came from. Throws Sortie (status 2) naming the file that changed.
  void check_unchanged() const;

 private:
  DatabaseSet() = default;
  struct File {
    std::string name;
    int fd = -1;
    off_t size = 0;
    timespec modified{};
  };
  std::string directory_;
  std::vector<File> files_;
};

}  // namespace orvan::taxsorter
