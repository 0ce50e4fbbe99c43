/*
 * Turns paths into named sequences and writes them as FASTA records and GFA jump and path lines.
 * output_paths spells each path, sorts the results and only then names them, so the names carry
 * the final rank. write_gfa_paths12 finds each path again through the id kept in its ScaffoldInfo,
 * so it needs the container that the infos came from.
 */
#include "orvan/graphasm/repeat_resolution/scaffold.hpp"

#include <fmt/format.h>

#include <set>
#include <utility>

#include "orvan/graphasm/output/ecrivain.hpp"
#include "orvan/graphasm/output/graph_writers.hpp"
#include "orvan/graphasm/paired_info/xmath.hpp"
#include "orvan/graphasm/repeat_resolution/requetes_graphe.hpp"
#include "orvan/graphasm/repeat_resolution/scaffold_breaker.hpp"
#include "orvan/graphasm/repeat_resolution/tri_std_cpp.hpp"
#include "orvan/graphasm/simplification/bulge_remover.hpp"

namespace orvan::graphasm::repeat_resolution::scaffold {

namespace naming = output::graph_naming;

std::string subseq(std::string_view s, std::size_t from, std::size_t to) {
  const std::size_t fin = std::min(to, s.size());
  if (from >= fin) return {};
  return std::string(s.substr(from, fin - from));
}

std::string make_contig_id(std::uint64_t n, std::size_t length, double coverage) {
  return fmt::format("NODE_{}_length_{}_cov_{:.6f}", n, length, coverage);
}

// Weights each edge's coverage by its length and divides by the path's length: edges of 100 at 10
// and 300 at 20 in a path of length 400 give 7000 / 400 = 17.5.
double path_coverage(const PathGraph& g, const BidirectionalPath& p) {
  double somme = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const EdgeId e = p.at(i);
    somme += simplification::BulgeRemover::cov(g, e) * static_cast<double>(g.length_edge(e));
  }
  const std::uint64_t l = p.length();
  return l == 0 ? 0.0 : somme / static_cast<double>(l);
}

std::string ScaffoldSequenceMaker::make_sequence(const PathGraph& g, std::uint64_t k, const BidirectionalPath& p) {
  if (p.is_empty()) return {};
  // The lone edge shares its start vertex with its own conjugate here, so its first k letters are
  // left out of the sequence.
  if (p.size() == 1 && ends_with_interstrand_bulge(g, p)) {
    const EdgeId e = p.at(0);
    return subseq(ScaffoldGraph::edge_sequence(g, e), k, g.length_edge(e));
  }
  std::string texte;
  {
    // Seeds the text with k letters because the loop below also handles edge 0 and skips its
    // overlap. With k = 55 and an overlap of 55, the loop appends from letter 55 on.
    const std::string s0 = ScaffoldGraph::edge_sequence(g, p.at(0));
    texte.assign(s0, 0, std::min<std::size_t>(k, s0.size()));
  }
  const auto k32 = static_cast<std::uint32_t>(k);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Gap& gap = p.gap_at(i);
    // erase, not resize: GCC 12 at -O2 reports a false overflow in resize's (unreached) growing
    // path when <string> comes from a precompiled header.
    texte.erase(texte.size() - std::min<std::size_t>(gap.trash.previous, texte.size()));
    // Wrapping 32-bit arithmetic, as the junction's own overlap is computed.
    std::int32_t o = gap.overlap_after_trim(k32);
    // A negative overlap means missing letters: -100 adds the known filler sequence if there is
    // one, else 100 N. The count is negated in 64 bits, as the lowest 32-bit value has no positive
    // counterpart. The next edge is then taken from its trimmed start.
    if (o < 0) {
      if (gap.seq)
        texte += *gap.seq;
      else
        texte.append(static_cast<std::size_t>(-static_cast<std::int64_t>(o)), 'N');
      o = 0;
    }
    const std::string s = ScaffoldGraph::edge_sequence(g, p.at(i));
    const std::uint64_t debut = static_cast<std::uint64_t>(o) + gap.trash.current;
    // An edge lying wholly within the overlap and trim adds nothing.
    if (debut < s.size()) texte.append(s, debut, std::string::npos);
  }
  return texte;
}

