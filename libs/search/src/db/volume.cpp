/*
 * Opens a sequence database as one or more volumes and maps database-wide OIDs onto them. Opening
 * a volume reads its index, sequence and header files whole under a shared folder lock, checks
 * their digests, then parses the index and cross-checks the contents. A database is either the
 * volumes an alias file names or, without one, the single volume at the given base. Both routes,
 * and from_single, end in finish_totals, which builds the cumulative offsets that locate depends
 * on.
 */
#include "orvan/search/db/volume.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <optional>

#include "db/checksum.hpp"
#include "db/file_io.hpp"
#include "db/volume_check.hpp"
#include "orvan/base/folder_lock.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/search/db/alias.hpp"
#include "orvan/search/db/index.hpp"

namespace orvan::search::db {
namespace {

namespace fs = std::filesystem;

// Clamps at 4294967295 instead of wrapping, so the cumulative offsets never decrease.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t sum = std::uint64_t{a} + b;
  return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(sum);
}

// Must run after the last volume is added. oid_offsets gets one entry more than there are volumes:
// volumes of 10, 0 and 5 sequences give 0, 10, 10, 15, and total_seqs is 15.
void finish_totals(MultiVolDb& db) {
  db.oid_offsets.clear();
  db.oid_offsets.reserve(db.volumes.size() + 1);
  db.oid_offsets.push_back(0);
  db.total_length = 0;
  for (const auto& v : db.volumes) {
    db.oid_offsets.push_back(saturating_add(db.oid_offsets.back(), v.num_seqs));
    db.total_length += v.total_length;
  }
  db.total_seqs = db.oid_offsets.back();
}

}  // namespace

// Appends the extension rather than replacing one, so a base such as "nt.00" becomes "nt.00.nin"
// and keeps its volume number.
fs::path db_file(const fs::path& base, std::string_view ext) {
  std::string p = base.native();
  p += '.';
  p += ext;
  return fs::path(std::move(p));
}

// Builds the volume from bytes already in memory and leaves header_data unset; open fills it in
// afterwards.
DbResult<SeqDbVol> SeqDbVol::parse_index(bool is_protein, std::span<const std::uint8_t> index_bytes,
                                         std::vector<std::uint8_t> seq_data) {
  auto idx = NinIndex::parse_bytes(is_protein, index_bytes);
  if (!idx) return std::move(idx).error();
  SeqDbVol vol;
  vol.title = std::move(idx->title);
  vol.date = std::move(idx->date);
  vol.version = idx->version;
  vol.num_seqs = idx->num_seqs;
  vol.total_length = idx->total_length;
  vol.max_seq_len = idx->max_seq_len;
  vol.is_protein = is_protein;
  vol.header_offsets = std::move(idx->header_offsets);
  vol.seq_offsets = std::move(idx->seq_offsets);
  vol.amb_offsets = std::move(idx->amb_offsets);
  vol.seq_data = std::move(seq_data);
  return vol;
}

