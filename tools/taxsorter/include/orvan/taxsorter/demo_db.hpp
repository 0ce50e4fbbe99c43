// The demo database: the demo reference's three plasmids and three resistance gene sets under a
// small hand-written taxonomy of made-up genus and species names. For tests, the benchmark and
// the demo only; real classification databases come from outside.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvan::taxsorter::dbwriter {

struct DemoTaxon {
  std::uint64_t taxon;  // internal id
  std::uint64_t external_id;
  std::string name;
  std::vector<std::string> sequences;
};

// True when the reference plasmids and the gene sets are installed.
bool demo_data_present();

// Writes hash.tsd, opts.tsd and taxo.tsd into `directory` and returns the species with their
// sequences. With `kaptive_folder` (the unpacked assembly examples' package), also the real genus
// Klebsiella (570) and species Klebsiella pneumoniae (573), built from its exact_match genome.
// `other_outputs` are the files the caller writes next (the simulated reads): they and the
// database's files are checked against every file read, under any name or link, and against each
// other before anything is read. Throws std::runtime_error when the data is absent, base::Error
// on an output that is an input or another output.
std::vector<DemoTaxon> build_demo_database(const std::string& directory, const std::string& kaptive_folder = {},
                                           const std::vector<std::string>& other_outputs = {});

// Reads of `length` bases drawn from random places of the taxa's sequences (either strand,
// about 1 % substitutions): `per_taxon` from each. Pairs when `paired`: the mate is drawn from
// the opposite strand a short distance on. Returned as FASTQ text (R1, R2), names carry the
// external id of the source: "<id>_<n>/1".
struct SimulatedReads {
  std::string r1, r2;
  std::uint64_t count = 0;
};
SimulatedReads simulate_reads(const std::vector<DemoTaxon>& taxa, std::uint64_t per_taxon, std::size_t length,
                              bool paired, std::uint64_t seed);
// Random sequence reads that belong to no taxon, named "random_<n>/1".
SimulatedReads random_reads(std::uint64_t count, std::size_t length, bool paired, std::uint64_t seed);

}  // namespace orvan::taxsorter::dbwriter
