// Request validation: the request's version, name, profile, context, threads, memory, output
// folder, sample identifiers and input files (two names of one file are one file), and the disk
// space of a first estimate with what the run's records and stages will write, when told.
// Throws base::Error with the first failure's French text; on success returns the
// validated files per sample (in request order; R1 then R2 for a pair). Also the paths of
// the annotation outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/request.hpp"
#include "records/resources.hpp"
#include "records/validated_file.hpp"

namespace orvan::engine {

inline constexpr const char* kBadMinLength =
    "La longueur minimale readscrub doit être un entier entre 1 et 1 000 000 bases";
inline constexpr const char* kBadRequestHead = "Version, nom, contexte, profil ou liste d'échantillons invalide";
// The free texts of a request are copied into every document of the run: a name of megabytes
// made a run folder of hundreds.
inline constexpr std::size_t kMaxRequestTextBytes = 1024;
inline constexpr const char* kLongRequestText = "Nom de lot ou espèce attendue trop long (au plus 1024 octets)";
inline constexpr const char* kBadThreads = "Nombre de threads supérieur aux ressources disponibles ou nul";
inline constexpr const char* kMissingOutputFolder = "Le dossier de résultats doit exister";
inline constexpr const char* kBadSampleId =
    "Identifiant échantillon invalide ou dupliqué (lettres ASCII, chiffres, _ et -)";
// The entries the engine makes in a run folder beside the sample folders, whose names a sample
// folder must not take (a sample "CANCEL" would stop its own run, one "process-groups" would hide
// the record of the stages' processes). Every other name there holds a ".", which the identifier
// rule already refuses. Compared without regard to case: the folder may lie on a volume that
// ignores it.
inline constexpr const char* kRunFolderEntryNames[] = {"CANCEL", "process-groups"};
inline constexpr const char* kReservedSampleId =
    "Identifiant échantillon réservé : le dossier d'analyse utilise déjà les noms CANCEL et process-groups "
    "(majuscules et minuscules confondues)";
inline constexpr const char* kQcNeedsFastq =
    "Le profil QC reads requiert des FASTQ ; utilisez ARG pour les assemblages";
// The system takes a path to end at its first NUL byte: "/data/small.fa\u0000x" would be read as
// "/data/small.fa", another file than the one the request names.
inline constexpr const char* kNulInPath =
    "chemin contenant un octet NUL (\\u0000), que le système prendrait pour la fin du chemin : refusé";
inline constexpr const char* kFileReused = "Un même fichier est réutilisé dans plusieurs échantillons";
inline constexpr const char* kNotEnoughDisk =
    "Espace disque insuffisant pour le budget initial (3 × entrées + 256 Mio, non une estimation "
    "d'assemblage)";

// What the run's own records will take on the output volume (the manifests and the other files of
// the run folder), given the validated inputs and the volume's block size.
struct RecordsNeed {
  std::uint64_t manifests = 0;       // saves of the run record
  std::uint64_t manifest_bytes = 0;  // their disk
  std::uint64_t bytes = 0;           // with the run folder's other records
};
using RecordsEstimate =
    std::function<RecordsNeed(const std::vector<std::vector<ValidatedFile>>& inputs, std::uint64_t block_bytes)>;

// What the run's stages will write in the samples' folders, given the validated inputs.
struct StageWritesNeed {
  std::uint64_t stages = 0;         // planned stages counted
  std::uint64_t kept_bytes = 0;     // what they leave, with the samples' documents
  std::uint64_t scratch_bytes = 0;  // the most that one of them holds for a while beside that
  std::uint64_t bytes = 0;          // both
};
using StageWritesEstimate = std::function<StageWritesNeed(const std::vector<std::vector<ValidatedFile>>& inputs)>;

// Every problem of the request at once, one line each: "<field> = <value> : <what is wrong or
// allowed>", appended to `problems`; the validated inputs of the samples that passed. The disk
// budget is checked only when nothing else is wrong; beside the inputs it counts the run's records
// as `records` estimates them and what its stages write as `stage_writes` does, when given.
std::vector<std::vector<ValidatedFile>> validate_request_problems(const Request& request, const Resources& machine,
                                                                  std::vector<std::string>& problems,
                                                                  const RecordsEstimate& records = {},
                                                                  const StageWritesEstimate& stage_writes = {});
// "<field> = <value> : <rule>".
std::string problem(std::string_view field, std::string_view value, std::string_view rule);
// The value as shown in a problem line: between double quotes, cut after 80 bytes, a control
// character (U+0000-U+001F, U+007F, U+0080-U+009F) shown escaped as \u00XX (a NUL as \u0000).
std::string shown_value(std::string_view text);
// The problems one a line.
std::string joined_problems(const std::vector<std::string>& problems);

// All problems at once, thrown as one base::Error of joined_problems; uses
// probe_system_resources() for the machine's figures.
std::vector<std::vector<ValidatedFile>> validate_request(const Request& request);
// The same with the machine's figures given.
std::vector<std::vector<ValidatedFile>> validate_request(const Request& request, const Resources& machine);

// True when `id` is one of kRunFolderEntryNames, ASCII case aside.
bool is_reserved_sample_id(std::string_view id);

// True when `text` holds a byte other than an ASCII letter, digit, "_" or "-".
bool has_invalid_id_char(std::string_view text);

// folder/annotwell/<sample_id>.<extension>
std::filesystem::path output_path_for(const std::filesystem::path& folder, const Sample& sample,
                                      std::string_view extension);
std::pair<std::filesystem::path, std::filesystem::path> paired_output_paths(const std::filesystem::path& folder,
                                                                            const Sample& sample,
                                                                            std::string_view first_extension,
                                                                            std::string_view second_extension);

}  // namespace orvan::engine
