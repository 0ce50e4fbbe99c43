#include "orvan/graphasm/bin/chargement.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <tbb/blocked_range.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "console.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/graphasm/bin/nombres.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/duree.hpp"
#include "orvan/graphasm/core_types/fichiers.hpp"
#include "orvan/graphasm/core_types/lectures.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"
#include "orvan/graphasm/core_types/sonde_memoire.hpp"

namespace orvan::graphasm::bin {

using console::dire;

namespace fs = std::filesystem;
using core_types::duree;
using core_types::Lectures;
using Horloge = std::chrono::steady_clock;

namespace {

bool suite_valide_active() {
  const char* v = std::getenv("GASM_LONGEST_VALID");
  return v == nullptr || std::string_view(v) != "0";
}

// Each record's sequence, upper-cased; a sequence that is not UTF-8 is an error. `en_avance`
// decompresses the file on a thread of its own while the records are parsed.
template <class F>
void pour_chaque_sequence(const fs::path& chemin, bool en_avance, F&& f) {
  // Gzip (every member) when the name ends in exactly ".gz", plain text otherwise: the name, not
  // the content, says how a read file is read.
  auto flux = base::open_raw(chemin);
  if (chemin.extension() == ".gz") flux = base::gzip_decoding(std::move(flux), chemin.string());
  if (en_avance) flux = base::read_ahead(std::move(flux));
  base::FastxReader lecteur(std::move(flux), chemin.string());
  base::SeqRecord r;
  while (lecteur.next(r)) {
    if (lecteur.format() != base::FastxFormat::fastq)
      throw base::Error(fmt::format("{} : enregistrement FASTQ attendu", chemin.string()));
    // Upper-cased in one pass that also tells whether a byte is outside ASCII; only then is
    // the sequence checked as UTF-8 (changing a-z changes no multi-byte sequence).
    if (!majuscules_ascii(r.seq) && !base::utf8::is_valid(r.seq))
      throw base::Error(fmt::format("{} : stream did not contain valid UTF-8", chemin.string()));
    f(r.seq);
  }
}

Lectures creer_jeu(const fs::path& sortie, const std::string& nom, std::uint64_t lectures, std::uint64_t nt) {
  if (!suite_valide_active()) return Lectures::avec_capacite(lectures, nt);
  try {
    // The output folder with its parents, then a folder of the run's own in it: a link there is
    // not followed out of it.
    std::error_code ec;
    fs::create_directories(sortie, ec);
    if (ec) throw base::Error(fmt::format("création de {} : {}", sortie.string(), ec.message()));
    core_types::dossier_a_soi(sortie / "binary_reads");
    return Lectures::sur_disque(sortie / "binary_reads" / nom, core_types::memoire::tampon_lectures());
  } catch (const base::Error& e) {
    throw base::Error(e.what()).context("création des flux binaires impossible");
  }
}

// Loads one file; a failure prints its error and cuts the set back to where it was.
std::optional<std::uint64_t> charger_un(const fs::path& chemin, bool inverser, Lectures& jeu) {
  const std::size_t avant = jeu.len();
  try {
    charger_fastq(chemin, inverser, jeu);
    return jeu.len() - avant;
  } catch (const std::exception& e) {
    dire(fmt::format("  ERROR: {}\n", e.what()));
    jeu.tronquer(avant);
    return std::nullopt;
  }
}

}  // namespace

// Eight bytes at a time.
bool majuscules_ascii(std::string& s) {
  constexpr std::uint64_t UN = 0x0101010101010101ULL, HAUT = 0x80 * UN;
  std::uint64_t haut = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    haut |= w;
    // Per byte, from its low seven bits (no carry leaves a byte): at least 'a', more than 'z'.
    const std::uint64_t sept = w & ~HAUT;
    const std::uint64_t minuscule = (sept + (0x80 - 'a') * UN) & ~(sept + (0x7F - 'z') * UN) & ~w & HAUT;
    w ^= minuscule >> 2;
    std::memcpy(s.data() + i, &w, 8);
  }
  for (; i < s.size(); ++i) {
    const unsigned u = static_cast<unsigned char>(s[i]);
    haut |= u;
    s[i] = static_cast<char>(u - (u - 'a' < 26u ? 'a' - 'A' : 0u));
  }
  return (haut & HAUT) == 0;
}

