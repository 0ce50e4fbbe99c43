// The run: which inputs are analysed, on which threads, and where their reports go.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "orvan/readlens/limits.hpp"
#include "orvan/readlens/module.hpp"
#include "orvan/readlens/sequence.hpp"

namespace orvan::readlens {

struct ReadLensConfig {
  std::optional<std::filesystem::path> output_dir;
  std::optional<std::filesystem::path> limits_file;
  unsigned threads = 1;
  unsigned kmer_size = 7;
  std::uint64_t min_length = 0;
  bool casava = false, nogroup = false, expgroup = false, quiet = false, delete_archive = false;
};

// Analyses the files; returns true when at least one input failed. Throws base::Error for a
// run-wide failure.
bool run(const ReadLensConfig& config, const std::vector<std::filesystem::path>& files);
void run_stdin(const ReadLensConfig& config);

// Feeds every sequence of the reader to the modules (reset and named first).
void run_analysis(SequenceReader& reader, ModuleList& modules, const ReadLensConfig& config);

}  // namespace orvan::readlens
