// The profile search program: every model of a text profile library against every sequence of
// a FASTA file, with its text report and its per-sequence and per-domain tables. Other programs
// call it in process with an argument record; the small `profsearch` program wraps it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvan/profile/alphabet.hpp"
#include "orvan/profile/hits.hpp"

namespace orvan::profile {

struct Pipeline;
class Profile;
struct NullModel;
struct Hmm;

struct ProfsearchArgs {
  std::optional<double> e_value;   // sequence reporting E-value (10)
  std::optional<double> inc_e;     // sequence inclusion E-value (0.01)
  std::optional<double> dom_e;     // domain reporting E-value (10)
  std::optional<double> incdom_e;  // domain inclusion E-value (0.01)
  std::optional<double> z;         // search space for sequence E-values (number of targets)
  std::optional<double> dom_z;     // search space for domain E-values (number reported)
  std::optional<double> f1, f2, f3;
  std::optional<std::uint64_t> textw;    // report line width (120)
  std::optional<std::uint64_t> threads;  // 2 or more: worker threads
  std::filesystem::path hmm_file;        // text profile library
  std::filesystem::path seq_file;        // FASTA targets
  // Report file; standard output when absent, discarded when "NUL".
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> tblout;
  std::optional<std::filesystem::path> domtblout;
  std::optional<std::int32_t> seed;  // sampler seed (42)
  bool no_ali = false;
  bool max = false;  // every heuristic filter off
  bool no_bias = false;
  bool no_null2 = false;
  bool no_textw = false;
};

// One record of the target file.
struct TargetRecord {
  std::string name;
  std::string description;
  std::string sequence;
};

// What one target gave: the pipeline's hit, if any, the residue text length, and the pass
// counter increments of the four filters while it ran.
struct ScanItem {
  std::optional<Hit> hit;
  std::uint64_t residues = 0;
  std::uint64_t msv_passed = 0, bias_passed = 0, vit_passed = 0, fwd_passed = 0;
};

namespace profsearch {

// Searches, writes the report and the tables; throws base::Error with the failure's message.
// Every output is written under a temporary name and renamed when the search succeeded.
void run(ProfsearchArgs args);

// The target file's records in file order; throws base::Error on a line before the first
// header ("ligne avant header FASTA : <line>").
std::vector<TargetRecord> parse_targets(std::string_view text, std::string_view file = {});

// Writes "PHASE <name> : <ms> ms" to standard error when tracing, then restarts the clock.
void phase_mark(bool tracing, const std::string& phase, std::chrono::steady_clock::time_point& clock);

// Runs every target through the pipeline on the calling thread; one item per target.
std::vector<ScanItem> scan_sequential(std::span<const TargetRecord> records, std::span<const DigitalSequence> dsqs,
                                      const NullModel& null_model, const Hmm& hmm, Profile& profile,
                                      Pipeline& pipeline);

}  // namespace profsearch
}  // namespace orvan::profile