std::string_view plus_longue_suite_valide(std::string_view s) {
  // Most reads are A/C/G/T throughout: one branch-free pass says so.
  bool tout = true;
  for (char c : s) tout &= core_types::is_acgt(c);
  if (tout) return s;
  std::size_t meilleur_debut = 0, meilleure = 0, debut = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    const bool valide = i < s.size() && core_types::is_acgt(s[i]);
    if (valide) continue;
    if (i - debut > meilleure) {
      meilleure = i - debut;
      meilleur_debut = debut;
    }
    debut = i + 1;
  }
  return s.substr(meilleur_debut, meilleure);
}

namespace {
MesureFastq mesurer_fastq(const fs::path& chemin, bool en_avance) {
  MesureFastq m;
  pour_chaque_sequence(chemin, en_avance, [&](const std::string& s) {
    if (s.empty()) return;
    ++m.lectures;
    m.nucleotides += s.size();
    m.plus_longue = std::max<std::uint64_t>(m.plus_longue, s.size());
  });
  return m;
}
}  // namespace

MesureFastq scan_fastq_lengths(const fs::path& chemin, bool /*inverser*/) {
  // Reverse-complementing keeps the length, so the flag changes nothing that is measured.
  return mesurer_fastq(chemin, false);
}

namespace {
// Each non-empty read of the file, as read (upper-cased) and as it is kept: cut to its longest
// A/C/G/T run (unless turned off), reverse-complemented when asked.
template <class F>
void pour_chaque_lecture_retenue(const fs::path& chemin, bool inverser, bool en_avance, F&& f) {
  std::string tampon;
  const bool couper = suite_valide_active();
  pour_chaque_sequence(chemin, en_avance, [&](const std::string& s) {
    if (s.empty()) return;
    if (couper) {
      tampon.assign(plus_longue_suite_valide(s));
    } else {
      tampon = s;
    }
    if (inverser) core_types::complement_inverse_en_place(tampon);
    f(s, tampon);
  });
}

struct FichierACharger {
  fs::path chemin;
  bool inverser = false;
};

// One reading of a file in a pass run side by side: it loads the file into the read set on
// disk, measures its reads as they are (the raw files' figures), or both when a file is both
// a raw and a loaded one (a run that gives the raw files as corrected ones reads them once).
struct Lecture {
  fs::path chemin;
  bool inverser = false;
  bool charger = false;
  bool mesurer = false;
};
struct Resultat {
  std::unique_ptr<core_types::lectures_binaires::Ecrivain> ecrivain;
  MesureFastq mesure;
  std::optional<std::string> erreur;
  Horloge::duration temps{};
};

// Runs the readings side by side, each on a thread of its own (decompressing a file is the
// work); the loaded ones take writers in their order, for `jeu` (needed when one loads).
std::vector<Resultat> lire_cote_a_cote(const std::vector<Lecture>& lectures, const Lectures* jeu) {
  std::vector<std::size_t> rangs(lectures.size(), 0);
  std::size_t charges = 0;
  for (std::size_t j = 0; j < lectures.size(); ++j)
    if (lectures[j].charger) rangs[j] = charges++;
  // Each file decompresses on a thread of its own too when the threads allow two per file.
  const bool en_avance = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()) >= 2 * lectures.size();
  std::vector<Resultat> resultats(lectures.size());
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, lectures.size(), 1), [&](const auto& r) {
    for (std::size_t j = r.begin(); j != r.end(); ++j) {
      const Lecture& l = lectures[j];
      Resultat& res = resultats[j];
      const auto t0 = Horloge::now();
      try {
        if (l.charger) {
          res.ecrivain = jeu->ecrivain_suivant(rangs[j]);
          MesureFastq& m = res.mesure;
          const bool mesurer = l.mesurer;
          auto& ecrivain = *res.ecrivain;
          pour_chaque_lecture_retenue(l.chemin, l.inverser, en_avance,
                                      [&](const std::string& brute, const std::string& lecture) {
                                        if (mesurer) {
                                          ++m.lectures;
                                          m.nucleotides += brute.size();
                                          m.plus_longue = std::max<std::uint64_t>(m.plus_longue, brute.size());
                                        }
                                        ecrivain.pousser(lecture);
                                      });
        } else {
          res.mesure = mesurer_fastq(l.chemin, en_avance);
        }
      } catch (const std::exception& e) {
        res.erreur = e.what();
        res.ecrivain.reset();
      }
      res.temps = Horloge::now() - t0;
    }
  });
  return resultats;
}

