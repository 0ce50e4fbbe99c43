// Read loading: the read files measured, then stored into the read set every K step uses
// (corrected reads when given and non-empty, raw reads otherwise), the two files of a pair
// interleaved, and the figures of the library worked out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvan/graphasm/core_types/lectures.hpp"

namespace orvan::graphasm::bin {

struct MesureFastq {
  std::uint64_t lectures = 0, plus_longue = 0, nucleotides = 0;
};

// Counts the non-empty FASTQ records of a file (plain or compressed); errors are thrown.
MesureFastq scan_fastq_lengths(const std::filesystem::path& chemin, bool inverser);
// Appends the file's reads (upper-cased, cut to their longest A/C/G/T run unless
// GASM_LONGEST_VALID is "0", reverse-complemented when asked); errors are thrown and the caller
// cuts the read set back.
void charger_fastq(const std::filesystem::path& chemin, bool inverser, core_types::Lectures& lectures);
// Upper-cases a-z in place; false when a byte is outside ASCII (those are left as they are).
bool majuscules_ascii(std::string& s);
// The longest run of A/C/G/T of an upper-case read (the first among equals).
std::string_view plus_longue_suite_valide(std::string_view s);

struct JeuDeLectures {
  core_types::Lectures lectures;
  std::uint64_t paires = 0;  // pairs of the first two files, 0 when unpaired
  std::uint64_t lectures_appariees = 0;
  std::uint64_t plus_longue = 0;  // longest raw read
  double longueur_moyenne = 0.0;
  bool brut_seulement = true;  // no corrected file was loaded
  std::vector<std::uint64_t> comptes_par_fichier;
};

// Absent when no raw read could be read ("ERROR: no reads loaded" is printed), when a read file
// (raw or corrected) is damaged ("  ERROR: " and the reader's message, naming the file and record)
// and when the two mate files of a paired-end library hold different numbers of reads. Errors that
// end the run (binary folder, pair sealing) are thrown.
std::optional<JeuDeLectures> charger_lectures(const std::vector<std::string>& fichiers,
                                              const std::vector<std::string>& corriges,
                                              const std::filesystem::path& sortie, bool paired_end);

}  // namespace orvan::graphasm::bin
