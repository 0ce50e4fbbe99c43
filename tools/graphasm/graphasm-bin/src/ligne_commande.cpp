/*
 * Turns the argument list into either a RunSettings or a FinImmediate, which carries an exit code
 * and the texts for standard output and standard error; nothing is printed and no file is touched
 * here. verifier_debut deals with help, version, a bad first argument and unknown options. The
 * caller runs it before making the output folder, and lire_options runs it again so that its loop
 * can count on a non-empty list of known options. The K values asked for stay as typed until
 * selectionner_k, called once the reads are loaded, filters and sorts them against the longest
 * read.
 */
#include "orvan/graphasm/bin/ligne_commande.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace orvan::graphasm::bin {

namespace {

// Help and version are absent because verifier_debut answers them before it looks here. A name
// added here needs its own branch in lire_options, whose last branch steps over whatever is left
// as if it were --isolate.
constexpr std::string_view OPTIONS_CONNUES[] = {"-k",        "-s",        "-t",          "-m",          "--memory",
                                                "--threads", "--isolate", "--corrected", "--cov-cutoff"};

bool commence_par_tiret(const std::string& a) { return !a.empty() && a[0] == '-'; }

// An optional "+" then decimal digits that fit in 64 bits.
std::optional<std::uint64_t> entier(std::string_view s) {
  // One sign only: "+8" gives 8, while "++8" fails the digit test below.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Reached with digits alone, so this refuses overflow: 18446744073709551616 is one past the
  // largest 64-bit value.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Every refusal ends with code 2 and leaves standard output empty.
FinImmediate erreur(std::string message, bool avec_aide = false) {
  if (avec_aide) message += texte_aide() + "\n";
  return FinImmediate{2, {}, std::move(message)};
}

// A decimal number read to the nearest double: one too large for a double is infinite and one too
// small is 0 (or the nearest subnormal), as rounding gives them; from_chars alone refuses both.
std::optional<double> flottant(const std::string& s) {
  if (s.empty()) return std::nullopt;
  double v = 0;
  const char* debut = s.data();
  // from_chars takes no leading plus sign, so it is stepped over.
  if (*debut == '+') ++debut;
  const auto [p, ec] = std::from_chars(debut, s.data() + s.size(), v);
  // Tested before the range error, so that strtod is reached only when the whole text is a number:
  // "1e999x" stops here, "1e999" goes on.
  if (p != s.data() + s.size()) return std::nullopt;
  // The text is a whole decimal number here; strtod gives its rounded value past the range.
  if (ec == std::errc::result_out_of_range) return std::strtod(debut, nullptr);
  // A lone "+" leaves an empty range whose end matches the test above; it is refused here.
  if (ec != std::errc()) return std::nullopt;
  return v;
}

}  // namespace

// The text has no final newline; the callers add it.
std::string texte_aide() {
  return "graphasm-bin : assemblage complet de lectures courtes, K par K (graphe de de Bruijn)\n"
         "\n"
         "USAGE\n"
         "    graphasm-bin <repertoire_de_sortie> <lectures_1.fq[.gz]> <lectures_2.fq[.gz]>\n"
         "    graphasm-bin <sortie> -s <lectures.fq[.gz]>\n"
         "    graphasm-bin <sortie> <l1> <l2> --corrected <c1> <c2>\n"
         "\n"
         "ARGUMENTS\n"
         "    <repertoire_de_sortie>   cree s'il n'existe pas\n"
         "    <lectures_1> <lectures_2>  lectures appariees, en clair ou compressees (.gz)\n"
         "\n"
         "OPTIONS\n"
         "    -s <fichier>             lectures simples : une seule famille de lectures, sans brin droit\n"
         "    -m, --memory <Gio>      limite globale et dimensionnement des tampons\n"
         "    --corrected <c1> [c2]    lectures deja corrigees : les brutes servent la solidite des k-mers,\n"
         "                             les corrigees le comptage de couverture\n"
         "    --isolate                simplification prudente (bulles 0.5, nettoyage initial reduit aux\n"
         "                             aretes auto-conjuguees)\n"
         "    --cov-cutoff <v>         \"auto\", \"off\" (defaut) ou un flottant strictement positif\n"
         "    -k <K1,K2,...>           liste de K impairs entre 1 et 127 ; le plus grand est l'iteration finale\n"
         "    -t, --threads <n>        nombre de flux (defaut 16) ; sorties identiques quel que soit n, n ne fixe\n"
         "                             que la taille des flux d'alignement et donc les lignes de progression\n"
         "    -h, --help               affiche cette aide\n"
         "    -V, --version            affiche la version\n"
         "\n"
         "SORTIES\n"
         "    contigs.fasta                contigs finaux du dernier K\n"
         "    scaffolds.fasta              scaffolds du dernier K avant decoupe\n"
         "    before_rr.fasta              etat avant la resolution des repetitions\n"
         "    misc/broken_scaffolds.fasta  scaffolds.fasta coupes aux suites de N (si au moins une atteint le seuil)\n"
         "    K<k>/                        dossier du dernier K\n"
         "\n"
         "PERIMETRE\n"
         "    L'assemblage va jusqu'au bout du dernier K.\n"
         "    before_rr.fasta est l'etat avant la resolution des repetitions.\n"
         "    contigs.fasta et scaffolds.fasta sont les sorties finales du plus grand K.\n"
         "    Les lectures sont des FASTQ, en clair ou compressees.\n"
         "\n"
         "VARIABLES D'ENVIRONNEMENT\n"
         "    GRAPHASM_NUM_THREADS=n   taille du groupe de fils de calcul (sorties identiques quel que soit n)\n"
         "    GASM_VERBOSE=1           traces de diagnostic detaillees\n"
         "    GASM_RSS=1               jalons de memoire et de l'allocateur\n"
         "    GASM_MALLOC_TRIM=1       restitution experimentale des pages libres (Linux/glibc)\n"
         "    GASM_EDGE_INDEX=deux_brins  index des (k+1)-mers des aretes sur les deux brins (avant R-mem 17)\n"
         "    GASM_BULGE_ADDITIVE=0    debraye le terme additif de la borne des bulles\n"
         "    GASM_CYCLE_FULL=0        limite le cycle de simplification\n"
         "    GASM_BULGE_PROJECTION=0  desactive la projection des bulles\n"
         "    GASM_KCM_EM=0            desactive l'ajustement EM du modele de couverture";
}

std::string ligne_version() { return "graphasm-bin 0.1.0 (assembleur 4.0.0)"; }

// Help wins over version, and both win over errors, wherever they stand in the list, even where an
// option expects its value.
std::optional<FinImmediate> verifier_debut(const std::vector<std::string>& args) {
  if (args.empty()) return erreur("", true);
  for (const auto& a : args)
    if (a == "-h" || a == "--help") return FinImmediate{0, texte_aide() + "\n", {}};
  for (const auto& a : args)
    if (a == "-V" || a == "--version") return FinImmediate{0, ligne_version() + "\n", {}};
  if (commence_par_tiret(args[0]))
    return erreur(fmt::format("Erreur : « {} » n'est pas un repertoire de sortie valide.\n"
                              "         Le premier argument est le repertoire de sortie, pas une option.\n\n",
                              args[0]),
                  true);
  // Values are not told apart from options here: "-t -4" is reported as the unknown option "-4".
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!commence_par_tiret(args[i])) continue;
    if (std::find(std::begin(OPTIONS_CONNUES), std::end(OPTIONS_CONNUES), args[i]) == std::end(OPTIONS_CONNUES))
      return erreur(fmt::format("Erreur : option inconnue « {} ».\n\n", args[i]), true);
  }
  return std::nullopt;
}

