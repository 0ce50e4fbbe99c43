#include "orvan/taxsorter/database_set.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/folder_lock.hpp"
#include "orvan/base/set_record.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/taxsorter/files.hpp"
#include "orvan/taxsorter/mapped_file.hpp"

namespace orvan::taxsorter {

namespace {

std::string shown(const std::filesystem::path& p) { return base::utf8::decode_lossy(p.string()); }

}  // namespace

DatabaseSet DatabaseSet::open(const std::string& directory) {
  DatabaseSet set;
  set.directory_ = directory;
  const std::filesystem::path folder(directory);
  // Opened while no writer renames a new set into place (it holds the folder's lock then), so that
  // the files and their record come from one build.
  const base::FolderLock reading(
      folder / "hash.tsd", base::FolderLock::Kind::shared,
      "taxsorter: database " + shown(folder) + ": a build is replacing its files; waiting for it to end");
  for (const char* name : {"taxo.tsd", "hash.tsd", "opts.tsd"}) {
    File f{name, -1};
    try {
      f.fd = open_database_file((folder / name).string());
    } catch (const std::system_error&) {
      // Its loader says why, as it always did.
    }
    // A folder at the name, say: its loader refuses it in its own words too.
    struct stat st {};
    if (f.fd >= 0 && (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(f.fd);
      f.fd = -1;
    }
    if (f.fd >= 0) {
      // As opened, before it is read: a change from here on shows at the end of the run.
      f.size = st.st_size;
      f.modified = st.st_mtim;
      name_mapped_file(st.st_dev, st.st_ino, std::string(name) + " : " + shown(folder / name));
    }
    set.files_.push_back(std::move(f));
  }
  const std::filesystem::path record_path = folder / kSetRecordName;
  std::optional<base::SetRecord> record;
  try {
    record = base::SetRecord::read(record_path, shown(record_path));
  } catch (const base::Error& e) {
    std::string_view why = e.what();
    if (why.starts_with(shown(record_path) + ": ")) why.remove_prefix(shown(record_path).size() + 2);
    throw Sortie(
        "\ntaxsorter: " + std::string(kSetRecordName) + " : " + shown(record_path) + " endommagé : " + std::string(why),
        2);
  }
  if (!record) return set;
  for (const File& f : set.files_) {
    if (f.fd < 0) continue;
    const std::string file = shown(folder / f.name);
    std::string digest;
    try {
      digest = base::sha256_descriptor(f.fd, file);
    } catch (const base::Error& e) {
      throw Sortie("\ntaxsorter: " + f.name + " : " + e.what(), 2);
    }
    switch (base::membership(*record, f.name, digest)) {
      case base::SetMembership::same:
        break;
      case base::SetMembership::differs:
        throw Sortie("\ntaxsorter: " + f.name + " : " + file +
                         " endommagé : pas du même jeu que les autres fichiers de la base (son empreinte SHA-256 "
                         "diffère de celle que " +
                         shown(record_path) + " tient pour lui : un fichier d'une autre version)",
                     2);
      case base::SetMembership::unlisted:
        throw Sortie("\ntaxsorter: " + f.name + " : " + file + " endommagé : " + shown(record_path) +
                         " ne le compte pas parmi les fichiers de la base",
                     2);
    }
  }
  return set;
}

void DatabaseSet::check_unchanged() const {
  for (const File& f : files_) {
    if (f.fd < 0) continue;
    struct stat st {};
    const bool same = ::fstat(f.fd, &st) == 0 && st.st_size == f.size && st.st_mtim.tv_sec == f.modified.tv_sec &&
                      st.st_mtim.tv_nsec == f.modified.tv_nsec;
    if (!same)
      throw Sortie("\ntaxsorter: " + f.name + " : " + shown(std::filesystem::path(directory_) / f.name) +
                       " a changé pendant la classification (sa taille ou sa date de modification n'est plus celle "
                       "de son ouverture) : classification abandonnée",
                   2);
  }
}

DatabaseSet::DatabaseSet(DatabaseSet&& other) noexcept
    : directory_(std::move(other.directory_)), files_(std::exchange(other.files_, {})) {}

DatabaseSet::~DatabaseSet() {
  for (const File& f : files_)
    if (f.fd >= 0) ::close(f.fd);
}

std::string DatabaseSet::path(std::string_view file) const {
  static const bool by_descriptor = ::access("/proc/self/fd", X_OK) == 0;
  for (const File& f : files_)
    if (f.name == file && f.fd >= 0 && by_descriptor) return "/proc/self/fd/" + std::to_string(f.fd);
  return (std::filesystem::path(directory_) / std::string(file)).string();
}

}  // namespace orvan::taxsorter
