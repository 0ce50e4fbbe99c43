// Gene prediction on prokaryotic contigs: the options record and the run.
//
// A run trains its model on the input (single-genome mode), reads it from a training file, or
// picks for every sequence the best of fifty built-in models (metagenomic mode); it then
// writes the genes, their proteins and nucleotides. Failures are thrown as base::Error with
// French messages; the run never prints an error itself and keeps nothing between calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "orvan/genecall/training_info.hpp"

namespace orvan::genecall {

inline constexpr const char* kVersion = "2.6.3";

struct Args {
  std::optional<std::filesystem::path> input;       // absent: standard input
  std::optional<std::filesystem::path> output;      // absent: standard output
  std::optional<std::filesystem::path> aa_file;     // protein translations
  std::optional<std::filesystem::path> nuc_file;    // gene nucleotide sequences
  std::optional<std::filesystem::path> start_file;  // every candidate start with its scores
  std::optional<std::filesystem::path> train_file;  // read when it exists, else trained and written
  std::string output_format = "gff";                // gbk, gca, sco or gff (see parse_output_format)
  std::int32_t trans_table = 11;
  std::string mode = "single";  // single or meta (see parse_mode)
  bool closed = false;          // no gene may run off a sequence end
  bool mask = false;            // no gene across runs of N
  bool force_nonsd = false;     // always use the general upstream motif model
  bool quiet = true;            // no progress text on standard error
  // Workers finding the genes of several records at once (the model fixed first); the outputs
  // are the same bytes in the same order for any count.
  std::uint32_t threads = 1;

  // Defaults for a call from another program.
  static Args for_lib_call() { return Args{}; }
};

// Runs a prediction. Throws base::Error.
void run(Args args);

// Single-genome prediction from an input file to a protein file, the gene list discarded.
void predict_proteins_single(const std::filesystem::path& input, const std::filesystem::path& proteins);

// False for single-genome mode, true for metagenomic mode; throws on any other word.
bool parse_mode(const std::string& mode);
// 0 gbk, 1 gca, 2 sco, 3 gff; throws on any other word.
int parse_output_format(const std::string& format);
// "index|organism|domain|GC%|table|uses_sd" of a built-in model.
std::string meta_desc(std::size_t index, std::int32_t trans_table, std::int32_t uses_sd);

}  // namespace orvan::genecall
