// The output files written for a hand-built graph and its paths, read back: every path's letters
// must be its edges joined over their K overlaps (and over its gaps), in every file that spells it.
#include "orvan/graphasm/bin/sortie_chemins.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/graphasm/output/ecrivain.hpp"

namespace fs = std::filesystem;
namespace rr = orvan::graphasm::repeat_resolution;
namespace cg = orvan::graphasm::core_graph;
namespace bin = orvan::graphasm::bin;
namespace out = orvan::graphasm::output;

namespace {

constexpr std::uint64_t K = 21;

std::string aleatoire(std::mt19937_64& a, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "ACGT"[a() % 4];
  return s;
}
std::string inverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : c;
  return r;
}
std::vector<std::string> lignes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  const std::string t = s.str();
  EXPECT_TRUE(t.empty() || t.back() == '\n') << p;
  std::vector<std::string> r;
  std::size_t debut = 0;
  while (debut < t.size()) {
    const auto fin = t.find('\n', debut);
    r.push_back(t.substr(debut, fin - debut));
    debut = fin + 1;
  }
  return r;
}
std::vector<std::string> decouper(const std::string& s, char sep) {
  std::vector<std::string> r;
  std::stringstream f(s);
  std::string x;
  while (std::getline(f, x, sep)) r.push_back(x);
  return r;
}

// FASTA read back, checking lines of 60 letters.
std::vector<std::pair<std::string, std::string>> lire_fasta(const fs::path& p) {
  std::vector<std::pair<std::string, std::string>> r;
  std::size_t derniere = 60;
  for (const auto& l : lignes(p)) {
    if (!l.empty() && l[0] == '>') {
      r.push_back({l.substr(1), ""});
      derniere = 60;
      continue;
    }
    EXPECT_FALSE(r.empty());
    EXPECT_EQ(derniere, 60U) << "a short line before the end of a record in " << p;
    EXPECT_LE(l.size(), 60U);
    EXPECT_FALSE(l.empty());
    derniere = l.size();
    r.back().second += l;
  }
  return r;
}

struct Segments {
  std::map<std::string, std::string> seq;  // id -> letters of the canonical edge
  // "12+" or "12-" (or id and sign apart) -> oriented letters.
  std::string oriente(const std::string& id, char signe) const {
    const auto it = seq.find(id);
    EXPECT_NE(it, seq.end()) << id;
    if (it == seq.end()) return {};
    return signe == '+' ? it->second : inverse_complement(it->second);
  }
  std::string oriente(const std::string& nom) const { return oriente(nom.substr(0, nom.size() - 1), nom.back()); }
};

// The letters of a run of directly joined edges, each junction checked for its K shared letters.
std::string joindre(const Segments& s, const std::vector<std::string>& noms) {
  std::string r;
  for (const auto& n : noms) {
    const std::string x = s.oriente(n);
    if (r.empty()) {
      r = x;
      continue;
    }
    EXPECT_EQ(r.substr(r.size() - K), x.substr(0, K)) << "junction before " << n;
    r += x.substr(K);
  }
  return r;
}

// Each run of a path found in order in the letters; a path of one run spells them all.
void verifier_chemin(const Segments& s, const std::vector<std::string>& runs, const std::string& lettres,
                     const std::string& nom) {
  std::size_t position = 0;
  for (const auto& run : runs) {
    const std::string x = joindre(s, decouper(run, ','));
    const auto trouve = lettres.find(x, position);
    ASSERT_NE(trouve, std::string::npos) << nom << ": " << run;
    EXPECT_TRUE(runs.size() > 1 || (trouve == 0 && x == lettres)) << nom;
    if (runs.size() > 1 && &run == &runs.front()) {
      EXPECT_EQ(trouve, 0U) << nom;
    }
    if (runs.size() > 1 && &run == &runs.back()) {
      EXPECT_EQ(trouve + x.size(), lettres.size()) << nom;
    }
    // Between two runs there is nothing but unknown letters.
    for (std::size_t i = position; i < trouve; ++i) EXPECT_EQ(lettres[i], 'N') << nom;
    position = trouve + x.size();
  }
}

