// Writes small classification databases (opts.tsd, taxo.tsd, hash.tsd) in the layout the
// classifier reads. A test and demo utility: real databases are built elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/taxsorter/database.hpp"

namespace orvan::taxsorter::dbwriter {

std::vector<std::uint8_t> encode_opts(const DatabaseOptions& o);

struct Node {
  std::uint64_t parent = 0;
  std::uint64_t external_id = 0;
  std::string name;
  std::string rank;
};
// Nodes must be numbered parents first (a parent's id below its children's); node 0 is the
// placeholder for "no taxon". Children of a node must be consecutive ids.
std::vector<std::uint8_t> encode_taxonomy(const std::vector<Node>& nodes);

// Inserts (minimizer, value) pairs by linear probing; later duplicates of a stored key keep the
// first value. Throws std::invalid_argument when the table is full or a value does not fit.
std::vector<std::uint8_t> encode_hash(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& entries,
                                      std::uint64_t capacity, std::uint64_t value_bits);

// A test's file as it is given, whatever is at the name; a program writes through its output set.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

inline std::string_view bytes_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The text of the set record (kSetRecordName) of a database's files: each file's name and bytes.
std::string set_record_text(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files);

}  // namespace orvan::taxsorter::dbwriter

namespace orvan::taxsorter::dbwriter {

// One reference sequence and the internal taxon it belongs to.
struct Genome {
  std::uint64_t taxon;
  std::string sequence;
};

// Writes opts.tsd, taxo.tsd and hash.tsd, and their set record last, into `directory` through one
// output set, published together under the folder's lock (a symbolic link at one of the names is
// replaced, not followed): every minimizer of every genome maps to its taxon, or to the lowest
// common ancestor when several taxa share it. The table is sized at about 70 % load.
void build_database(const std::string& directory, const DatabaseOptions& options, const std::vector<Node>& nodes,
                    const std::vector<Genome>& genomes, std::uint64_t value_bits = 16);

}  // namespace orvan::taxsorter::dbwriter
