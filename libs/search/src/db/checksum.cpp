/*
 * Writes and checks SHA-256 records of volume files, at three levels. verify compares one file
 * with its own record, verify_volume demands that the files have all their records or none, and
 * verify_set compares every file with a single record of the whole set. Each accepts the absence
 * of any record, and verify alone cannot tell a lost record from one never written; verify_volume
 * covers that case. Failures come back as DbError values naming the file concerned.
 */
#include "db/checksum.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "db/file_io.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/set_record.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::search::db::checksum {
namespace {

namespace fs = std::filesystem;

// 256 bits at four bits per hexadecimal digit.
constexpr std::size_t kHexDigits = 64;

// A native path may hold bytes that are not UTF-8; messages need valid text.
std::string shown(const fs::path& p) { return base::utf8::decode_lossy(p.native()); }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string sha256_of(std::span<const std::uint8_t> content) {
  base::Digest digest(base::DigestKind::sha256);
  digest.update(content.data(), content.size());
  return digest.hex_final();
}

// Appended to the full name, so "db.00.pin" gives "db.00.pin.sha256" and files that differ only in
// extension keep separate records.
fs::path record_path(const fs::path& file) { return fs::path(file.native() + ".sha256"); }

std::string record_text(const fs::path& file, std::span<const std::uint8_t> content) {
  return sha256_of(content) + "  " + file.filename().native() + "\n";
}

// `sha256` must be in lower case: only the recorded digest is folded before the comparison. The
// name after the digest in the record is not compared.
DbResult<void> verify(const fs::path& file, const std::string& sha256) {
  const fs::path record = record_path(file);
  std::error_code ec;
  const auto bytes = file_io::read_whole(record, ec);
  // Only a missing record passes; any other read failure is reported, as the check could not be
  // made.
  if (ec == std::errc::no_such_file_or_directory) return {};
  if (ec) return file_io::read_failure(record, ec);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The digest comes first and is followed by white space or the end of the record.
  const bool well_formed =
      text.size() >= kHexDigits && std::all_of(text.begin(), text.begin() + kHexDigits, is_hex_digit) &&
      (text.size() == kHexDigits || text[kHexDigits] == ' ' || text[kHexDigits] == '\t' || text[kHexDigits] == '\n');
  if (!well_formed) {
    return DbError::format(fmt::format("{} endommagé : aucune empreinte SHA-256 lisible", shown(record)));
  }
  // Upper-case digits are accepted from a record, then folded to match the form sha256_of gives.
  std::string recorded(text.substr(0, kHexDigits));
  for (auto& c : recorded) c = lower(c);
  if (recorded != sha256) {
    return DbError::format(
        fmt::format("{} endommagé : son empreinte SHA-256 diffère de celle de {}", shown(file), shown(record)));
  }
  return {};
}

DbResult<void> verify_volume(std::initializer_list<fs::path> files) {
  // A record that cannot be queried counts as present: reading it then reports the failure.
  auto present = [](const fs::path& file) {
    std::error_code ec;
    const bool exists = fs::exists(record_path(file), ec);
    return exists || (ec && ec != std::errc::no_such_file_or_directory);
  };
  const auto with = std::count_if(files.begin(), files.end(), present);
  // With three files and two records, `with` is 2 and the volume is refused; 0 or 3 passes. Past
  // this test at least one file lacks its record, so the search below finds one.
  if (with == 0 || static_cast<std::size_t>(with) == files.size()) return {};
  const auto missing = std::find_if_not(files.begin(), files.end(), present);
  return DbError::format(fmt::format("{} absent alors que les autres fichiers du volume ont leur empreinte SHA-256",
                                     shown(record_path(*missing))));
}

fs::path set_record_path(const fs::path& index) { return base::set_record_path(index); }

// `contents[i]` belongs to `files[i]`, so both spans need the same length. Only file names go in,
// without their folder, and verify_set looks them up in that form.
std::string set_record_text(std::span<const fs::path> files, std::span<const std::span<const std::uint8_t>> contents) {
  std::vector<base::SetRecord::Entry> entries;
  for (std::size_t i = 0; i < files.size(); ++i)
    entries.push_back({files[i].filename().native(), sha256_of(contents[i])});
  return base::SetRecord(std::move(entries)).text();
}

DbResult<void> verify_set(const fs::path& record_file, bool present, std::span<const std::uint8_t> record,
                          std::span<const fs::path> files, std::span<const std::string> sha256s) {
  // `present` decides, not the size: an empty record that exists is still parsed.
  if (!present) return {};
  base::SetRecord set;
  try {
    set = base::SetRecord::parse(std::string_view(reinterpret_cast<const char*>(record.data()), record.size()),
                                 shown(record_file));
  } catch (const base::Error& e) {
    // The reader's reason, after the record's name it begins with.
    std::string_view why = e.what();
    // The message below names the record itself, so the prefix is cut to avoid naming it twice;
    // the 2 is the length of ": ".
    if (why.starts_with(shown(record_file) + ": ")) why.remove_prefix(shown(record_file).size() + 2);
    return DbError::format(fmt::format("{} endommagé : {}", shown(record_file), why));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    // `sha256s[i]` is the digest of `files[i]`. The first file that does not match ends the check.
    switch (base::membership(set, files[i].filename().native(), sha256s[i])) {
      case base::SetMembership::same:
        break;
      case base::SetMembership::differs:
        return DbError::format(fmt::format(
            "{} endommagé : pas du même jeu que les autres fichiers du volume (son empreinte SHA-256 diffère de "
            "celle que {} tient pour lui : un fichier d'une autre construction)",
            shown(files[i]), shown(record_file)));
      case base::SetMembership::unlisted:
        return DbError::format(fmt::format("{} endommagé : {} ne le compte pas parmi les fichiers du volume",
                                           shown(files[i]), shown(record_file)));
    }
  }
  return {};
}

}  // namespace orvan::search::db::checksum