std::variant<RunSettings, FinImmediate> lire_options(const std::vector<std::string>& args) {
  if (auto fin = verifier_debut(args)) return *fin;
  RunSettings r;
  r.sortie = args[0];
  // The same scan as the caller makes to announce the mode, so the message and the setting agree.
  for (std::size_t i = 1; i < args.size(); ++i) r.isolate |= args[i] == "--isolate";
  std::size_t i = 1;
  // Null when the option is the last argument. The pointer is into args, and a value starting with
  // a dash is not refused here.
  auto suivant = [&]() -> const std::string* { return i + 1 < args.size() ? &args[i + 1] : nullptr; };
  while (i < args.size()) {
    const std::string& a = args[i];
    if (!commence_par_tiret(a)) {
      r.lectures.push_back(a);
      ++i;
    } else if (a == "-s") {
      const std::string* v = suivant();
      if (v == nullptr) return erreur("Erreur : -s attend un fichier de lectures.\n");
      // Same list as the positional reads: the caller tells single from paired by its length
      // alone.
      r.lectures.push_back(*v);
      i += 2;
    } else if (a == "-k") {
      const std::string* v = suivant();
      if (v == nullptr || commence_par_tiret(*v)) return erreur("Erreur : -k attend une liste de K (ex. -k 21,33).\n");
      ++i;
      // Takes arguments up to the next dash, so "-k 21, 33" works, but a read file placed right
      // after the list is refused as a bad K.
      while (i < args.size() && !commence_par_tiret(args[i])) {
        std::string_view liste = args[i];
        // Only one trailing comma is forgiven: "21,," still leaves an empty piece, which entier
        // refuses.
        if (!liste.empty() && liste.back() == ',') liste.remove_suffix(1);
        std::size_t debut = 0;
        while (true) {
          // With no comma left, npos is cut down to the length, which marks the last piece:
          // "21,33" gives 0 to 2, then 3 to 5.
          const std::size_t fin = std::min(liste.find(',', debut), liste.size());
          const std::string_view morceau = liste.substr(debut, fin - debut);
          const auto v = entier(morceau);
          // Zero is refused as even.
          if (!v || *v % 2 == 0 || *v > 127)
            return erreur(fmt::format("Erreur : valeur de -k invalide « {} » (K impair entre 1 et 127).\n", morceau));
          r.k.push_back(*v);
          if (fin == liste.size()) break;
          debut = fin + 1;
        }
        ++i;
      }
    } else if (a == "-m" || a == "--memory") {
      const std::string* v = suivant();
      const auto n = v == nullptr ? std::nullopt : entier(*v);
      // Without this option memoire_gib stays empty and the caller uses its default.
      if (!n || *n == 0) return erreur("Erreur : --memory attend un entier positif de Gio\n");
      r.memoire_gib = *n;
      i += 2;
    } else if (a == "-t" || a == "--threads") {
      const std::string* v = suivant();
      if (v == nullptr) return erreur("Erreur : -t attend un nombre de fils (ex. -t 8).\n");
      const auto n = entier(*v);
      if (!n || *n == 0)
        return erreur(fmt::format("Erreur : nombre de fils invalide « {} » (entier strictement positif).\n", *v));
      r.flux = *n;
      i += 2;
    } else if (a == "--corrected") {
      // Takes files up to the next dash, so positional reads must come before it; their number is
      // not checked here.
      ++i;
      while (i < args.size() && !commence_par_tiret(args[i])) r.corriges.push_back(args[i++]);
    } else if (a == "--cov-cutoff") {
      const std::string* v = suivant();
      if (v == nullptr)
        return erreur("Erreur : --cov-cutoff attend une valeur (nombre flottant positif, ou « auto », ou « off »).\n");
      if (*v == "off") {
        r.cov_cutoff = {CovCutoff::Kind::Off, 0.0};
      } else if (*v == "auto") {
        // The 0.0 matters: trusted_bound takes the coverage model's bound, when there is one, on
        // seeing a zero value.
        r.cov_cutoff = {CovCutoff::Kind::Auto, 0.0};
      } else {
        const auto x = flottant(*v);
        // Written as a negation so that NaN is refused too; "1e-999" rounds to 0 and is refused as
        // well.
        if (!x || !(*x > 0))
          return erreur(fmt::format(
              "Erreur : valeur de --cov-cutoff invalide « {} » (nombre flottant positif, ou « auto », ou « off »).\n",
              *v));
        r.cov_cutoff = {CovCutoff::Kind::Value, *x};
      }
      i += 2;
    } else {  // --isolate
      ++i;
    }
  }
  return r;
}

// L is the longest read's length, and a K is kept only when below it. With L = 50, no request
// gives {21, 33}, and a request of {55, 33, 21} gives the same. The result is empty when no K
// fits, and repeated values stay.
std::vector<std::uint64_t> selectionner_k(std::vector<std::uint64_t> demandes, std::uint64_t L) {
  if (demandes.empty()) {
    // The two fixed lists need no filter, as 127 < 250 and 77 < 150.
    if (L >= 250) return {21, 33, 55, 77, 99, 127};
    if (L >= 150) return {21, 33, 55, 77};
    std::vector<std::uint64_t> r;
    for (std::uint64_t k : {21, 33, 55})
      if (k < L) r.push_back(k);
    return r;
  }
  if (*std::max_element(demandes.begin(), demandes.end()) >= L) std::erase_if(demandes, [L](auto k) { return k >= L; });
  // The caller runs the list in order, feeds each K's sequences to the next and treats the last as
  // final, so the largest must come last.
  std::sort(demandes.begin(), demandes.end());
  return demandes;
}

std::string liste_k(const std::vector<std::uint64_t>& ks) { return fmt::format("[{}]", fmt::join(ks, ", ")); }

}  // namespace orvan::graphasm::bin
