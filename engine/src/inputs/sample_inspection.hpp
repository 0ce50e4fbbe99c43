// Inspection of one sample's input files by its input kind: FASTA scan, FASTQ records, or a
// read pair checked in step. Throws base::Error with the first failure's text; on success
// returns one `ValidatedFile` per file, in the order of `files`.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "records/validated_file.hpp"

namespace orvan::engine {

inline constexpr const char* kOneFileRequired = "Un fichier requis pour un échantillon simple";
inline constexpr const char* kTwoFilesRequired = "Deux fichiers R1/R2 distincts sont requis";
inline constexpr const char* kUnknownInputKind = "Type d'entrée inconnu";
// Follows "<file>, ligne <n> : " and comes before " (octet 0x20)", " (octet 0x2D '-')" or " (avant le
// premier en-tête)".
inline constexpr const char* kBadFastaSequence = "Séquence FASTA nucléotidique invalide";
inline constexpr const char* kEmptyContig = "Contig FASTA vide";
inline constexpr const char* kEmptyFastaHeader = "En-tête FASTA vide";
inline constexpr const char* kDuplicateFastaIds = "Identifiants FASTA dupliqués";
inline constexpr const char* kLastContigEmpty = "Dernier contig FASTA vide";
inline constexpr const char* kPairCountMismatch = "Les fichiers R1/R2 n'ont pas le même nombre de reads";
// "Identifiants R1/R2 incompatibles au read {n}"
inline constexpr const char* kPairIdMismatchPrefix = "Identifiants R1/R2 incompatibles au read ";

// Where a file lies: its volume and its number there. Two names of one file (hard links, a
// name through a link) share it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};
// The identity of the file at `path` (links followed); throws base::Error with the system's text.
FileIdentity file_identity_or_throw(const std::filesystem::path& path);

std::vector<ValidatedFile> inspect_sample_inputs(std::string_view input_kind,
                                                 const std::vector<std::filesystem::path>& files);

}  // namespace orvan::engine
