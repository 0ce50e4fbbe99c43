// The in-process entries of the protein aligner: the database build and the protein search from
// an lsearchp argument list. Nothing is printed and no process is started.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::protscan {

// What one protein search wrote.
struct SearchSummary {
  std::uint64_t queries_with_hits = 0;   // queries with at least one alignment written
  std::uint64_t alignments_written = 0;  // over all queries
  bool operator==(const SearchSummary&) const = default;
};

// The one-message failure of a search entry; what() is the whole message.
class EntryError : public base::Error {
 public:
  explicit EntryError(std::string message) : base::Error(std::move(message)) {}
};

// Reads a protein FASTA file (gzip recognised by its first two bytes), masks every record and
// writes the ".psdb" database; returns the number of sequences it holds (0 for an input without
// records, whose database every search refuses). Throws IoError (orvan/protscan/io.hpp; debug()
// gives its diagnostic form); an unreadable input leaves the output untouched.
std::size_t makedb(const std::string& input_fasta, const std::string& output_db);

// Runs one protein search from the arguments that follow "protscan lsearchp" on a command line,
// e.g. {"--xml-blord-format", "--db", db, "--query", q, "--outfmt", "5", "--out", out, ...}.
// Throws EntryError with "protscan lsearchp : arguments refusés : ...",
// "protscan lsearchp : --query manquant" or "protscan lsearchp lib call: ...".
SearchSummary run_lsearchp_argv(const std::vector<std::string>& args);

}  // namespace orvan::protscan
