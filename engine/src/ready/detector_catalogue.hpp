// What the engine knows about the four resistance detectors (refhits, contigscreen over the
// screening databases, cardmatch, mutscan): when they are available, their stage names and
// where each one's output table lies in a sample folder.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::engine {

struct ReadyPipeline;

struct Request;

// The contig screening databases, always in this order.
inline constexpr std::array<std::string_view, 5> SCREENING_DATABASES = {"resfinder", "plasmidfinder", "card", "ncbi",
                                                                        "vfdb"};

// Tool and database keys of the ready pipeline that make the detectors available, in
// lookup order. The cardmatch detector's database is the entry "card".
inline constexpr std::array<std::string_view, 4> kDetectorToolKeys = {"refhits", "contigscreen", "cardmatch",
                                                                      "mutscan"};
inline constexpr std::array<std::string_view, 4> kDetectorDatabaseKeys = {"refhits", "contigscreen", "card", "mutscan"};

// One output table of one detector for one sample.
struct DetectorSource {
  std::string key;        // the detector stage's id
  std::string source_id;  // file entry id and provenance id of the table
  std::filesystem::path path;
  std::string database;  // label copied into each detection's evidence
  std::string tool;      // "refhits", "contigscreen", "cardmatch" or "mutscan"
  std::string category;  // category of the table's detections
};

// True when the request's ready pipeline holds all four detector tools and databases.
bool detector_catalogue(const Request& request);

// A screening set is installed when its folder is in the screening database; the bundle leaves
// out a set it has no source of its own for (no set stands in for another), and its stage is
// then not run, for the reason below.
bool screening_set_installed(const ReadyPipeline& pipeline, std::string_view set);
std::string screening_set_missing_reason(std::string_view set);

// Stage names of the detectors for a sample's input kind, in run order ("refhits" first
// unless the kind is exactly "fasta").
std::vector<std::string> screening_stage_names(std::string_view input_kind);

// The eight output tables of a sample, below <sample folder>/04_arg_detection.
std::vector<DetectorSource> detector_sources(const std::filesystem::path& sample_folder, const std::string& sample_id);

}  // namespace orvan::engine
