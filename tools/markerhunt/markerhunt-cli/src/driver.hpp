// markerhunt's run driver: the option checks, the database check, the analysis roads and the
// report writers.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli.hpp"
#include "merge.hpp"

namespace orvan::base {
class OutputSet;
}

namespace orvan::markerhunt {

// The whole program; returns the exit status.
int main_entry(int argc, const char* const* argv);

// One analysis or update; failures are thrown as base::Error.
void run(const Cli& cli);

// The merge's minimums in percent from the fractions given: a negative identity is the curated
// 90 percent.
double identity_percent(double ident_min);
double coverage_percent(double coverage_min);

// The base path of a search database of the folder: the stem with ".fa" when its volume files
// were built under that name.
std::filesystem::path search_volume_base(const std::filesystem::path& folder, const std::string& stem);

// Writes the report to standard output; a failed write is an Io error with the system's text.
void write_standard_output(const std::string& text);

// The output files in markerhunt's own failure forms: a file that cannot be created is the
// system's text alone, a failed write an I/O error with that text as its cause, each followed by
// the file's name. Other refusals of the output set (an output naming an input) pass unchanged.
void add_output_file(base::OutputSet& outputs, const std::filesystem::path& path);
void write_output_file(base::OutputSet& outputs, const std::filesystem::path& path, const std::string& text);

void run_nucleotide_only(const Cli& cli, const std::filesystem::path& nucleotide, const std::filesystem::path& folder);

// Whether every contig is short (at most 100,000 bases) and the oracle's database length D: the
// reference proteins' total length for short contigs, else the contigs' bases / 3.
struct OracleLengths {
  bool short_queries = true;
  double database_length = 0;
};
OracleLengths oracle_lengths(const std::filesystem::path& nucleotide, const std::filesystem::path& references);

// The e-value filter of the translated hit lines; `database_length` is D.
std::vector<std::string> evalue_oracle(const std::vector<std::string>& lines, bool short_queries,
                                       double database_length);
std::vector<std::uint64_t> fasta_sequence_lengths(const std::filesystem::path& path);

void write_report(const std::vector<MergedHit>& rows, std::ostream& out);
void write_protein_report(const std::vector<MergedHit>& rows, std::ostream& out);
void write_mutation_all(const std::vector<MergedHit>& rows, const std::vector<MutationRow>& mutations,
                        const std::string& organism, std::ostream& out);

}  // namespace orvan::markerhunt
