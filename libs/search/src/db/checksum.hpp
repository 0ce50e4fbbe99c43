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

#include "orvan/search/db/db_error.hpp"

namespace orvan::search::db::checksum {

// "<file>.sha256".
std::filesystem::path record_path(const std::filesystem::path& file);

// The record's text for `content` written as `file`: the digest and the file's own name.
std::string record_text(const std::filesystem::path& file, std::span<const std::uint8_t> content);

// Checks `content` (the bytes read from `file`) against the record beside it; succeeds when
// there is no record. A record that cannot be read or does not hold a digest is a failure:
// a damaged record must not silently switch the check off.
DbResult<void> verify(const std::filesystem::path& file, std::span<const std::uint8_t> content);

// The files of one volume have a record each or none: the builder writes all three, so a volume
// with some lost the others, and a file without its record would be taken on its structure
// alone. Volumes built before records existed have none.
DbResult<void> verify_volume(std::initializer_list<std::filesystem::path> files);

}  // namespace orvan::search::db::checksum