struct Dossier {
  fs::path p = fs::temp_directory_path() / ("graphasm_sortie_" + std::to_string(::getpid()));
  Dossier() { fs::create_directories(p); }
  ~Dossier() {
    std::error_code ec;
    fs::remove_all(p, ec);
  }
};

struct Assemblage {
  rr::PathGraph g{cg::TM{K}};
  rr::PathContainer chemins;
  std::string genome, autre;
  cg::EdgeId a, b, c, e, f, boucle;

  cg::EdgeId arete(cg::VertexId de, cg::VertexId vers, const std::string& s, std::uint32_t brute) {
    return g.hidden_add_edge_pair(de, vers, cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(s), brute, 0});
  }
  Assemblage() {
    std::mt19937_64 alea(7);
    genome = aleatoire(alea, 400);
    autre = aleatoire(alea, 120);
    const auto v1 = g.hidden_add_vertex(0), v2 = g.hidden_add_vertex(0), v3 = g.hidden_add_vertex(0),
               v4 = g.hidden_add_vertex(0), v5 = g.hidden_add_vertex(0), v6 = g.hidden_add_vertex(0),
               v7 = g.hidden_add_vertex(0);
    a = arete(v1, v2, genome.substr(0, 150), 1300);
    b = arete(v2, v3, genome.substr(129, 131), 2200);
    c = arete(v3, v4, genome.substr(239), 1400);
    // A variant of the middle: the same K letters at both ends, other letters inside.
    f = arete(v2, v3, genome.substr(129, K) + aleatoire(alea, 50) + genome.substr(239, K), 170);
    e = arete(v5, v6, autre, 900);
    std::string tour = autre.substr(autre.size() - K) + aleatoire(alea, 30);
    tour += tour.substr(0, K);
    boucle = arete(v7, v7, tour, 60);

    chemin({a, b, c}, {0, 0});
    chemin({e, g.conjugate_edge(a)}, {40});  // 19 unknown letters between them
    chemin({f}, {});
    chemin({b, f}, {30});  // not adjacent: 9 unknown letters
    chemin({boucle}, {});
  }
  void chemin(const std::vector<cg::EdgeId>& es, const std::vector<std::int32_t>& trous) {
    const auto id = chemins.create_from_edge(g, es[0]);
    for (std::size_t i = 1; i < es.size(); ++i) (void)chemins.push_back(g, id, es[i], rr::Gap(trous[i - 1]));
  }
};

}  // namespace

