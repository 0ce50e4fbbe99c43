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

// hash.tsd of a set without a record, read whole once: its SHA-256, kept as a record's would be
// for the check after the run, and, where its header is one its loader takes, how many of its
// cells hold a value, the count its header gives (a header whose capacity moved counts others).
struct TableRead {
  std::string digest;
  std::optional<std::uint64_t> occupied, said;
};

TableRead read_table(int fd, const std::string& file) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw base::Error("cannot read " + file + ": " + std::strerror(errno));
  std::uint8_t header[CompactHashTable::kHeaderBytes];
  std::uint64_t cells_end = 0, mask = 0;
  TableRead read;
  if (::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) {
    const std::uint64_t capacity = read_le64(header), key_bits = read_le64(header + 16);
    const std::uint64_t value_bits = read_le64(header + 24);
    const unsigned __int128 end = sizeof header + static_cast<unsigned __int128>(capacity) * 4;
    // A header its loader refuses is left to it: it says why in its own words.
    if (key_bits != 0 && value_bits != 0 && key_bits < 32 && key_bits + value_bits == 32 &&
        end <= static_cast<unsigned __int128>(st.st_size)) {
      cells_end = static_cast<std::uint64_t>(end);
      mask = (std::uint64_t{1} << value_bits) - 1;
      read.occupied = 0;
      read.said = read_le64(header + 8);
    }
  }
  base::Digest digest(base::DigestKind::sha256);
  // Blocks filled whole (a multiple of the cell), so that only the last may end inside a cell.
  std::vector<std::uint8_t> block(std::size_t{1} << 20);
  for (std::uint64_t at = 0;;) {
    std::size_t got = 0;
    while (got < block.size()) {
      const ssize_t k = ::pread(fd, block.data() + got, block.size() - got, static_cast<off_t>(at + got));
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) throw base::Error("cannot read " + file + ": " + std::strerror(errno));
      if (k == 0) break;
      got += static_cast<std::size_t>(k);
    }
    if (got == 0) break;
    digest.update(block.data(), got);
    if (read.occupied) {
      for (std::uint64_t p = std::max<std::uint64_t>(at, CompactHashTable::kHeaderBytes);
           p + 4 <= std::min<std::uint64_t>(at + got, cells_end); p += 4)
        *read.occupied += (read_le32(block.data() + (p - at)) & mask) != 0;
    }
    at += got;
  }
  read.digest = digest.hex_final();
  return read;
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
    // No record says what the files are: each is kept as opened by its digest, for the check
    // after the run, and the table holds the count of occupied cells its header gives.
    for (File& f : set.files_) {
      if (f.fd < 0) continue;
      const std::string file = shown(folder / f.name);
      try {
        if (f.name != "hash.tsd") {
          f.digest = base::sha256_descriptor(f.fd, file);
          continue;
        }
        const TableRead table = read_table(f.fd, file);
        f.digest = table.digest;
        if (table.occupied && *table.occupied != *table.said)
          throw Sortie("\ntaxsorter: hash.tsd : " + file + " endommagé : son en-tête compte " +
                           std::to_string(*table.said) + " cellules occupées, ses cellules en tiennent " +
                           std::to_string(*table.occupied) + " (un en-tête qui ne va pas avec son fichier ; la base n'a pas de " +
                           kSetRecordName + " qui dise ses fichiers)",
                       2);
      } catch (const base::Error& e) {
        throw Sortie("\ntaxsorter: " + f.name + " : " + e.what(), 2);
      }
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
        same = !f.digest.empty() && base::sha256_descriptor(f.fd, file) == f.digest;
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