// Hands the loaded files to the set in order; `annoncer(j, reads, time)` follows each file
// taken; the first file that failed prints its error and nothing after it is taken (false).
template <class F>
bool prendre_dans_l_ordre(std::vector<Resultat>& resultats, const std::vector<std::size_t>& charges, Lectures& jeu,
                          F&& annoncer) {
  for (std::size_t j = 0; j < charges.size(); ++j) {
    Resultat& c = resultats[charges[j]];
    if (!c.ecrivain) {
      dire(fmt::format("  ERROR: {}\n", c.erreur.value_or(std::string())));
      return false;
    }
    const std::uint64_t n = c.ecrivain->stat().count;
    jeu.ajouter_fichier(std::move(*c.ecrivain));
    c.ecrivain.reset();
    annoncer(j, n, c.temps);
  }
  return true;
}

// Loads the files side by side into the read set on disk, each into its own binary file on a
// thread of its own, then hands them to the set in order (see prendre_dans_l_ordre).
template <class F>
bool charger_cote_a_cote(const std::vector<FichierACharger>& fichiers, Lectures& jeu, F&& annoncer) {
  std::vector<Lecture> lectures;
  std::vector<std::size_t> charges;
  for (const auto& f : fichiers) {
    charges.push_back(lectures.size());
    lectures.push_back({f.chemin, f.inverser, true, false});
  }
  auto resultats = lire_cote_a_cote(lectures, &jeu);
  return prendre_dans_l_ordre(resultats, charges, jeu, annoncer);
}
}  // namespace

void charger_fastq(const fs::path& chemin, bool inverser, Lectures& lectures) {
  lectures.debut_fichier();
  // On failure the file stays open: the caller's cut back (Lectures::tronquer) drops it.
  pour_chaque_lecture_retenue(chemin, inverser, false, [&](const std::string&, const std::string& lecture) {
    lectures.pousser_verifie(lecture);
  });
  lectures.fin_fichier();
}

