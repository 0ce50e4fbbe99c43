// One K step: counting and the extension index, the coverage model and early tip clipping, the
// graph stages, and the contigs handed to the next K.
#include "orvan/graphasm/bin/run_k.hpp"

#include <fmt/format.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "console.hpp"
#include "orvan/graphasm/bin/allocateur.hpp"
#include "orvan/graphasm/bin/chemins_maximaux.hpp"
#include "orvan/graphasm/bin/chemins_p31.hpp"
#include "orvan/graphasm/bin/comptage.hpp"
#include "orvan/graphasm/bin/index_extension.hpp"
#include "orvan/graphasm/bin/nombres.hpp"
#include "orvan/graphasm/bin/simplification_k.hpp"
#include "orvan/graphasm/construction/unbranching_path_extractor.hpp"
#include "orvan/graphasm/core_graph/coverage_index.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/duree.hpp"
#include "orvan/graphasm/core_types/fichiers.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/core_types/sonde_memoire.hpp"
#include "orvan/graphasm/coverage/em_fit.hpp"
#include "orvan/graphasm/coverage/kmer_coverage_model.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"
#include "orvan/graphasm/paired_info/kmer_mapper.hpp"
#include "orvan/graphasm/paired_info/pair_info_count.hpp"
#include "orvan/graphasm/simplification/mismatch_correction.hpp"

