// seqtyper's command line: options by unique case-free prefix, "--", "-" or "+" starters,
// negatable switches, all mistakes collected in one text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvan::seqtyper::cli {

struct Options {
  std::string fofn, scheme, exclude = "ecoli,abaumannii,vcholerae_2,senterica_achtman_2", label, outfile, novel, json,
                            lsearchdb, datadir;
  std::vector<std::string> files;
  std::optional<std::string> lsearch_bin, mlst_root;
  double minid = 95, mincov = 50, minscore = 50;
  std::uint32_t threads = 1;
  bool threads_given = false;  // --threads was on the line (else the engine's pool count may serve)
  bool check = false, skipcheck = false, quiet = false, debug = false, info = false, list = false, longlist = false,
       full = false, legacy = false, csv = false, nopath = false, lsearch_lib = false;

  Options with_db_defaults() const;
};

struct Help {};
struct Version {};
struct ParseError {
  std::string text;
};
using ParseOutcome = std::variant<Help, Version, ParseError, Options>;

ParseOutcome parse(const std::vector<std::string>& args);
std::string usage_text(const std::string& program);
std::string db_default(const std::string& relative);

// Program-wide helpers: the executable's file name, its folder, and the database default.
std::string exe_name(const std::string& argv0);
std::string real_bin_dir();
std::string default_db_path(const std::string& name);

}  // namespace orvan::seqtyper::cli
