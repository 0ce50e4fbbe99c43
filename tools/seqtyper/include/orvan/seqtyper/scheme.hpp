// One typing scheme: its loci in profile-table order, its profiles (allele signature to
// sequence type) and its version.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvan::seqtyper {

// Insertion-ordered locus -> allele code pairs, as allele calling builds them.
using LocusCodes = std::vector<std::pair<std::string, std::string>>;

// A stored value that is empty or exactly "0" counts as absent.
inline bool is_absent(std::string_view v) { return v.empty() || v == "0"; }

struct Scheme {
  std::string name;
  std::filesystem::path folder;
  std::vector<std::string> loci;
  std::string version;
  std::unordered_map<std::string, std::string> profiles;

  // Reads "<datadir>/<name>/<name>.txt" and the optional "database_version.txt".
  static Scheme load(const std::filesystem::path& datadir, const std::string& name);

  std::string signature_of(const LocusCodes& calls) const;
  std::string sequence_type(const std::string& signature) const;
  std::size_t num_alleles() const;
};

// Splits at every occurrence of `sep`, keeping empty pieces.
std::vector<std::string> split_all(std::string_view text, char sep);
// Splits text into lines: "\n" ends a line, a "\r" before it is dropped, no trailing empty line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace orvan::seqtyper