bool avant(const ScaffoldInfo& a, const ScaffoldInfo& b) {
  if (a.length() != b.length()) return a.length() > b.length();
  return paired_info::xmath::gr(a.coverage(), b.coverage());
}

std::vector<ScaffoldInfo> ContigWriter::output_paths(const PathGraph& g, std::uint64_t k, const PathContainer& paths) {
  std::vector<ScaffoldInfo> r;
  for (const PathPair& pp : paths) {
    const BidirectionalPath& p = pp.get();
    if (p.is_empty() || p.length() == 0) continue;
    std::string s = ScaffoldSequenceMaker::make_sequence(g, k, p);
    // Sequences shorter than k are dropped before sorting, so they use up no number.
    if (s.size() < k) continue;
    r.push_back(ScaffoldInfo{std::move(s), {}, p.id(), path_coverage(g, p)});
  }
  tri_std_cpp::tri(r, avant);
  for (std::size_t i = 0; i < r.size(); ++i) r[i].name = make_contig_id(i + 1, r[i].length(), r[i].coverage());
  return r;
}

void write_scaffolds(output::Ecrivain& w, const std::vector<ScaffoldInfo>& infos) {
  for (const auto& s : infos) {
    w.ecrire('>');
    w.ecrire(s.name);
    w.ecrire('\n');
    w.ecrire_lignes(s.sequence);
  }
}

namespace {
std::string oriente(const PathGraph& g, EdgeId e) {
  return fmt::format("{}{}", naming::canonique(g, e).id, naming::est_canonique(g, e) ? '+' : '-');
}
bool adjacentes(const PathGraph& g, EdgeId a, EdgeId b) { return g.edge_end(a) == g.edge_start(b); }
}  // namespace

std::string PathWriter::to_path_string(const PathGraph& g, const BidirectionalPath& p) {
  std::string r;
  for (std::size_t i = 0; i < p.size(); ++i) {
    // A comma joins edges that meet without a positive gap; otherwise the path breaks onto a new
    // line after a semicolon.
    if (i > 0) r += adjacentes(g, p.at(i - 1), p.at(i)) && p.gap_at(i).gap <= 0 ? "," : ";\n";
    r += oriente(g, p.at(i));
  }
  return r;
}

void write_gfa_paths12(output::Ecrivain& w, const std::vector<ScaffoldInfo>& infos, const PathContainer& paths,
                       const PathGraph& g) {
  // A set, so a jump shared by several paths is written once, and in a fixed order. It is filled
  // completely first because the J lines go out before the P lines.
  std::set<std::pair<EdgeId, EdgeId>> sauts;
  for (const auto& info : infos) {
    const BidirectionalPath* p = paths.get_by_id(info.id);
    if (p == nullptr || p->is_empty()) continue;
    for (std::size_t i = 0; i + 1 < p->size(); ++i) {
      const EdgeId a = p->at(i), b = p->at(i + 1);
      if (!(adjacentes(g, a, b) && p->gap_at(i + 1).gap <= 0)) sauts.emplace(a, b);
    }
  }
  for (const auto& [a, b] : sauts)
    w.ecrire(fmt::format("J\t{}\t{}\t*\tSC:i:1\n", naming::edge_orientation_string_with(g, a, '\t'),
                         naming::edge_orientation_string_with(g, b, '\t')));
  for (const auto& info : infos) {
    const BidirectionalPath* p = paths.get_by_id(info.id);
    if (p == nullptr || p->is_empty()) continue;
    w.ecrire("P\t");
    w.ecrire(info.name);
    w.ecrire('\t');
    for (std::size_t i = 0; i < p->size(); ++i) {
      if (i > 0) w.ecrire(adjacentes(g, p->at(i - 1), p->at(i)) ? ',' : ';');
      w.ecrire(oriente(g, p->at(i)));
    }
    w.ecrire("\t*");
    // The path closes on itself when its last edge ends at the vertex where its first begins.
    if (g.edge_start(p->front()) == g.edge_end(p->back())) w.ecrire("\tTP:Z:circular");
    w.ecrire('\n');
  }
}

}  // namespace orvan::graphasm::repeat_resolution::scaffold
