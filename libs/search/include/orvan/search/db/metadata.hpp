// The JSON metadata file that may describe a database (name, type, version, sizes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvan/search/db/db_error.hpp"

namespace orvan::search::db {

struct DbMetadata {
  std::string title;
  bool is_protein = false;
  std::uint32_t version = 5;
  std::uint32_t number_of_volumes = 1;
  std::uint64_t number_of_sequences = 0;
  std::uint64_t number_of_letters = 0;

  // Reads the metadata from JSON text: one object (or an array of the seven values in
  // order); every key optional, null counting as absent, unknown keys ignored.
  static DbResult<DbMetadata> from_njs_str(std::string_view text);
};

}  // namespace orvan::search::db
