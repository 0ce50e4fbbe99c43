#include "orvan/graphasm/paired_info/sequence_mapper.hpp"

namespace orvan::graphasm::paired_info {

namespace {
using core_graph::EdgeId;
using core_types::CleKmer;
using core_types::RtSeq;
}  // namespace

std::optional<char> BasicSequenceMapper::lettre(EdgeId e, std::uint64_t p) const {
  const auto& s = g_->edge_data(e).sequence;
  if (p >= s.len()) return std::nullopt;
  return "ACGT"[s.get(p)];
}

void BasicSequenceMapper::etendre_chemin(MappingPath& chemin, EdgeId e, std::uint64_t offset, std::uint64_t s) {
  if (!chemin.edges.empty() && chemin.edges.back() == e) {
    MappingRange& r = chemin.ranges.back();
    if (r.read_range.end_pos == s && offset + 1 >= r.edge_range.end_pos) {
      r.read_range.end_pos = s + 1;
      r.edge_range.end_pos = offset + 1;
      return;
    }
  }
  chemin.edges.push_back(e);
  chemin.ranges.push_back(MappingRange{{s, s + 1}, {offset, offset + 1}});
}

bool BasicSequenceMapper::try_thread(std::string_view fenetre, std::uint64_t s, MappingPath& chemin) const {
  if (chemin.edges.empty()) return false;
  const char l = fenetre[k_ - 1];
  const EdgeId e = chemin.edges.back();
  MappingRange& r = chemin.ranges.back();
  const std::uint64_t d = r.edge_range.end_pos;
  if (d < g_->length_edge(e)) {
    if (lettre(e, k_ - 1 + d) != l) return false;
    r.read_range.end_pos += 1;
    r.edge_range.end_pos = d + 1;
    return true;
  }
  const auto v = g_->edge_end(e);
  if (!optimisation_ && g_->outgoing_edge_count(v) > 1) return false;
  for (const EdgeId f : g_->vertex(v).outgoing_edges.as_slice()) {
    if (lettre(f, k_ - 1) == l) {
      chemin.edges.push_back(f);
      chemin.ranges.push_back(MappingRange{{s, s + 1}, {0, 1}});
      return true;
    }
  }
  return false;
}

bool BasicSequenceMapper::find_kmer(std::string_view fenetre, const CleKmer* avant, const CleKmer& arriere,
                                    std::uint64_t s, MappingPath& chemin) const {
  const auto r = avant != nullptr ? index_->get_brins(*avant, arriere) : index_->get(fenetre);
  if (!r) return false;
  etendre_chemin(chemin, r->first, r->second, s);
  return true;
}

MappingPath BasicSequenceMapper::map_sequence(std::string_view lecture) const {
  MappingPath chemin;
  const std::size_t k = k_;
  if (k == 0 || lecture.size() < k) return chemin;
  const bool empaquetable = k <= core_types::MAX_K;
  RtSeq avant(empaquetable ? k : 0), arriere(empaquetable ? k : 0);
  std::size_t run = 0;
  bool prev = false;
  for (std::size_t consommees = 0; consommees < lecture.size();) {
    // The first step consumes k letters, every later one a single letter.
    const std::size_t cible = consommees == 0 ? k : consommees + 1;
    for (; consommees < cible; ++consommees) {
      const char c = lecture[consommees];
      if (core_types::is_acgt(c)) {
        if (empaquetable) {
          const unsigned code = core_types::dignucl_total(c);
          avant.decaler_gauche(code);
          arriere.decaler_droite(3 - code);
        }
        ++run;
      } else {
        run = 0;
      }
    }
    const std::uint64_t s = consommees - k;
    const std::string_view fenetre = lecture.substr(s, k);
    const bool packable = empaquetable && run >= k;
    if (!packable || carte_ == nullptr) {
      // Most windows continue the previous one along its edge: their keys are never built.
      if (prev && try_thread(fenetre, s, chemin)) continue;
      CleKmer cle_avant;
      if (packable) cle_avant = avant.cle();
      const CleKmer cle_arriere = empaquetable ? arriere.cle() : CleKmer{};
      const CleKmer* pa = packable ? &cle_avant : nullptr;
      if (prev) {
        prev = false;
        find_kmer(fenetre, pa, cle_arriere, s, chemin);
      } else {
        prev = find_kmer(fenetre, pa, cle_arriere, s, chemin);
      }
      continue;
    }
    if (prev && try_thread(fenetre, s, chemin)) continue;
    const CleKmer cle = avant.cle();
    const auto par_la_carte = [&] {
      if (const auto r = index_->get_cle(carte_->substitute(cle))) etendre_chemin(chemin, r->first, r->second, s);
      prev = false;
    };
    if (prev) {
      par_la_carte();
    } else if (!carte_->can_substitute(cle)) {
      const CleKmer cle_arriere = arriere.cle();
      prev = find_kmer(fenetre, &cle, cle_arriere, s, chemin);
    } else {
      par_la_carte();
    }
  }
  return chemin;
}

}  // namespace orvan::graphasm::paired_info
