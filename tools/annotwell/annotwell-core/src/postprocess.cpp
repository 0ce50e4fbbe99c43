// Post-processing over the whole feature list: the possible-pseudogene report, unique gene
// names, and locus tags with the optional gene and mRNA features.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"

namespace orvan::annotwell::postprocess {

namespace {
// Runs three passes over the whole feature list, each gathering the features it needs as pointers
// or indices before acting on them. The pseudogene pass only reads and logs, while the gene name
// and locus tag passes rewrite qualifiers in place. Those two share one genome order, built from
// the contig list by positions and applied by sort_genome_order. The tag pass copies the gene
// qualifier into the features it creates, so gene names must be made unique before it runs or the
// copies keep the old names.
constexpr const char* kTarget = "annotwell_core::postprocess";

using PositionMap = std::unordered_map<std::string, std::uint64_t>;

// Maps each contig id to its index in the list. If an id occurs twice, the later index wins.
PositionMap positions(const std::vector<std::string>& ids) {
  PositionMap map;
  for (std::size_t i = 0; i < ids.size(); ++i) map[ids[i]] = i;
  return map;
}

// Sorts feature indices into genome order (contig position, then start), stably.
void sort_genome_order(std::vector<std::size_t>& indices, const FeatureList& features, const PositionMap& map) {
  // A feature whose contig is not in the map gets the largest position and so sorts after all
  // known contigs. Features with equal contig and start keep their list order.
  auto key = [&](std::size_t i) {
    auto it = map.find(features[i].seqid);
    std::uint64_t pos = it == map.end() ? std::numeric_limits<std::uint64_t>::max() : it->second;
    return std::pair{pos, features[i].start};
  };
  std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
}

// Strips one trailing underscore and number: "dnaA_2" gives "dnaA" and "a_1_2" gives "a_1". A name
// such as "abc_x" or "abc_" comes back whole, because what follows the last underscore must be one
// or more digits.
std::string gene_code(std::string_view name) {
  auto at = name.rfind('_');
  if (at == std::string_view::npos) return std::string(name);
  std::string_view suffix = name.substr(at + 1);
  if (suffix.empty() || !std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string(name);
  return std::string(name.substr(0, at));
}
}  // namespace

void flag_possible_pseudogenes(const FeatureList& features) {
  // Contigs in the order first seen, since walking the hash map itself would give the log lines no
  // fixed order.
  std::vector<std::string> order;
  std::unordered_map<std::string, std::vector<const Feature*>> groups;
  for (const auto& f : features) {
    if (f.ftype != FeatureType::Cds) continue;
    auto [it, fresh] = groups.try_emplace(f.seqid);
    if (fresh) order.push_back(f.seqid);
    it->second.push_back(&f);
  }
  for (const auto& seqid : order) {
    auto group = groups[seqid];
    std::stable_sort(group.begin(), group.end(),
                     [](const Feature* a, const Feature* b) { return a->start < b->start; });
    std::string previous;
    for (const Feature* f : group) {
      // A missing product reads as empty and still replaces the previous one, so only direct
      // neighbours in start order match. Three equal products in a row give two log lines, for the
      // second and the third.
      std::string product(f->qualifier("product").value_or(""));
      if (product == previous && !product.empty() && product != "hypothetical protein" &&
          product != "unannotated protein") {
        log::info(kTarget, fmt::format("Possible /pseudo '{}' at {} position {}", product, f->seqid, f->start));
      }
      previous = std::move(product);
    }
  }
}

// CDS whose names share a code are all renumbered from 1 in genome order, replacing any suffix
// they had: "dnaA_3" followed by "dnaA" becomes "dnaA_1" and "dnaA_2". A code with a single member
// keeps its name untouched, suffix included.
void fix_colliding_gene_names(const std::vector<std::string>& contig_ids, FeatureList& features) {
  const PositionMap map = positions(contig_ids);
  std::vector<std::string> codes;
  std::unordered_map<std::string, std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < features.size(); ++i) {
    if (features[i].ftype != FeatureType::Cds) continue;
    auto gene = features[i].qualifier("gene");
    if (!gene) continue;
    // An owned copy, so the code outlives the qualifier that is removed further down.
    std::string code = gene_code(*gene);
    auto [it, fresh] = groups.try_emplace(code);
    if (fresh) codes.push_back(code);
    it->second.push_back(i);
  }
  log::info(kTarget, fmt::format("Found {} unique /gene codes.", groups.size()));
  std::size_t fixed = 0;
  for (const auto& code : codes) {
    auto& members = groups[code];
    if (members.size() < 2) continue;
    sort_genome_order(members, features, map);
    std::size_t k = 1;
    for (std::size_t i : members) {
      features[i].remove_qualifiers("gene");
      features[i].add_qualifier("gene", fmt::format("{}_{}", code, k++));
    }
    ++fixed;
  }
  log::info(kTarget, fmt::format("Fixed {} colliding /gene names.", fixed));
}

void assign_locus_tags(const RunOptions& options, const std::vector<std::string>& contig_ids, FeatureList& features) {
  const PositionMap map = positions(contig_ids);
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < features.size(); ++i) {
    if (is_numbered(features[i].ftype)) indices.push_back(i);
  }
  sort_genome_order(indices, features, map);
  // New features are held apart until the loop ends: f is a reference into features, and growing
  // that vector inside the loop could leave it dangling.
  FeatureList genes, mrnas;
  std::uint32_t n = 0;
  for (std::size_t i : indices) {
    ++n;
    Feature& f = features[i];
    const std::uint32_t number = n * options.increment;  // unsigned 32-bit, as the counter is
    // Zero-padded to at least five digits: with an increment of 5 the third feature gets 00015,
    // and numbers above 99999 simply print longer.
    const std::string tag = fmt::format("{}_{:05}", options.locustag, number);
    f.add_qualifier("ID", tag);
    f.add_qualifier("locus_tag", tag);
    if (!options.centre.empty() && f.ftype == FeatureType::Cds)
      f.add_qualifier("protein_id", fmt::format("gnl|{}|{}", options.centre, tag));
    // Builds a feature over the same span and strand as f and points f at it through Parent. It
    // changes f as well as returning g, so a CDS with both options on has Parent added twice, gene
    // first. The suffix is a run-time argument, which is why the format string needs fmt::runtime.
    auto added = [&](FeatureType type, const char* suffix) {
      Feature g;
      g.seqid = f.seqid;
      g.source = "annotwell-core";
      g.ftype = type;
      g.start = f.start;
      g.end = f.end;
      g.strand = f.strand;
      g.add_qualifier("locus_tag", tag);
      g.add_qualifier("ID", fmt::format(fmt::runtime(suffix), tag));
      f.add_qualifier("Parent", std::string(*g.qualifier("ID")));
      if (auto name = f.qualifier("gene")) g.add_qualifier("gene", std::string(*name));
      return g;
    };
    if (options.addgenes) genes.push_back(added(FeatureType::Gene, "{}_gene"));
    if (options.addmrna && f.ftype == FeatureType::Cds) mrnas.push_back(added(FeatureType::MRna, "{}_mRNA"));
  }
  // Genes and then mRNAs go at the end, so the list as a whole is not in genome order afterwards.
  for (auto& g : genes) features.push_back(std::move(g));
  for (auto& m : mrnas) features.push_back(std::move(m));
  log::info(kTarget, fmt::format("Assigned {} locus_tags to CDS and RNA features.", n));
}

}  // namespace orvan::annotwell::postprocess