TEST(SortieChemins, EveryFileSpellsItsPathsFromTheGraphEdges) {
  Dossier d;
  Assemblage x;
  const auto infos = bin::ecrire_sortie_de_chemins(x.g, K, x.chemins, d.p / "scaffolds");
  bin::ecrire_graphes(x.g, K, infos, x.chemins, d.p);

  // Scaffolds: numbered from 1, longest first, length in the name.
  const auto fasta = lire_fasta(d.p / "scaffolds.fasta");
  ASSERT_EQ(fasta.size(), 5U);
  ASSERT_EQ(infos.size(), fasta.size());
  std::map<std::string, std::string> lettres;
  const std::regex forme(R"(NODE_(\d+)_length_(\d+)_cov_\d+\.\d{6})");
  for (std::size_t i = 0; i < fasta.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(fasta[i].first, m, forme)) << fasta[i].first;
    EXPECT_EQ(m[1].str(), std::to_string(i + 1));
    EXPECT_EQ(m[2].str(), std::to_string(fasta[i].second.size()));
    if (i > 0) {
      EXPECT_GE(fasta[i - 1].second.size(), fasta[i].second.size());
    }
    EXPECT_EQ(infos[i].name, fasta[i].first);
    lettres[fasta[i].first] = fasta[i].second;
  }
  EXPECT_EQ(fasta[0].second, x.genome);
  EXPECT_EQ(fasta[1].second, x.autre + std::string(19, 'N') + inverse_complement(x.genome.substr(0, 150)));

  // GFA: segments, links over K letters, jumps and paths.
  Segments s;
  const auto gfa = lignes(d.p / "assembly_graph_with_scaffolds.gfa");
  ASSERT_FALSE(gfa.empty());
  EXPECT_EQ(gfa[0], "H\tVN:Z:1.2\tga:Z:GraphAsm-4.0.0");
  std::size_t sans_chemins = 0, nb_p = 0, nb_j = 0, nb_l = 0;
  std::vector<std::vector<std::string>> p_lignes;
  for (std::size_t i = 1; i < gfa.size(); ++i) {
    const auto champs = decouper(gfa[i], '\t');
    ASSERT_FALSE(champs.empty());
    if (champs[0] == "S") {
      ASSERT_EQ(champs.size(), 5U);
      s.seq[champs[1]] = champs[2];
      EXPECT_EQ(champs[4].rfind("KC:i:", 0), 0U);
    } else if (champs[0] == "L") {
      ASSERT_EQ(champs.size(), 6U);
      EXPECT_EQ(champs[5], "21M");
      const auto de = s.oriente(champs[1], champs[2][0]), vers = s.oriente(champs[3], champs[4][0]);
      EXPECT_EQ(de.substr(de.size() - K), vers.substr(0, K)) << gfa[i];
      ++nb_l;
    } else if (champs[0] == "J") {
      ASSERT_EQ(champs.size(), 7U);
      EXPECT_EQ(champs[5], "*");
      EXPECT_EQ(champs[6], "SC:i:1");
      ++nb_j;
    } else {
      ASSERT_EQ(champs[0], "P");
      ASSERT_GE(champs.size(), 4U);
      p_lignes.push_back(champs);
      ++nb_p;
    }
    if (champs[0] == "S" || champs[0] == "L") sans_chemins = i + 1;
  }
  EXPECT_EQ(nb_l, 5U);  // a to b and f, b and f to c, the loop to itself (the twins are not written)
  EXPECT_EQ(nb_j, 2U);  // e to a on the other strand, and b to f
  EXPECT_EQ(nb_p, 5U);
  for (const auto& p : p_lignes) {
    ASSERT_TRUE(lettres.count(p[1])) << p[1];
    std::vector<std::string> runs;
    for (const auto& r : decouper(p[2], ';')) runs.push_back(r);
    verifier_chemin(s, runs, lettres[p[1]], p[1]);
    const bool circulaire = p.size() == 5;
    if (circulaire) {
      EXPECT_EQ(p[4], "TP:Z:circular");
    }
    EXPECT_EQ(circulaire, lettres[p[1]].size() == 30 + 2 * K) << p[1];
  }
  const auto simple = lignes(d.p / "assembly_graph_after_simplification.gfa");
  EXPECT_EQ(simple, std::vector<std::string>(gfa.begin(), gfa.begin() + static_cast<std::ptrdiff_t>(sans_chemins)));

  // .paths: name, path, name', conjugate path; each path spells its sequence, the conjugate the
  // other strand.
  const auto chemins = lignes(d.p / "scaffolds.paths");
  std::size_t i = 0, records = 0;
  while (i < chemins.size()) {
    const std::string nom = chemins[i++];
    ASSERT_TRUE(lettres.count(nom)) << nom;
    std::vector<std::string> runs;
    while (i < chemins.size() && chemins[i] != nom + "'") runs.push_back(chemins[i++]);
    ASSERT_LT(i, chemins.size());
    ++i;
    std::vector<std::string> conj;
    while (i < chemins.size() && !lettres.count(chemins[i])) conj.push_back(chemins[i++]);
    for (std::size_t j = 0; j + 1 < runs.size(); ++j) {
      ASSERT_EQ(runs[j].back(), ';');
      runs[j].pop_back();
    }
    for (std::size_t j = 0; j + 1 < conj.size(); ++j) {
      ASSERT_EQ(conj[j].back(), ';');
      conj[j].pop_back();
    }
    verifier_chemin(s, runs, lettres[nom], nom);
    verifier_chemin(s, conj, inverse_complement(lettres[nom]), nom + "'");
    ++records;
  }
  EXPECT_EQ(records, 5U);

  // FASTG: one record per edge strand, named after its pair, successors sharing K letters.
  const auto fastg = lire_fasta(d.p / "assembly_graph.fastg");
  EXPECT_EQ(fastg.size(), 12U);
  const std::regex entete(R"(EDGE_(\d+)_length_(\d+)_cov_\d+\.\d{6}('?))");
  std::map<std::string, std::string> brins;
  for (const auto& [h, seq] : fastg) {
    ASSERT_EQ(h.back(), ';');
    const auto deux = decouper(h.substr(0, h.size() - 1), ':');
    std::smatch m;
    ASSERT_TRUE(std::regex_match(deux[0], m, entete)) << h;
    EXPECT_EQ(m[2].str(), std::to_string(seq.size()));
    EXPECT_EQ(seq, s.oriente(m[1].str(), m[3].str().empty() ? '+' : '-'));
    brins[deux[0]] = seq;
  }
  for (const auto& [h, seq] : fastg) {
    const auto deux = decouper(h.substr(0, h.size() - 1), ':');
    if (deux.size() < 2) continue;
    for (const auto& suivant : decouper(deux[1], ',')) {
      ASSERT_TRUE(brins.count(suivant)) << suivant;
      EXPECT_EQ(seq.substr(seq.size() - K), brins[suivant].substr(0, K)) << h;
    }
  }
}

