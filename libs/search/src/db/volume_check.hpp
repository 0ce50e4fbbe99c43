// What the files of one volume say about each other, checked when the volume is opened: the
// index's offsets increase and end exactly at the sizes of the sequence and header files, the
// residues and ambiguity tables they delimit are well formed, and the counts the index
// declares are those the sequence file holds. A truncated or altered volume is refused with
// the name of the file at fault instead of serving missing or wrong sequences.
#pragma once

#include <filesystem>

#include "orvan/search/db/db_error.hpp"
#include "orvan/search/db/volume.hpp"

namespace orvan::search::db {

struct VolumePaths {
  std::filesystem::path index;
  std::filesystem::path seq;
  std::filesystem::path header;
};

// `digested`: the volume's files matched their SHA-256 records, so its header records are the
// builder's own and only their shape is checked, not their every field.
DbResult<void> check_volume(const SeqDbVol& vol, const VolumePaths& paths, bool digested);

}  // namespace orvan::search::db