DbResult<SeqDbVol> SeqDbVol::open(const fs::path& base, bool is_protein) {
  const VolumePaths paths{db_file(base, is_protein ? "pin" : "nin"), db_file(base, is_protein ? "psq" : "nsq"),
                          db_file(base, is_protein ? "phr" : "nhr")};
  std::error_code ec;
  // The volume's files and their records are read while no builder renames a new set into place
  // (it holds the folder's lock then), so that all of them come from one build.
  std::optional<base::FolderLock> reading(
      std::in_place, paths.index, base::FolderLock::Kind::shared,
      fmt::format("base {} : une construction remplace des fichiers de son dossier ; attente de sa fin",
                  base::utf8::decode_lossy(base.native())));
  auto index_bytes = file_io::read_whole(paths.index, ec);
  if (ec) return file_io::read_failure(paths.index, ec);
  auto seq_bytes = file_io::read_whole(paths.seq, ec);
  if (ec) return file_io::read_failure(paths.seq, ec);
  // The header file is part of the volume: without it every hit would lose its name.
  auto header_bytes = file_io::read_whole(paths.header, ec);
  if (ec) return file_io::read_failure(paths.header, ec);
  // The record of the whole set, read with the files it ties together.
  const fs::path set_path = checksum::set_record_path(paths.index);
  auto set_bytes = file_io::read_whole(set_path, ec);
  // A missing set record is acceptable and is passed on as absent; another read error stops the
  // opening.
  const bool set_present = ec != std::errc::no_such_file_or_directory;
  if (ec && set_present) return file_io::read_failure(set_path, ec);

  if (auto r = checksum::verify_volume({paths.index, paths.seq, paths.header}); !r) return std::move(r).error();
  const std::array<fs::path, 3> files = {paths.index, paths.seq, paths.header};
  // Hashes the very buffers that are parsed later, not a second read of the files. This has to
  // come before seq_bytes is moved into the volume.
  const std::array<std::string, 3> digests = {checksum::sha256_of(index_bytes), checksum::sha256_of(seq_bytes),
                                              checksum::sha256_of(header_bytes)};
  for (std::size_t i = 0; i < files.size(); ++i)
    if (auto r = checksum::verify(files[i], digests[i]); !r) return std::move(r).error();
  if (auto r = checksum::verify_set(set_path, set_present, set_bytes, files, digests); !r) return std::move(r).error();
  std::error_code exists;
  // Either kind of record lets check_volume limit itself to the shape of the header records. If
  // the existence test fails, the result is false and every field is parsed.
  const bool digested = set_present || std::filesystem::exists(checksum::record_path(paths.header), exists);
  // The remaining work uses only the buffers, so builders need not wait for the parsing and the
  // content checks. Earlier returns release the lock through the optional's destructor.
  reading.reset();
  auto vol = parse_index(is_protein, index_bytes, std::move(seq_bytes));
  if (!vol) {
    // The index's own reason, with the file at fault: a database is several files.
    const DbError& e = vol.error();
    return DbError::format(fmt::format("{} endommagé : {}", base::utf8::decode_lossy(paths.index.native()),
                                       e.kind() == DbError::Kind::Format ? e.text() : e.message()));
  }
  // The headers must be in place before check_volume, which compares their size with the last
  // header offset and reads each record.
  vol->header_data = std::move(header_bytes);
  if (auto r = check_volume(*vol, paths, digested); !r) return std::move(r).error();
  return vol;
}

MultiVolDb MultiVolDb::from_single(SeqDbVol vol) {
  MultiVolDb db;
  // The title and type are copied out before the volume is moved away.
  db.title = vol.title;
  db.is_protein = vol.is_protein;
  db.volumes.push_back(std::move(vol));
  finish_totals(db);
  return db;
}

DbResult<MultiVolDb> MultiVolDb::open(std::string_view name, bool is_protein) {
  const fs::path base{std::string(name)};
  const char* alias_ext = is_protein ? "pal" : "nal";
  const fs::path alias_path = db_file(base, alias_ext);
  std::error_code ec;
  // An alias takes precedence over volume files with the same base. An error while looking for it
  // counts as no alias.
  const bool has_alias = fs::exists(alias_path, ec) && !ec;

  MultiVolDb db;
  db.is_protein = is_protein;
  if (!has_alias) {
    auto vol = SeqDbVol::open(base, is_protein);
    if (!vol) return std::move(vol).error();
    db.title = vol->title;
    db.volumes.push_back(std::move(vol).value());
    finish_totals(db);
    return db;
  }

  auto alias = AliasDb::parse(alias_path);
  if (!alias) return std::move(alias).error();
  if (alias->title) {
    db.title = *alias->title;
  } else {
    // Without a title of its own the alias is known by its file name less the last extension,
    // "nt.nal" giving "nt". A name that is not valid UTF-8 leaves the title empty.
    const std::string stem = alias_path.stem().native();
    if (base::utf8::is_valid(stem)) db.title = stem;
  }
  const auto paths = alias->resolve_volumes();
  db.volumes.reserve(paths.size());
  for (const auto& p : paths) {
    auto vol = SeqDbVol::open(p, is_protein);
    // One unreadable volume fails the whole database, so a search never runs on a partial set.
    if (!vol) return std::move(vol).error();
    db.volumes.push_back(std::move(vol).value());
  }
  if (db.volumes.empty()) return DbError::format(fmt::format("Alias {} ne référence aucun volume", alias_ext));
  finish_totals(db);
  return db;
}

// Turns a database-wide OID into a volume index and the OID within that volume, or nothing when it
// is out of range.
std::optional<std::pair<std::size_t, std::uint32_t>> MultiVolDb::locate(std::uint32_t oid) const {
  if (oid >= total_seqs) return std::nullopt;
  for (std::size_t j = 0; j + 1 < oid_offsets.size(); ++j) {
    // The half-open range skips empty volumes, whose two offsets are equal. With offsets 0, 10,
    // 10, 15, OID 12 falls in volume 2 as its OID 2.
    if (oid_offsets[j] <= oid && oid < oid_offsets[j + 1]) return std::make_pair(j, oid - oid_offsets[j]);
  }
  return std::nullopt;
}

}  // namespace orvan::search::db