namespace orvan::graphasm::bin {

using console::allume;
using console::dire;
using console::vaut_zero;

namespace fs = std::filesystem;
using core_graph::EdgeId;
using core_index::DeBruijnExtensionIndex;
using core_types::duree;
using core_types::RtSeq;
using Horloge = std::chrono::steady_clock;

namespace {

// The shared buffers of the paths lie mostly end to end, and the edits and searches of every
// stage read their words at random: their stretches go to large pages, so that those reads stop
// missing the address translation caches. Only stretches whose buffers start at most two
// buffers' room apart, and only the whole large pages inside them: what such a page brings in
// besides the buffers is a hole of at most a buffer's room here and there (the peak is measured).
void regrouper_tampons_en_grandes_pages(std::span<const core_types::Sequence> chemins) {
  std::vector<const char*> tampons;
  for (const core_types::Sequence& s : chemins) {
    const auto* t = static_cast<const char*>(s.tampon());
    if (t != nullptr && (tampons.empty() || tampons.back() != t)) tampons.push_back(t);
  }
  // Millions of starts: sorted on one thread, they held the pool for some 0.05 s a K.
  tbb::parallel_sort(tampons.begin(), tampons.end());
  tampons.erase(std::unique(tampons.begin(), tampons.end()), tampons.end());
  constexpr std::ptrdiff_t ECART = std::ptrdiff_t{128} << 10;  // two buffers' room
  std::size_t debut = 0;
  for (std::size_t i = 1; i <= tampons.size(); ++i) {
    if (i < tampons.size() && tampons[i] - tampons[i - 1] <= ECART) continue;
    // [tampons[debut], the end of tampons[i - 1]): the last buffer's end is not known, its start is.
    core_types::memoire::regrouper_en_grandes_pages(tampons[debut], tampons[i - 1]);
    debut = i;
  }
}

std::uint32_t compute_min_cov() {
  const char* v = std::getenv("GASM_MIN_COV");
  if (v == nullptr) return 1;
  std::string_view s(v);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return 1;
  std::uint32_t x = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
  if (ec != std::errc() || p != s.data() + s.size()) return 1;
  return x;
}

// Distinct canonical K-mers of the reads counted on text (GASM_DBG).
void comptage_debug(const core_types::Source& source, std::uint64_t K) {
  std::unordered_set<std::string> vus;
  auto lecteur = source.lecteur(0, source.len());
  std::string s;
  while (lecteur.lire(s)) {
    if (s.size() < K) continue;
    for (char& c : s)
      c = (c == 'A' || c == 'a') ? 'A' : (c == 'C' || c == 'c') ? 'C' : (c == 'G' || c == 'g') ? 'G' : 'T';
    for (std::size_t i = 0; i + K <= s.size(); ++i) {
      std::string f = s.substr(i, K);
      std::string r = reverse_complement(f);
      vus.insert(f <= r ? std::move(f) : std::move(r));
    }
  }
  if (mode_verbeux()) dire(fmt::format("  [dbg] comptage string canonique: {} distinct\n", vus.size()));
}

// The index profile of the verbose mode: keys per (out, in) pair in their own orientation.
void profil_index(const DeBruijnExtensionIndex& index) {
  std::map<std::pair<unsigned, unsigned>, std::uint64_t> paires;
  std::uint64_t compactables = 0;
  index.keys([&](const RtSeq& k) {
    const unsigned o = index.outgoing_edge_count(k), i = index.incoming_edge_count(k);
    ++paires[{o, i}];
    compactables += o == 1 && i == 1;
  });
  for (const auto& [p, n] : paires) dire(fmt::format("  [dbg] k-mers (out={},in={}) : {}\n", p.first, p.second, n));
  dire(fmt::format("  [dbg] k-mers à unique in&out (compactables) : {}\n", compactables));
}

std::string lettres(const DeBruijnExtensionIndex& index, const RtSeq& k, bool sortants) {
  std::string s;
  for (unsigned n = 0; n < 4; ++n)
    if (sortants ? index.check_outgoing(k, n) : index.check_incoming(k, n)) s += "ACGT"[n];
  return s;
}

void vider_index(const DeBruijnExtensionIndex& index, const std::string& prefixe, std::uint64_t K) {
  std::vector<std::string> lignes;
  index.keys([&](const RtSeq& k) {
    lignes.push_back(fmt::format("{}\tout={}\tin={}", k.texte(), lettres(index, k, true), lettres(index, k, false)));
  });
  std::sort(lignes.begin(), lignes.end());
  std::string texte;
  for (std::size_t i = 0; i < lignes.size(); ++i) texte += (i ? "\n" : "") + lignes[i];
  const fs::path chemin = fmt::format("{}.k{}", prefixe, K);
  std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
  f << texte;
  if (!f.flush()) core_types::abandon(fmt::format("ecriture de {} impossible", chemin.string()));
}

void comparer_reference(const DeBruijnExtensionIndex& index, const std::string& chemin, std::uint64_t K) {
  std::string ref;
  {
    std::ifstream f(chemin);
    std::string l;
    while (std::getline(f, l)) {
      if (!l.empty() && l[0] == '>') continue;
      const auto a = l.find_first_not_of(" \t\r\n");
      if (a == std::string::npos) continue;
      ref += l.substr(a, l.find_last_not_of(" \t\r\n") - a + 1);
    }
  }
  for (char& c : ref)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (ref.size() < K) return;  // no K-mer to compare
  const std::size_t positions = ref.size() - K + 1;
  struct Pos {
    bool present;
    int out, in;
  };
  std::vector<Pos> ps(positions);
  std::size_t manquants = 0, cassures = 0;
  for (std::size_t p = 0; p < positions; ++p) {
    const std::string_view f(ref.data() + p, K);
    bool valide = std::all_of(f.begin(), f.end(), [](char c) { return core_types::is_acgt(c); });
    const RtSeq k = valide ? RtSeq::from_acgt(f) : RtSeq(K);
    ps[p] = valide && index.contains(k) ? Pos{true, static_cast<int>(index.outgoing_edge_count(k)),
                                              static_cast<int>(index.incoming_edge_count(k))}
                                        : Pos{false, -1, -1};
    manquants += !ps[p].present;
    cassures += p >= 1 && !ps[p].present && ps[p - 1].present;
  }
  for (std::size_t p = 0; p < std::min<std::size_t>(10, positions); ++p)
    dire(fmt::format("  [ref] pos {} kmer {} present={} out={} in={}\n", p, ref.substr(p, 8), ps[p].present, ps[p].out,
                     ps[p].in));
  dire(fmt::format("  [ref-head] pos0 out={} in={} — attendu out=1 in=0 (tête linéaire)\n", ps[0].out, ps[0].in));
  dire(fmt::format("  [ref-tail] pos{} out={} in={} — attendu out=0 in=1 (queue linéaire)\n", positions - 1,
                   ps.back().out, ps.back().in));
  dire(fmt::format("  [ref] k-mers manquants={} cassures_continuité={} (sur {} positions)\n", manquants, cassures,
                   positions));
}

}  // namespace

double trusted_bound(const CovCutoff& c, std::optional<std::uint64_t> borne_basse_modele, std::uint64_t K,
                     double longueur_moyenne, std::uint64_t longueur_max) {
  if (c.kind == CovCutoff::Kind::Off) return 0.0;
  const double v = c.kind == CovCutoff::Kind::Value ? c.value : 0.0;
  if (borne_basse_modele && v == 0.0) return static_cast<double>(*borne_basse_modele);
  const double k = static_cast<double>(K);
  const double rl = k < longueur_moyenne ? longueur_moyenne : static_cast<double>(longueur_max);
  return v * (rl - k) / rl;
}

KStageResult run_k(EntreesK e, pipeline::GraphPack& pack) {
  const auto t_etape = Horloge::now();
  const std::uint64_t K = e.K;
  KStageResult resultat;
  pack.remove<Graphe>();  // the previous K's graph goes before counting starts
  const core_types::Source source1 = e.lectures->source();
  // The previous K's contigs go to the counting's source, not copied: only the counting reads
  // them, and the source goes once the extension index is built. Copied and kept to the end of
  // the K, two copies of them stood beside the graph and the gap closer's index (10.6 MB at K=77).
  const std::size_t nb_precedents = e.contigs_precedents.size();
  std::uint64_t pb_precedents = 0;
  for (const auto& s : e.contigs_precedents) pb_precedents += s.size();
  std::optional<core_types::Source> source2(e.lectures->avec_extras(std::exchange(e.contigs_precedents, {})));
  dire(fmt::format("Counting {}-mers...\n", K));

  // ---- counting and the extension index ----
  const bool hist_k = allume("GASM_HIST_K");
  const std::size_t w = hist_k ? K : K + 1;
  const std::uint32_t min_cov = compute_min_cov();
  const bool separe = hist_k || min_cov >= 2 || allume("GASM_COMPTAGE_SEPARE");
  std::optional<Histogramme> comptage;
  if (separe) {
    const auto t0 = Horloge::now();
    comptage = count_kmers(source1, w);
    dire(fmt::format("  {} distinct {}-mers (counted in {})\n", comptage->distincts, w, duree(Horloge::now() - t0)));
    core_types::sonde_memoire::jalon(fmt::format("K={} : comptage des k-mers termine", K));
  } else {
    dire("  [R-perf 1] histogramme compte par la passe 1 de l'index d'extension\n");
  }
  if (std::getenv("GASM_DBG") != nullptr) comptage_debug(source1, K);
  dire(fmt::format("  min_cov = {}\n", min_cov));
  const auto t_prep = Horloge::now();
  if (nb_precedents != 0)
    dire(fmt::format("Contigs from previous K will be used: {} séquence(s), {} pb\n", nb_precedents, pb_precedents));
  dire(fmt::format("  {} sequences prepared for the index (previous-K contigs reinjected in {})\n", source2->len(),
                   duree(Horloge::now() - t_prep)));
  dire("Building extension index...\n");
  const auto t_index = Horloge::now();
  IndexConstruit construit =
      build_extension_index(*source2, K, min_cov, e.lectures->len(), e.sortie / fmt::format("k1mers_K{}.depot", K),
                            !separe, e.indice_extension);
  source2.reset();
  // The last K's scratch files are all written: the spent ones kept for reuse, and those its
  // later stages let go, would only wait for the end.
  if (e.dernier) core_types::magasin::fermer_reserve();
  if (!comptage) {
    if (!construit.histogramme) core_types::abandon("R-perf 1 : un des deux comptages a forcement eu lieu");
    comptage = std::move(construit.histogramme);
    dire(fmt::format("  {} distinct {}-mers (counted with pass 1)\n", comptage->distincts, w));
  }
  DeBruijnExtensionIndex& index = construit.index;
  dire(fmt::format("  {} keys in extension index (built in {})\n", index.nb_cles(), duree(Horloge::now() - t_index)));
  core_types::sonde_memoire::jalon(fmt::format("K={} : index d'extension construit", K));
  resultat.extension_hint = construit.table.len();

  // ---- coverage model ----
  const auto t_modele = Horloge::now();
  const auto [borne_detectee, modele] = coverage::detected_coverage_bound_with_fit(comptage->comptes);
  const std::size_t vallee = coverage::estimate_valley(comptage->comptes);
  const std::size_t centrale = coverage::estimate_median_coverage(comptage->comptes, vallee);
  dire(fmt::format("  [coverage model] vallée={} couverture centrale={} → seuil EC={}\n", vallee, centrale,
                   decimal_court(borne_detectee)));
  dire(fmt::format("  coverage model built (in {})\n", duree(Horloge::now() - t_modele)));
  std::optional<std::uint64_t> borne_basse;
  std::optional<double> moyenne_detectee;
  if (modele) {
    if (modele->valid) borne_basse = modele->error_threshold;
    moyenne_detectee = modele->valid ? modele->mean_coverage : 0.0;
    ResumeModele r;
    r.valley = modele->valley;
    r.histogram_max = modele->histogram_max;
    r.median_coverage = modele->median;
    r.coverage_mad = modele->mad_sd;
    r.fit_iterations = modele->iterations;
    r.fitted_mean = modele->mean_coverage;
    r.fitted_sd = modele->sd_coverage;
    r.error_probability = modele->error_probability_at_valley;
    if (modele->preliminary_threshold) r.threshold = std::pair{*modele->preliminary_threshold, modele->threshold};
    r.genome_size = modele->genome_size;
    r.mean_estimated = modele->valid;
    resultat.modele = r;
  }
  resultat.ec_threshold = borne_detectee;
  resultat.kmer_low_bound =
      trusted_bound(e.reglages.cov_cutoff, borne_basse, K, e.reglages.longueur_moyenne, e.reglages.longueur_max);
  const auto t_liberation = Horloge::now();
  comptage.reset();
  dire(fmt::format("  k-mer counts released (in {})\n", duree(Horloge::now() - t_liberation)));
  if (mode_verbeux()) profil_index(index);

  // ---- early tip clipping ----
  // The walks of the early tip clipper and of the path extraction read the index's masks at
  // random, one a step: on large pages those reads stop missing the address translation caches.
  // Done once, by the first of the two walks, in its time.
  bool masques_regroupes = false;
  const auto regrouper_masques = [&] {
    if (masques_regroupes || !index.est_figee()) return;
    const std::span<const core_index::InOutMask> m = index.masques_figes();
    core_types::memoire::regrouper_en_grandes_pages(m.data(), m.data() + m.size());
    masques_regroupes = true;
  };
  const bool gap_closer = e.dernier || K >= 55;
  if (gap_closer) {
    dire(fmt::format("Early tip clipper skipped (gap_closer_enable: dernier K = {}, k>={} = {})\n", e.dernier, 55,
                     K >= 55));
  } else {
    const std::uint64_t borne = e.L > K ? e.L - K : 0;
    dire(fmt::format("Early tip clipper length bound set as (RL - K) = {}\n", borne));
    const auto t0 = Horloge::now();
    regrouper_masques();
    dire("Early tip clipping\n");
    early_tip_clipper(index, K, borne);
    dire(fmt::format("  early tip clipper done in {}\n", duree(Horloge::now() - t0)));
  }
  if (const char* p = std::getenv("GASM_DUMP_INDEX")) vider_index(index, p, K);
  if (const char* p = std::getenv("GASM_REF")) comparer_reference(index, p, K);
  dire("Building de Bruijn graph...\n");
  core_types::sonde_memoire::jalon(fmt::format("K={} : avant l'assemblage du graphe", K));

  // ---- graph construction ----
  const auto t_extraction = Horloge::now();
  regrouper_masques();
  std::vector<core_types::Sequence> chemins =
      construction::UnbranchingPathExtractor(index, K).extract_unbranching_paths_and_loops();
  dire(fmt::format("  {} unbranching paths extracted (in {})\n", chemins.size(), duree(Horloge::now() - t_extraction)));
  core_types::sonde_memoire::jalon("chemins non branchants extraits");
  const char* e041 = std::getenv("GASM_E041");
  const bool coherence = e041 != nullptr && std::string_view(e041) != "0" && std::string_view(e041) != "false";
  if (!coherence) {
    index = DeBruijnExtensionIndex(K);
    index.figer();
    // The extraction's lists were filled on the workers and dropped here: their pages stay with
    // the workers until each collects (80 MB at 8 threads, through the graph's build).
    allocateur::collecter();
    core_types::sonde_memoire::jalon("index d'extension libere apres l'extraction des chemins");
  }
  // The paths' bases end to end in a few shared buffers: the graph's edges keep them through every
  // stage up to the first tip removal, beside the coverage map and the gap closer's index, the
  // run's tops. Made once the extension index is gone, and the paths' own buffers go back. Where
  // one path starts at the K bases another ends with, it is laid on them.
  core_types::Sequence::regrouper(chemins, K);
  allocateur::collecter();
  regrouper_tampons_en_grandes_pages(chemins);
  core_types::sonde_memoire::jalon("chemins regroupes");
  GrapheConstruit gc = construire_graphe(std::move(chemins), K, t_extraction);
  Graphe& g = *gc.graphe;
  if (!vaut_zero("GASM_COVERAGE_INDEX"))
    g.add_action_handler(std::make_unique<core_graph::CoverageIndex>(g.core_mut()));
  if (!vaut_zero("GASM_FLANKING_HANDLER"))
    g.add_action_handler(std::make_unique<core_graph::FlankingCoverage>(g.core_mut(), 55));
  if (gap_closer && !vaut_zero("GASM_KMER_MAPPER"))
    g.add_action_handler(std::make_unique<paired_info::KmerMapper>(g.core(), K + 1));
  resultat.vertices_after_construction = gc.sommets;
  resultat.vertex_pairs_after_construction = gc.paires_de_sommets;
  resultat.edges_after_construction = gc.aretes;
  core_types::sonde_memoire::jalon(fmt::format("K={} : graphe construit", K));
  core_types::sonde_memoire::jalon_allocateur(fmt::format("K={} : graphe construit", K));
  core_types::sonde_memoire::jalon_trim_allocateur(fmt::format("K={} : graphe construit", K));
  // The extension index is gone by now unless the coherence check below still needs it; the
  // checkpoint is taken in both cases.
  core_types::sonde_memoire::jalon_trim_allocateur(fmt::format("K={} : index d'extension libere", K));

  // ---- coverage fill ----
  const bool carte = !separe && !vaut_zero("GASM_RMEM26");
  remplir_couverture(g, K, construit.table, carte, source1, min_cov);
  construit.table = core_index::TableTriee();
  if (coherence) {
    const auto t0 = Horloge::now();
    std::uint64_t marquees = 0, absents = 0, testes = 0;
    const auto& c = g.core();
    for (EdgeId a : c.edges()) {
      if (c.conjugate_edge(a) < a) continue;
      const std::string s = c.edge_data(a).sequence.to_string_seq();
      bool marquee = false;
      for (std::size_t p = 0; s.size() >= K && p + K <= s.size(); ++p) {
        const std::string_view f(s.data() + p, K);
        if (!std::all_of(f.begin(), f.end(), [](char ch) { return core_types::is_acgt(ch); })) continue;
        ++testes;
        if (index.masque(RtSeq::from_acgt(f).get_minimal().cle()) == nullptr) {
          ++absents;
          marquee = true;
        }
      }
      marquees += marquee;
    }
    dire(
        fmt::format("  [E041] coherence des aretes : {} aretes portent un k-mer ABSENT de l'index ({} k-mers sur {} "
                    "testes) — zero attendu SAUF apres le Gap Closer\n",
                    marquees, absents, testes));
    dire(fmt::format("  [E041] coherence check done (in {})\n", duree(Horloge::now() - t0)));
    index = DeBruijnExtensionIndex(K);
  }
  core_types::sonde_memoire::jalon_trim_allocateur(fmt::format("K={} : index de construction liberes", K));

  // ---- cleaning and simplification ----
  dire("Running graph simplification...\n");
  const auto t_simplification = Horloge::now();
  dire(fmt::format("  Edges before simplification: {}\n", g.core().edge_count()));
  if (std::getenv("GASM_DUMP_GRAPH") != nullptr)
    dire(fmt::format("  [graph-pre] {} arêtes :\n", g.core().edge_count()));
  nettoyer_et_simplifier(g, e, borne_detectee > 0 ? std::optional(borne_detectee) : std::nullopt, moyenne_detectee,
                         resultat.kmer_low_bound, resultat, t_simplification);

  // ---- mismatch correction and contigs for the next K ----
  {
    const auto mappeur = g.handler<paired_info::KmerMapper>();
    if (mappeur) {
      dire(fmt::format("  KmerMapper : {} (k+1)-mers (fin de Simplification Cleanup)\n", mappeur->len()));
      if (const char* dossier = std::getenv("GASM_DUMP_KMM_DIR")) {
        std::error_code ec;
        fs::create_directories(dossier, ec);
        std::ofstream f(fs::path(dossier) / fmt::format("K{}.kmm", K), std::ios::binary | std::ios::trunc);
        if (f) mappeur->carte().bin_write(f);  // a dump that fails is dropped
      }
    }
  }
  if (e.dernier && !vaut_zero("GASM_MISMATCH_CORRECTION")) {
    debut_etape(g);
    const auto t0 = Horloge::now();
    // The pair information after the loop indexes the same final graph: the index is kept for it
    // when the correction left the graph as it was.
    std::unique_ptr<paired_info::EdgeIndex> index_final;
    // It maps the same reads through that index and the same map: the library's pairs are mapped
    // here, as its passes read them (pair j: read j and read n1 + j, the second reverse-complemented
    // unless the reads are raw only).
    std::unique_ptr<paired_info::PairesDejaMappees> paires;
    if (e.paired_end && !e.comptes_par_fichier.empty()) {
      const auto& c = e.comptes_par_fichier;
      paires = std::make_unique<paired_info::PairesDejaMappees>();
      paires->premiere = c[0];
      paires->n = c.size() >= 2 ? std::min(c[0], c[1]) : 0;
      paires->inverser = !e.brut_seulement;
    }
    const auto bilan = simplification::mismatch_correction::corriger_mismatches(g, K, source1, &index_final, &paires);
    if (index_final) pack.insert(std::move(index_final));
    if (paires) pack.insert(std::move(paires));
    dire(fmt::format("  KmerMapper : {} (k+1)-mers (fin de Mismatch Correction, in {})\n", bilan.kmers_fin,
                     duree(Horloge::now() - t0)));
    dumper_aretes(g.core(), fmt::format("K{}_before_repeat_resolution", K));
  }
  const auto t_seq = Horloge::now();
  for (EdgeId a : g.core().edges()) {
    if (g.core().conjugate_edge(a) < a) continue;
    std::string s = g.core().edge_data(a).sequence.to_string_seq();
    if (!s.empty()) resultat.next_k_sequences.push_back(std::move(s));
  }
  dire(fmt::format("  {} edge sequences collected for next K (in {})\n", resultat.next_k_sequences.size(),
                   duree(Horloge::now() - t_seq)));
  if (const char* dossier = std::getenv("GASM_DUMP_CONTIGS_DIR")) {
    std::error_code ec;
    fs::create_directories(dossier, ec);
    if (std::FILE* f = std::fopen((fs::path(dossier) / fmt::format("K{}.fasta", K)).c_str(), "w")) {
      std::setvbuf(f, nullptr, _IONBF, 0);
      for (std::size_t i = 0; i < resultat.next_k_sequences.size(); ++i) {
        const auto& s = resultat.next_k_sequences[i];
        fmt::print(f, ">K{}_EDGE_{}_length_{}\n", K, i, s.size());
        fmt::print(f, "{}\n", s);
      }
      std::fclose(f);
    }
  }
  const char* mode = std::getenv("GASM_CONTIG_MODE");
  if (mode != nullptr && std::string_view(mode) == "chemins") {
    auto t0 = Horloge::now();
    auto bruts = extract_maximal_paths(g, K);
    dire(fmt::format("  {} raw contigs extracted (in {})\n", bruts.size(), duree(Horloge::now() - t0)));
    t0 = Horloge::now();
    resultat.contigs = merge_contigs_olc(std::move(bruts), K, 20);
    dire(fmt::format("  OLC merged into {} contig(s) (in {})\n", resultat.contigs.size(), duree(Horloge::now() - t0)));
  } else {
    const auto t0 = Horloge::now();
    resultat.contigs = aretes_canoniques(g);
    dire(fmt::format("  {} aretes canoniques ecrites (in {})\n", resultat.contigs.size(), duree(Horloge::now() - t0)));
  }
  dire(fmt::format("  [K={} timing] total={}\n", K, duree(Horloge::now() - t_etape)));
  pack.insert(std::move(gc.graphe));
  return resultat;
}

}  // namespace orvan::graphasm::bin
