// refhits: the k-mer read aligner. A command word first selects that command; any other
// argument list describes a mapping run.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/refhits/db_switch.hpp"
#include "orvan/refhits/db_tools.hpp"
#include "orvan/refhits/dist.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/make_db.hpp"
#include "orvan/refhits/mapping_entry.hpp"
#include "orvan/refhits/merge.hpp"
#include "orvan/refhits/run_driver.hpp"
#include "orvan/refhits/spltdb.hpp"
#include "orvan/refhits/stream_steps.hpp"
#include "orvan/refhits/trim_command.hpp"

namespace {

int run_index(const std::vector<std::string>& words) {
  try {
    return orvan::refhits::index_run(words);
  } catch (const orvan::refhits::ExitError& e) {
    std::fputs(e.what(), stderr);
    return e.status();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "refhits index: %s\n", e.what());
    return 1;
  }
}

orvan::refhits::MappingRoads program_roads() {
  using orvan::refhits::MappingOptions;
  orvan::refhits::MappingRoads roads;
  roads.stream_conversion = [](MappingOptions&& o) { orvan::refhits::run_conversion_step(o, stdout, std::cerr); };
  roads.kmer_anchoring = [](MappingOptions&& o) { orvan::refhits::run_anchoring_step(o, stdout, std::cerr); };
  roads.single_template = [](MappingOptions&& o) {
    orvan::refhits::check_run_targets(o);
    orvan::refhits::run_single_template(o, std::cerr);
  };
  roads.standard = [](MappingOptions&& o) {
    orvan::refhits::check_run_targets(o);
    orvan::refhits::run_mapping(o, std::cerr);
  };
  roads.split_database = [](MappingOptions&& o, const std::vector<std::string>& args) {
    orvan::refhits::check_run_targets(o);
    orvan::refhits::spltdb::run(o, args, orvan::refhits::spltdb::own_program_path(args.at(0)), std::cerr);
  };
  return roads;
}

// The databases that a command which only reads them names ("-t_db", one or more, and "-s_db"),
// held until it ends: no switch of their files runs meanwhile, and one that a killed run left is
// settled first. The commands that write a database hold theirs themselves, and trim and shm read
// none; the "-o" of a mapping run, dist or trim names outputs, never a database. False when one
// cannot be held.
bool hold_read_databases(const std::vector<std::string>& args, std::unique_ptr<orvan::refhits::DatabaseReading>& held) {
  if (args.size() >= 2)
    for (const char* own : {"index", "update", "merge", "trim", "shm"})
      if (args[1] == own) return true;
  std::vector<std::string> databases;
  for (std::size_t k = 1; k < args.size(); ++k) {
    if (args[k] == "-t_db") {
      for (std::size_t j = k + 1; j < args.size() && !args[j].empty() && args[j][0] != '-'; ++j)
        databases.push_back(args[j]);
    } else if (args[k] == "-s_db" && k + 1 < args.size() && !args[k + 1].empty()) {
      databases.push_back(args[k + 1]);
    }
  }
  try {
    held = std::make_unique<orvan::refhits::DatabaseReading>(databases, stderr);
  } catch (const std::exception& e) {
    std::fputs(e.what(), stderr);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Standard descriptors open, SIGXFSZ ignored, the outputs the command line names told: a link at a
  // name the command line gave is followed; at the program's own names it is replaced.
  orvan::base::start_program(argc, argv);
  std::vector<std::string> args(argv, argv + argc);
  if (args.empty()) args.emplace_back("refhits");
  for (std::size_t i = 0; i < args.size(); ++i)
    if (!orvan::base::utf8::is_valid(args[i])) {
      std::fprintf(stderr, "refhits: internal error: argument %zu is not valid UTF-8 text\n", i);
      return 101;
    }
  std::unique_ptr<orvan::refhits::DatabaseReading> reading;
  if (!hold_read_databases(args, reading)) return 1;
  if (args.size() >= 2) {
    const std::string command = args[1];
    const std::vector<std::string> words(args.begin() + 2, args.end());
    try {
      if (command == "index") return run_index(words);
      if (command == "cmp") return orvan::refhits::cmp_run(words);
      if (command == "seq2fasta") return orvan::refhits::seq2fasta_run(words);
      if (command == "db") return orvan::refhits::db_run(words);
      if (command == "update") return orvan::refhits::update_run(words);
      if (command == "shm") {
        std::fputs("sysV not available on this platform.\n", stderr);
        return 1;
      }
      if (command == "dist") {
        const int status = orvan::refhits::dist_run(words, std::cout, std::cerr);
        std::cout.flush();
        return status;
      }
      if (command == "trim") return orvan::refhits::trim_run(words, stdout, stderr, std::cerr);
      if (command == "merge") return orvan::refhits::merge_run(words, std::cout, std::cerr);
    } catch (const std::exception& e) {
      return orvan::refhits::report_read_error(e);
    }
  }
  const int status = orvan::refhits::run_mapping_entry(args, program_roads(), std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::fputs("refhits: internal error: cannot write to standard output\n", stderr);
    return 1;
  }
  return status;
}
