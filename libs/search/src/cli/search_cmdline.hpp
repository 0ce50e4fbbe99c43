// What the command lines of the four search programs share: the single-dash option words,
// the common options with the programs' defaults, the format check and the parse itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "orvan/base/cli.hpp"
#include "orvan/search/cli/args.hpp"

namespace orvan::search::cli::cmdline {

// The version the programs answer --version with, the one their reports carry.
inline constexpr const char* kProgramVersion = "2.17.0+";

// Declares --version, which prints the program's name and version and ends the program with
// status 0 (a version request, which `parse` handles).
inline void add_version(base::cli::App& app) {
  app.set_version_flag("--version", app.get_name() + " " + kProgramVersion, "Afficher la version et quitter");
}

// Values of the common options that have no direct place in the record until the parse ends.
struct CommonHolder {
  std::string query;
  std::string db;
  std::int32_t word_size = 0;
  std::int32_t gap_open = 0;
  std::int32_t gap_extend = 0;
};

// Fills `args` with the programs' defaults and declares the options every program shares.
void add_common(base::cli::App& app, CommonArgs& args, CommonHolder& holder);

// Value checks the parser's own number reading lacks: it takes "nan" and "-1" as numbers, and its range
// messages print the type's limits in full. Each refusal names the value and what is allowed.
const base::cli::Validator& percent_value();   // a number from 0 to 100
const base::cli::Validator& positive_value();  // a number above 0 (infinity allowed)
const base::cli::Validator& count_value();     // an unsigned integer

// The scoring options of the protein programs: matrix name and SEG setting, with their
// defaults "BLOSUM62" and "no".
void add_protein_scoring(base::cli::App& app, std::string& matrix, std::string& seg, const char* seg_help);

// The neighbourhood word threshold of the translated programs, held in `holder` and given to
// the record by finish_threshold only when the line sets it.
void add_threshold(base::cli::App& app, double& holder);
void finish_threshold(const base::cli::App& app, double holder, std::optional<double>& threshold);

// Parses the command line; returns false when help was printed. Options are written as
// single-dash words ("-query FILE"), the double-dash form is accepted too. Throws
// base::Error for an unknown option, a missing or malformed value, or a missing query.
bool parse(base::cli::App& app, int argc, const char* const* argv);

// Moves the held values into the record and checks the output format.
void finish_common(const base::cli::App& app, CommonArgs& args, const CommonHolder& holder);

// Refuses, before any search, an output format the report writers would refuse after it, with
// their message (the same reading: "+7" and "007" are format 7, "8" is a number they do not write).
void check_outfmt(std::string_view outfmt);

}  // namespace orvan::search::cli::cmdline