TEST(SortieChemins, ContigsOfTheLastK) {
  Dossier d;
  {
    out::EcrivainFichierTexte w(d.p / "contigs.fasta");
    bin::write_contigs(w, {{std::string(61, 'A'), 17.4021363}, {"CG", 0.5}});
    w.terminer();
  }
  const auto f = lire_fasta(d.p / "contigs.fasta");
  ASSERT_EQ(f.size(), 2U);
  EXPECT_EQ(f[0].first, "NODE_1_length_61_cov_17.402136");
  EXPECT_EQ(f[0].second, std::string(61, 'A'));
  EXPECT_EQ(f[1].first, "NODE_2_length_2_cov_0.500000");
  {
    out::EcrivainFichierTexte w(d.p / "vide.fasta");
    bin::write_contigs(w, {});
    w.terminer();
  }
  EXPECT_TRUE(lignes(d.p / "vide.fasta").empty());
  EXPECT_TRUE(fs::exists(d.p / "vide.fasta"));
}

TEST(SortieChemins, UnwritableFolderIsAnError) {
  Dossier d;
  Assemblage x;
  EXPECT_ANY_THROW(bin::ecrire_sortie_de_chemins(x.g, K, x.chemins, d.p / "absent" / "scaffolds"));
  EXPECT_ANY_THROW(bin::ecrire_graphes(x.g, K, {}, x.chemins, d.p / "absent"));
}

// The graph files are written side by side: one that cannot be written stops the stage with an
// error, whichever it is; no scratch copy is left, and a file that is there is whole.
TEST(SortieChemins, OneUnwritableGraphFileIsAnErrorAndTheOthersAreWhole) {
  Assemblage x;
  const std::vector<std::string> noms{"assembly_graph_after_simplification.gfa", "assembly_graph_with_scaffolds.gfa",
                                      "assembly_graph.fastg"};
  std::map<std::string, std::string> entiers;
  {
    Dossier d;
    bin::ecrire_graphes(x.g, K, {}, x.chemins, d.p);
    for (const auto& n : noms) {
      std::ifstream f(d.p / n, std::ios::binary);
      entiers[n] = std::string(std::istreambuf_iterator<char>(f), {});
      EXPECT_FALSE(entiers[n].empty()) << n;
    }
  }
  for (const auto& bloque : noms) {
    Dossier d;
    fs::create_directories(d.p / bloque);  // a folder where the file should go
    EXPECT_ANY_THROW(bin::ecrire_graphes(x.g, K, {}, x.chemins, d.p)) << bloque;
    for (const auto& n : noms) {
      for (const auto& e : fs::directory_iterator(d.p))
        EXPECT_NE(e.path().filename().string().rfind(n + ".tmp", 0), 0u) << bloque << " " << e.path();
      if (n == bloque || !fs::exists(d.p / n)) continue;
      std::ifstream f(d.p / n, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), entiers[n]) << bloque << " " << n;
    }
  }
}
