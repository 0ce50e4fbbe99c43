#include "orvan/taxsorter/database_set.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/set_record.hpp"
#include "orvan/base/set_switch.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/taxsorter/files.hpp"
#include "orvan/taxsorter/hash_table.hpp"
#include "orvan/taxsorter/mapped_file.hpp"

namespace orvan::taxsorter {

namespace {

std::string shown(const std::filesystem::path& p) { return base::utf8::decode_lossy(p.string()); }

constexpr const char* kFiles[] = {"opts.tsd", "taxo.tsd", "hash.tsd", kSetRecordName};

// What the switch says begins a line of its own, as the program's other messages do (a reader says
// it after "Loading database information...").
const base::SwitchLayout& layout() {
  static const base::SwitchLayout taxsorter{"taxsorter",
                                            "\ntaxsorter: ",
                                            {std::begin(kFiles), std::end(kFiles)},
                                            "opts.tsd",
                                            "hash.tsd",
                                            "tsd.pending",
                                            "taxsorter database switch",
                                            true,
                                            true};
  return taxsorter;
}

// The database's files are its folder's: "<folder>/" begins their names.
std::string prefix_of(const std::filesystem::path& directory) {
  std::string p = directory.string();
  if (p.empty()) p = ".";
  if (p.back() != '/') p += '/';
  return p;
}

// What a hash.tsd says of itself that can be checked whole: its header, and how many of its cells
// hold a value, which the header counts (its occupied cells). Empty where the header is one its
// loader refuses (it says why in its own words) or the file cannot be read here.
std::string table_fingerprint(int fd, std::uint64_t* counted = nullptr, std::uint64_t* said = nullptr) {
  std::uint8_t header[CompactHashTable::kHeaderBytes];
  struct stat st {};
  if (::fstat(fd, &st) != 0 || ::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return {};
  const std::uint64_t capacity = read_le64(header), size = read_le64(header + 8);
  const std::uint64_t key_bits = read_le64(header + 16), value_bits = read_le64(header + 24);
  if (key_bits == 0 || value_bits == 0 || key_bits >= 32 || key_bits + value_bits != 32) return {};
  const unsigned __int128 end = sizeof header + static_cast<unsigned __int128>(capacity) * 4;
  if (end > static_cast<unsigned __int128>(st.st_size)) return {};
  const std::uint32_t mask = static_cast<std::uint32_t>((std::uint64_t{1} << value_bits) - 1);
  // By large reads: the table is read once, from the descriptor, whichever way it is then looked up.
  std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
  std::uint64_t occupied = 0;
  for (std::uint64_t at = 0; at < capacity;) {
    const std::uint64_t cells = std::min<std::uint64_t>(capacity - at, chunk.size() / 4);
    const ssize_t got = ::pread(fd, chunk.data(), cells * 4, static_cast<off_t>(sizeof header + at * 4));
    if (got != static_cast<ssize_t>(cells * 4)) return {};
    for (std::uint64_t i = 0; i < cells; ++i) occupied += (read_le32(chunk.data() + 4 * i) & mask) != 0;
    at += cells;
  }
  if (counted != nullptr) *counted = occupied;
  if (said != nullptr) *said = size;
  std::string print(reinterpret_cast<const char*>(header), sizeof header);
  print += std::to_string(occupied);
  return print;
}

}  // namespace

struct StagedDatabase::Impl {
  std::string prefix;
  std::optional<base::DatabaseWriting> writing;
  std::vector<std::pair<std::string, int>> staged;  // name, descriptor
  bool switched = false;
};

StagedDatabase::StagedDatabase(const std::filesystem::path& directory) : impl_(std::make_unique<Impl>()) {
  impl_->prefix = prefix_of(directory);
  impl_->writing.emplace(layout(), impl_->prefix, stderr);
}

StagedDatabase::~StagedDatabase() {
  for (const auto& [name, fd] : impl_->staged) {
    ::close(fd);
    if (!impl_->switched) ::unlink(base::switch_temp(layout(), impl_->prefix + name, ::getpid()).c_str());
  }
}

int StagedDatabase::stage(const std::string& name, std::string_view bytes) {
  const std::string temp = base::own_switch_temp(layout(), impl_->prefix + name);
  // A name known before the run: made anew, never a file or a link left there.
  const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw base::Error(temp + ": " + std::strerror(errno));
  impl_->staged.emplace_back(name, fd);
  int e = base::write_all(fd, bytes);
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (e != 0) throw base::Error(shown(impl_->prefix + name) + ": write failed: " + std::strerror(e));
  return fd;
}

void StagedDatabase::switch_in() {
  std::vector<std::string> names;
  for (const auto& [name, fd] : impl_->staged) names.push_back(name);
  base::switch_database(layout(), impl_->prefix, names);
  impl_->switched = true;
  base::sync_folder(std::filesystem::path(impl_->prefix).parent_path());
}

DatabaseSet DatabaseSet::open(const std::string& directory) {
  DatabaseSet set;
  set.directory_ = directory;
  const std::filesystem::path folder(directory);
  const std::string prefix = prefix_of(folder);
  // The files and their record are opened from one set: no switch runs meanwhile (one running is
  // waited for), and one that a killed writer left is settled first, or, where this process may
  // not settle it, the set that its settling keeps is read.
  std::optional<base::DatabaseReading> reading;
  try {
    reading.emplace(layout(), std::vector<std::string>{prefix}, stderr);
  } catch (const base::SwitchRefused& e) {
    std::string why = e.what();
    if (why.ends_with('\n')) why.pop_back();
    throw Sortie("\ntaxsorter: " + why, 2);
  }
  for (const char* name : {"taxo.tsd", "hash.tsd", "opts.tsd"}) {
    File f;
    f.name = name;
    // The file of the set held (a name of its descriptor, or of nothing when the set has none).
    const std::string held = base::held_file(prefix + name);
    if (base::held_as_absent(prefix + name)) f.none = held;
    try {
      f.fd = open_database_file(held);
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
      f.changed = st.st_ctim;
      name_mapped_file(st.st_dev, st.st_ino, std::string(name) + " : " + shown(folder / name));
    }
    set.files_.push_back(std::move(f));
  }
  const std::filesystem::path record_path = folder / kSetRecordName;
  std::optional<base::SetRecord> record;
  try {
    record = base::SetRecord::read(base::held_file(prefix + kSetRecordName), shown(record_path));
  } catch (const base::Error& e) {
    std::string_view why = e.what();
    if (why.starts_with(shown(record_path) + ": ")) why.remove_prefix(shown(record_path).size() + 2);
    throw Sortie(
        "\ntaxsorter: " + std::string(kSetRecordName) + " : " + shown(record_path) + " endommagé : " + std::string(why),
        2);
  }
  if (!record) {
    // No record says what the files are: each holds what it says of itself, and its content as
    // opened is kept for the check after the run (the small files' digests; the table's header
    // and occupied cells, which a header whose capacity moved no longer counts).
    for (File& f : set.files_) {
      if (f.fd < 0) continue;
      const std::string file = shown(folder / f.name);
      if (f.name != "hash.tsd") {
        try {
          f.digest = base::sha256_descriptor(f.fd, file);
        } catch (const base::Error& e) {
          throw Sortie("\ntaxsorter: " + f.name + " : " + e.what(), 2);
        }
        continue;
      }
      std::uint64_t counted = 0, said = 0;
      f.fingerprint = table_fingerprint(f.fd, &counted, &said);
      if (!f.fingerprint.empty() && counted != said)
        throw Sortie("\ntaxsorter: hash.tsd : " + file + " endommagé : son en-tête compte " + std::to_string(said) +
                         " cellules occupées, ses cellules en tiennent " + std::to_string(counted) +
                         " (un en-tête qui ne va pas avec son fichier ; la base n'a pas de " + kSetRecordName +
                         " qui dise ses fichiers)",
                     2);
    }
    return set;
  }
  for (File& f : set.files_) {
    if (f.fd < 0) continue;
    const std::string file = shown(folder / f.name);
    std::string digest;
    try {
      digest = base::sha256_descriptor(f.fd, file);
    } catch (const base::Error& e) {
      throw Sortie("\ntaxsorter: " + f.name + " : " + e.what(), 2);
    }
    // Kept for the check after the run: the file's content as it was when it was opened.
    f.digest = digest;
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
  const auto same_time = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  for (const File& f : files_) {
    if (f.fd < 0) continue;
    const std::string file = shown(std::filesystem::path(directory_) / f.name);
    struct stat st {};
    bool same = ::fstat(f.fd, &st) == 0 && st.st_size == f.size && same_time(st.st_mtim, f.modified);
    // A time of modification can be put back (touch -r), a change time cannot: a table rewritten in
    // place with its size and time kept shows there. So does a new name or a link (a writer keeping
    // the old set under second names while it switches): a file whose content was hashed when it
    // was opened is then hashed again, and the same content is the same table.
    if (same && !same_time(st.st_ctim, f.changed)) {
      try {
        if (!f.digest.empty()) {
          same = base::sha256_descriptor(f.fd, file) == f.digest;
        } else {
          // A table of a set without a record, read again for what was kept of it.
          same = !f.fingerprint.empty() && table_fingerprint(f.fd) == f.fingerprint;
        }
      } catch (const base::Error&) {
        same = false;
      }
    }
    if (!same)
      throw Sortie("\ntaxsorter: " + f.name + " : " + file +
                       " a changé pendant la classification (sa taille, sa date de modification ou sa date de "
                       "changement n'est plus celle de son ouverture) : classification abandonnée",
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
  for (const File& f : files_) {
    if (f.name != file) continue;
    if (f.fd >= 0 && by_descriptor) return "/proc/self/fd/" + std::to_string(f.fd);
    // None in the set held: a name of nothing, whatever is at its name now.
    if (!f.none.empty()) return f.none;
  }
  return (std::filesystem::path(directory_) / std::string(file)).string();
}

}  // namespace orvan::taxsorter
