// Typing one assembly: the allele search, allele calls per locus, scheme scores, the
// sequence type of the best scheme and the novel alleles it carries.
#pragma once
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "orvan/seqtyper/input.hpp"
#include "orvan/seqtyper/lsearch_tab.hpp"
#include "orvan/seqtyper/pubmlst.hpp"

namespace orvan::seqtyper {

struct MlstCall {
  std::string scheme;
  std::string st;
  std::string signature;
  std::vector<std::tuple<std::string, std::string, std::string>> novel;  // scheme, locus, sequence
  std::int32_t score = 0;

  std::vector<std::string> codes() const;
};

struct TypingSettings {
  std::string forced_scheme;
  std::set<std::string> excluded;
  double minid = 95;
  double mincov = 50;
  double minscore = 50;
  std::size_t expected_loci = 7;
  std::uint32_t threads = 1;
  bool want_novel = false;
};

// Calls alleles from report hits and chooses the scheme; the search itself is not run here.
MlstCall call_from_hits(const std::vector<LsearchTabHit>& hits, const PubMlst& catalogue,
                        const TypingSettings& settings, const std::string& input_path);

// The whole typing of one converted FASTA file: search, report reading and calling.
MlstCall find_mlst(const std::filesystem::path& query, const std::filesystem::path& tmpdir, const SearchEngine& engine,
                   const std::string& input_path, const std::filesystem::path& db, const PubMlst& catalogue,
                   const TypingSettings& settings);

// The search's report command text (used in messages) and the identity text.
std::string identity_text(double minid);

std::string status_column(const std::string& st, std::int32_t score, const std::vector<std::string>& codes);
std::string revcom(std::string_view seq);
std::string dumper_quote(std::string_view text);

class NovelStore {
 public:
  void add(const std::string& label, const std::string& scheme, const std::string& locus, const std::string& seq);
  void retain_scheme(const std::string& label, const std::string& scheme);
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> entries() const;
  std::string debug_text() const;

 private:
  using Loci = std::vector<std::pair<std::string, std::string>>;
  using Schemes = std::vector<std::pair<std::string, Loci>>;
  std::vector<std::pair<std::string, Schemes>> inner_;
};

}  // namespace orvan::seqtyper
