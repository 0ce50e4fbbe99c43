// The annotwell command line: the option record and the run of one annotation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvan/annotwell/core.hpp"

namespace orvan::annotwell {

// One field per option, in the order of the option table.
struct Cli {
  std::filesystem::path input;
  std::filesystem::path outdir;
  std::string prefix;
  bool force = false;
  Kingdom kingdom = Kingdom::Bacteria;
  std::uint8_t gcode = 0;
  std::string locustag;
  std::uint32_t increment = 1;
  std::string genus, species, strain;
  std::optional<std::string> plasmid;
  std::string centre;
  bool compliant = false, addgenes = false, addmrna = false;
  std::uint64_t mincontiglen = 1;
  double evalue = 1e-9;
  std::uint32_t coverage = 80;
  std::uint64_t cpus = 1;
  bool fast = false, rfam = false, usegenus = false, notrna = false, norrna = false, nocrispr = false,
       notbl2asn = false, noanno = false, metagenome = false, debug = false;
  std::optional<std::filesystem::path> dbdir, proteins, hmms;
  std::optional<Gram> gram;
  std::filesystem::path trnaseek_bin, rrnaseek_bin;
  std::optional<std::filesystem::path> rrnaseek_dbdir;
  std::filesystem::path genecall_bin, profscan_bin, lsearchp_bin;
  std::optional<std::filesystem::path> lsearchp_c;
  std::filesystem::path makelsearchdb_bin, cmscan_bin, minced_bin, signalp_bin, tbl2asn_bin;
  bool lsearch_long_opts = false;
  std::uint32_t accver = 1;
};

// The option parsers of the two enumerations; they throw std::invalid_argument with the message.
Kingdom parse_kingdom(std::string_view text);
Gram parse_gram(std::string_view text);

// Parses a command line. Returns the record, or the exit status when the program must end
// (0 after help or version, 2 after a refused command line, the message already printed).
struct ParseOutcome {
  std::optional<Cli> cli;
  int status = 0;
};
ParseOutcome parse_command_line(int argc, const char* const* argv);

// The whole program: returns its exit status.
int run_main(int argc, const char* const* argv);

}  // namespace orvan::annotwell