std::optional<JeuDeLectures> charger_lectures(const std::vector<std::string>& fichiers,
                                              const std::vector<std::string>& corriges, const fs::path& sortie,
                                              bool paired_end) {
  std::vector<std::uint64_t> comptes_bruts;
  std::uint64_t total = 0, nucleotides = 0, plus_longue = 0;
  std::vector<bool> presents(fichiers.size());
  for (std::size_t i = 0; i < fichiers.size(); ++i) {
    std::error_code ec;
    presents[i] = fs::exists(fichiers[i], ec);
  }
  // On disk the read set needs no sizes beforehand, so the files it takes (the corrected ones
  // when given, the raw ones otherwise) are loaded in the pass that measures the raw files,
  // and a raw file that is also loaded is read once. In memory the sizes come first.
  std::optional<Lectures> premier;
  std::vector<FichierACharger> a_charger;
  if (suite_valide_active()) {
    if (!corriges.empty()) {
      for (const auto& f : corriges) {
        std::error_code ec;
        if (fs::exists(f, ec)) a_charger.push_back({f, false});
      }
    } else {
      for (std::size_t i = 0; i < fichiers.size(); ++i)
        if (presents[i]) a_charger.push_back({fichiers[i], i % 2 == 1});
    }
    if (!a_charger.empty()) {
      try {
        premier = creer_jeu(sortie, corriges.empty() ? "raw" : "corrected", 0, 0);
      } catch (const base::Error&) {
        // Made again, and reported, where the set is taken after the raw files' messages.
        a_charger.clear();
      }
    }
  }
  // The files are read side by side (decompressing each is the work); the messages follow in
  // file order.
  std::vector<Lecture> lectures;
  std::vector<std::size_t> charges;
  std::vector<std::optional<std::size_t>> mesure_de(fichiers.size());
  for (const auto& f : a_charger) {
    Lecture l{f.chemin, f.inverser, true, false};
    for (std::size_t i = 0; i < fichiers.size(); ++i) {
      if (presents[i] && !mesure_de[i] && fichiers[i] == f.chemin.string()) {
        l.mesurer = true;
        mesure_de[i] = lectures.size();
        break;
      }
    }
    charges.push_back(lectures.size());
    lectures.push_back(std::move(l));
  }
  for (std::size_t i = 0; i < fichiers.size(); ++i) {
    if (!presents[i] || mesure_de[i]) continue;
    mesure_de[i] = lectures.size();
    lectures.push_back({fichiers[i], i % 2 == 1, false, true});
  }
  std::vector<Resultat> resultats = lire_cote_a_cote(lectures, premier ? &*premier : nullptr);
  struct Mesure {
    MesureFastq m;
    std::optional<std::string> erreur;
    Horloge::duration temps{};
  };
  std::vector<Mesure> mesures(fichiers.size());
  for (std::size_t i = 0; i < fichiers.size(); ++i) {
    if (!mesure_de[i]) continue;
    const Resultat& res = resultats[*mesure_de[i]];
    mesures[i] = {res.mesure, res.erreur, res.temps};
    // A load that failed may have failed writing: its raw file is measured again on its own,
    // so the raw file's message is the one a measure alone gives.
    if (!lectures[*mesure_de[i]].charger || !res.erreur) continue;
    const auto t0 = Horloge::now();
    try {
      mesures[i].m = scan_fastq_lengths(fichiers[i], i % 2 == 1);
      mesures[i].erreur.reset();
    } catch (const std::exception& e) {
      mesures[i].erreur = e.what();
    }
    mesures[i].temps = Horloge::now() - t0;
  }
  for (std::size_t i = 0; i < fichiers.size(); ++i) {
    const bool rc = i % 2 == 1;
    if (!presents[i]) {
      dire(fmt::format("WARNING: {} not found\n", fichiers[i]));
      continue;
    }
    dire(fmt::format("Reading {} (rc={})...\n", fichiers[i], rc));
    if (mesures[i].erreur) {
      // A damaged read file stops the run: assembling the other files would report an assembly
      // of part of the data as a complete one.
      dire(fmt::format("  ERROR: {}\n", *mesures[i].erreur));
      return std::nullopt;
    }
    const MesureFastq& m = mesures[i].m;
    comptes_bruts.push_back(m.lectures);
    total += m.lectures;
    nucleotides += m.nucleotides;
    plus_longue = std::max(plus_longue, m.plus_longue);
    dire(fmt::format("  {} reads loaded (in {})\n", m.lectures, duree(mesures[i].temps)));
  }
  if (total == 0) {
    dire("ERROR: no reads loaded\n");
    return std::nullopt;
  }
  dire(fmt::format("Total reads: {}\n", total));
  core_types::sonde_memoire::jalon("balayage des lectures brutes termine");
  dire(fmt::format("Max read length {}\n", plus_longue));
  core_types::sonde_memoire::jalon("avant chargement des lectures utilisees");

  JeuDeLectures r;
  r.plus_longue = plus_longue;
  std::optional<Lectures> jeu;
  std::vector<std::uint64_t> comptes_corriges;
  bool corriges_charges = false;
  if (!corriges.empty()) {
    std::uint64_t annonce_l = 0, annonce_nt = 0;
    if (!suite_valide_active()) {
      for (const auto& c : corriges) {
        std::error_code ec;
        if (!fs::exists(c, ec)) continue;
        try {
          const MesureFastq m = scan_fastq_lengths(c, false);
          annonce_l += m.lectures;
          annonce_nt += m.nucleotides;
        } catch (const std::exception& e) {
          dire(fmt::format("  ERROR: {}\n", e.what()));
          return std::nullopt;
        }
      }
    }
    const bool deja_lus = premier.has_value();
    Lectures c = deja_lus ? std::move(*premier) : creer_jeu(sortie, "corrected", annonce_l, annonce_nt);
    premier.reset();
    if (c.est_sur_disque()) {
      if (!deja_lus) {
        for (const auto& f : corriges) {
          std::error_code ec;
          if (fs::exists(f, ec)) a_charger.push_back({f, false});
        }
      }
      const auto annoncer = [&](std::size_t j, std::uint64_t n, Horloge::duration t) {
        dire(fmt::format("Corrected {} (rc=false): {} reads (in {})\n", a_charger[j].chemin.string(), n, duree(t)));
        comptes_corriges.push_back(n);
        corriges_charges = true;
      };
      const bool ok = deja_lus ? prendre_dans_l_ordre(resultats, charges, c, annoncer)
                               : charger_cote_a_cote(a_charger, c, annoncer);
      if (!ok) return std::nullopt;
    } else {
      for (const auto& f : corriges) {
        std::error_code ec;
        if (!fs::exists(f, ec)) continue;
        const auto t0 = Horloge::now();
        const auto n = charger_un(f, false, c);
        if (!n) return std::nullopt;
        dire(fmt::format("Corrected {} (rc=false): {} reads (in {})\n", f, *n, duree(Horloge::now() - t0)));
        comptes_corriges.push_back(*n);
        corriges_charges = true;
      }
    }
    if (!c.is_empty()) jeu = std::move(c);
  }
  const bool corriges_retenus = jeu.has_value();
  if (!jeu) {
    const bool deja_lus = premier.has_value();
    Lectures b = deja_lus ? std::move(*premier) : creer_jeu(sortie, "raw", total, nucleotides);
    premier.reset();
    if (b.est_sur_disque()) {
      const auto rien = [](std::size_t, std::uint64_t, Horloge::duration) {};
      if (deja_lus) {
        if (!prendre_dans_l_ordre(resultats, charges, b, rien)) return std::nullopt;
      } else {
        std::vector<FichierACharger> presents_bruts;
        for (std::size_t i = 0; i < fichiers.size(); ++i) {
          std::error_code ec;
          if (fs::exists(fichiers[i], ec)) presents_bruts.push_back({fichiers[i], i % 2 == 1});
        }
        if (!charger_cote_a_cote(presents_bruts, b, rien)) return std::nullopt;
      }
    } else {
      for (std::size_t i = 0; i < fichiers.size(); ++i) {
        std::error_code ec;
        if (!fs::exists(fichiers[i], ec)) continue;
        if (!charger_un(fichiers[i], i % 2 == 1, b)) return std::nullopt;
      }
    }
    jeu = std::move(b);
  }
  jeu->sceller_paires();
  core_types::sonde_memoire::jalon("lectures converties : fichiers .seq/.off relus en flux");

  r.brut_seulement = !corriges_charges;
  r.longueur_moyenne =
      jeu->len() == 0 ? 0.0 : static_cast<double>(jeu->nucleotides()) / static_cast<double>(jeu->len());
  dire(fmt::format("Average read length {}\n", decimal_court(r.longueur_moyenne)));

  // The pairing check reads the counts of the files that made the read set.
  r.comptes_par_fichier = corriges_charges ? comptes_corriges : comptes_bruts;
  const auto& comptes = r.comptes_par_fichier;
  if (comptes.size() >= 2) {
    const std::uint64_t c0 = comptes[0], c1 = comptes[1];
    r.paires = c0 == c1 ? c0 : 0;
    r.lectures_appariees = c0 == c1 && c0 != 0 ? c0 + c1 : 0;
    if (comptes.size() > 2)
      dire(
          fmt::format("  {} fichier(s) au-dela de la paire, {} lecture(s) non appariee(s) — exclues de "
                      "l'appariement\n",
                      comptes.size() - 2, std::accumulate(comptes.begin() + 2, comptes.end(), std::uint64_t{0})));
    // Mates pair by position: mate files of different lengths have lost reads (a half-copied or
    // damaged file), so a paired-end run stops rather than assemble them as unpaired reads.
    if (paired_end && c0 != c1) {
      const auto& noms = corriges_charges ? corriges : fichiers;
      dire(fmt::format("ERROR: the two mate files do not hold the same number of reads ([{}, {}]): {} {}\n", c0, c1,
                       noms[0], noms.size() > 1 ? noms[1] : std::string()));
      return std::nullopt;
    }
    if (paired_end && r.paires == 0)
      dire(
          fmt::format("  ATTENTION : les deux premiers fichiers n'ont pas le meme nombre de lectures ([{}, {}]) — "
                      "pas d'appariement, le Gap Closer sera saute\n",
                      c0, c1));
  }
  dire(fmt::format("Paires de reads pour le gap closer : {}\n", r.paires));
  core_types::sonde_memoire::jalon_avec([&] {
    if (jeu->est_sur_disque())
      return fmt::format(
          "lectures sur disque : {} sequences, {} nt ; métadonnées résidentes : {} octets, lecteurs à tampon borné",
          jeu->len(), jeu->nucleotides(), jeu->octets());
    return fmt::format("lectures en memoire : {} sequences, {} nt ; empaquete 2 bits : {:.2f} Go", jeu->len(),
                       jeu->nucleotides(), static_cast<double>(jeu->octets()) / 1073741824.0);
  });
  dire(fmt::format("Index source: {}\n", corriges_retenus ? "reads corrigés (--corrected)" : "reads bruts"));
  r.lectures = std::move(*jeu);
  return r;
}

}  // namespace orvan::graphasm::bin
