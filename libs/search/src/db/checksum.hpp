// A SHA-256 record kept beside each volume file ("<file>.sha256", one line "<hex>  <name>",
// the form standard checksum tools read). The structure of a volume cannot reveal a changed
// residue or letter of a header; the record can. Volumes built before records existed have
// none and are opened on their structure alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "orvan/search/db/db_error.hpp"

namespace orvan::search::db::checksum {

// "<file>.sha256".
std::filesystem::path record_path(const std::filesystem::path& file);

// The lower-case hexadecimal SHA-256 of `content`.
std::string sha256_of(std::span<const std::uint8_t> content);

// The record's text for `content` written as `file`: the digest and the file's own name.
std::string record_text(const std::filesystem::path& file, std::span<const std::uint8_t> content);

// Checks the bytes read from `file` (their digest, `sha256`) against the record beside it;
// succeeds when there is no record. A record that cannot be read or does not hold a digest is a
// failure: a damaged record must not silently switch the check off.
DbResult<void> verify(const std::filesystem::path& file, const std::string& sha256);

// The record of a volume's whole set, named after its index ("<base>.nin.set.sha256",
// base::SetRecord): each file's digest in one record, so that a file of another build (its own
// record with it) is told from the volume's own. Volumes built before it have none.
std::filesystem::path set_record_path(const std::filesystem::path& index);
// Its text for the volume's files `files` holding `contents`.
std::string set_record_text(std::span<const std::filesystem::path> files,
                            std::span<const std::span<const std::uint8_t>> contents);

// Checks the files read (`files[i]`, its digest `sha256s[i]`) against the set record read with them
// (its bytes, `record`, from the file `record_file`; no record when `record` is empty and
// `present` false). Succeeds when there is none; a file the record does not list or lists with
// another digest is refused naming the file, and a damaged record naming the record.
DbResult<void> verify_set(const std::filesystem::path& record_file, bool present, std::span<const std::uint8_t> record,
                          std::span<const std::filesystem::path> files, std::span<const std::string> sha256s);

// The files of one volume have a record each or none: the builder writes all three, so a volume
// with some lost the others, and a file without its record would be taken on its structure
// alone. Volumes built before records existed have none.
DbResult<void> verify_volume(std::initializer_list<std::filesystem::path> files);

}  // namespace orvan::search::db::checksum
