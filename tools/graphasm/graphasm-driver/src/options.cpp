/*
 * Turns the words of the command line into an Options value, a request for help or version, or an
 * error text. One table gives each option its names, its effect and the number of values it takes.
 * analyser first has classer sort every word into option, unknown or positional, then walks the
 * words again, taking values and applying effects. option_de_reprise and sortie_mini_analyseur
 * scan the words on their own, without the table, and each looks for very few options.
 */
#include "orvan/graphasm/driver/options.hpp"

#include <string_view>

#include "orvan/graphasm/driver/python.hpp"

namespace orvan::graphasm::driver {

namespace {

// What analyser does once an option's values are read. NonPortee options are still parsed with
// their values, but leave only their name in non_portees.
enum class Effet : std::uint8_t {
  Sortie,
  FichierLectures,
  Threads,
  Memoire,
  Kmers,
  CovCutoff,
  Isolate,
  OnlyAssembler,
  Aide,
  Version,
  Careful,
  MismatchCorrection,
  OnlyErrorCorrection,
  NonPortee
};

// Une and UneListe both take one value per occurrence and differ only in the error text;
// AuMoinsUne takes every positional word that follows.
enum class Arite : std::uint8_t { Aucune, Une, UneListe, Deux, AuMoinsUne };

struct Def {
  std::vector<std::string> noms;
  Effet effet;
  // Its meaning depends on effet: the TypeLectures of a reads option, or 1 and 0 for the plain and
  // ":false" forms of a switch. Elsewhere it is 0 and not read.
  std::uint8_t parametre;
  Arite arite;
};

// Built at the first call and constant afterwards, so the row numbers kept in Interpretation stay
// valid. The order of the rows is also the order of the names in an "ambiguous option" message.
const std::vector<Def>& table() {
  static const std::vector<Def> t = [] {
    std::vector<Def> d;
    auto np = [&](std::string nom, Arite a) { d.push_back({{std::move(nom)}, Effet::NonPortee, 0, a}); };
    d.push_back({{"-o"}, Effet::Sortie, 0, Arite::Une});
    d.push_back({{"--isolate"}, Effet::Isolate, 0, Arite::Aucune});
    for (const char* n : {"--sc", "--meta", "--bio", "--sewage", "--corona", "--rna", "--plasmid", "--metaviral",
                          "--metaplasmid", "--rnaviral", "--iontorrent", "--test"})
      np(n, Arite::Aucune);
    d.push_back({{"-h", "--help"}, Effet::Aide, 0, Arite::Aucune});
    d.push_back({{"-v", "--version"}, Effet::Version, 0, Arite::Aucune});
    np("--12", Arite::UneListe);
    d.push_back({{"-1"}, Effet::FichierLectures, static_cast<std::uint8_t>(TypeLectures::Gauche), Arite::UneListe});
    d.push_back({{"-2"}, Effet::FichierLectures, static_cast<std::uint8_t>(TypeLectures::Droite), Arite::UneListe});
    d.push_back({{"-s"}, Effet::FichierLectures, static_cast<std::uint8_t>(TypeLectures::Seule), Arite::UneListe});
    np("--merged", Arite::UneListe);
    // Each number adds 12 options with a value, 9 orientation switches and 2 more, so 23 rows, or
    // 207 for the nine numbers. They are real rows because prefix matching must see them: a
    // shortened name that fits several of them is ambiguous.
    for (int n = 1; n <= 9; ++n) {
      const std::string c = std::to_string(n);
      for (const char* suffixe : {"-12", "-1", "-2", "-s"})
        for (const char* genre : {"pe", "mp", "hqmp"}) np(std::string("--") + genre + c + suffixe, Arite::UneListe);
      for (const char* suffixe : {"-fr", "-rf", "-ff"})
        for (const char* genre : {"pe", "mp", "hqmp"}) np(std::string("--") + genre + c + suffixe, Arite::Aucune);
      np("--s" + c, Arite::UneListe);
      np("--pe" + c + "-m", Arite::UneListe);
    }
    for (const char* n : {"--pe-12", "--pe-1", "--pe-2", "--pe-s", "--pe-m", "--pe-or", "--s", "--mp-12", "--mp-1",
                          "--mp-2", "--mp-s", "--mp-or", "--hqmp-12", "--hqmp-1", "--hqmp-2", "--hqmp-s", "--hqmp-or"})
      np(n, Arite::Deux);
    for (const char* n : {"--sanger", "--pacbio", "--nanopore", "--trusted-contigs", "--untrusted-contigs", "--fl-rna"})
      np(n, Arite::UneListe);
    np("--ss", Arite::Une);
    np("--ss-fr", Arite::Aucune);
    np("--ss-rf", Arite::Aucune);
    np("--assembly-graph", Arite::UneListe);
    d.push_back({{"--only-error-correction"}, Effet::OnlyErrorCorrection, 0, Arite::Aucune});
    d.push_back({{"--only-assembler"}, Effet::OnlyAssembler, 0, Arite::Aucune});
    d.push_back({{"--careful"}, Effet::Careful, 1, Arite::Aucune});
    d.push_back({{"--careful:false"}, Effet::Careful, 0, Arite::Aucune});
    np("--checkpoints", Arite::Une);
    np("--continue", Arite::Aucune);
    np("--restart-from", Arite::Une);
    for (const char* n : {"--disable-gzip-output", "--disable-gzip-output:false", "--disable-rr", "--disable-rr:false"})
      np(n, Arite::Aucune);
    np("--dataset", Arite::Une);
    d.push_back({{"-t", "--threads"}, Effet::Threads, 0, Arite::Une});
    d.push_back({{"-m", "--memory"}, Effet::Memoire, 0, Arite::Une});
    np("--tmp-dir", Arite::Une);
    d.push_back({{"-k"}, Effet::Kmers, 0, Arite::AuMoinsUne});
    d.push_back({{"--cov-cutoff"}, Effet::CovCutoff, 0, Arite::Une});
    np("--phred-offset", Arite::Une);
    np("--custom-hmms", Arite::Une);
    for (const char* n : {"--gfa11", "--gfa11:false", "--debug", "--debug:false", "--trace-time"}) np(n, Arite::Aucune);
    np("--stop-after", Arite::Une);
    d.push_back({{"--mismatch-correction"}, Effet::MismatchCorrection, 1, Arite::Aucune});
    d.push_back({{"--mismatch-correction:false"}, Effet::MismatchCorrection, 0, Arite::Aucune});
    for (const char* n : {"--reference", "--series-analysis", "--configs-dir", "--read-buffer-size"}) np(n, Arite::Une);
    np("--large-genome", Arite::Aucune);
    np("--save-gp", Arite::Aucune);
    np("--hidden-cov-cutoff", Arite::Une);
    np("--read-cov-threshold", Arite::Une);
    for (const char* n : {"--only-generate-config", "--no-clear-after", "--help-hidden"}) np(n, Arite::Aucune);
    return d;
  }();
  return t;
}

// One way to read a word: the row in table(), the full name matched, and the value attached to the
// word. No value and an empty value differ: "--isolate" has none, "--isolate=" has an empty one.
struct Interpretation {
  std::size_t ligne;
  std::string nom;
  std::optional<std::string> valeur;
};

// The default is Positionnel, which classer returns for plain words and analyser gives to all
// words after "--".
struct Classe {
  enum class Genre : std::uint8_t { Candidats, Inconnue, Positionnel } genre = Genre::Positionnel;
  std::vector<Interpretation> candidats;
};

bool commence_par(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::optional<Interpretation> exact(std::string_view nom) {
  const auto& t = table();
  for (std::size_t i = 0; i < t.size(); ++i)
    for (const auto& n : t[i].noms)
      if (n == nom) return Interpretation{i, n, std::nullopt};
  return std::nullopt;
}

// Tries the readings from strictest to loosest: the whole word as a name, the part before "=" as a
// name, then shortened names and values glued to a short option. Only the last step can give
// several candidates; analyser refuses those.
Classe classer(const std::string& mot) {
  Classe c;
  if (mot.empty() || mot[0] != '-' || mot == "-") return c;
  // An exact name must win before prefixes are tried: "--s" is an option itself and also the start
  // of "--sc" and "--s1".
  if (auto e = exact(mot)) {
    c.genre = Classe::Genre::Candidats;
    c.candidats.push_back(*e);
    return c;
  }
  const std::size_t egal = mot.find('=');
  if (egal != std::string::npos) {
    if (auto e = exact(std::string_view(mot).substr(0, egal))) {
      e->valeur = mot.substr(egal + 1);
      c.genre = Classe::Genre::Candidats;
      c.candidats.push_back(*e);
      return c;
    }
  }
  // From here the name may be shortened: "--thr=8" has p = "--thr" and v = "8", and only --threads
  // starts that way.
  const std::string p = egal == std::string::npos ? mot : mot.substr(0, egal);
  std::optional<std::string> v;
  if (egal != std::string::npos) v = mot.substr(egal + 1);
  const auto& t = table();
  const bool court = mot.size() < 2 || mot[1] != '-';
  for (std::size_t i = 0; i < t.size(); ++i) {
    for (const auto& n : t[i].noms) {
      // A value glued to a one-letter option: "-t8" reads as -t with "8", and "-k21,33" as -k with
      // "21,33".
      if (court && n.size() == 2 && mot.compare(0, 2, n) == 0) {
        c.candidats.push_back({i, n, mot.substr(2)});
      } else if (commence_par(n, p)) {
        c.candidats.push_back({i, n, v});
      }
    }
  }
  if (!c.candidats.empty()) {
    c.genre = Classe::Genre::Candidats;
  } else {
    // A word that starts with a dash but holds a space and matches no option is taken as a value,
    // so such a path can follow an option.
    c.genre = mot.find(' ') != std::string::npos ? Classe::Genre::Positionnel : Classe::Genre::Inconnue;
  }
  return c;
}

// The values of one -k occurrence; an error text when one is refused.
std::optional<std::string> lire_kmers(const std::vector<std::string>& valeurs, Options& o) {
  bool auto_vu = false;
  std::vector<std::uint32_t> ks;
  // Counts the pieces of all the words together, so that "auto" is accepted only when it stands
  // alone: "auto 21" and even "auto,auto" are refused.
  std::size_t entrees = 0;
  for (const auto& valeur : valeurs) {
    if (valeur.empty()) return "argument -k: invalid kmers value: ''";
    std::string v = valeur;
    // One trailing comma is allowed: "21,33," is read as "21,33".
    if (v.back() == ',') v.pop_back();
    std::size_t i = 0;
    while (true) {
      std::size_t j = v.find(',', i);
      if (j == std::string::npos) j = v.size();
      const std::string piece = v.substr(i, j - i);
      ++entrees;
      if (piece == "auto") {
        auto_vu = true;
      } else {
        const auto n = python::int_(piece);
        if (!n) return "argument -k: invalid kmers value: " + python::repr_str(piece);
        // The range is checked before the conversion to 32 bits below, which therefore cannot lose
        // anything.
        if (*n < 1 || *n > 127)
          return "argument -k: wrong k value " + std::to_string(*n) + ": all k values should be between 1 and 127";
        if (*n % 2 == 0) return "argument -k: wrong k value " + std::to_string(*n) + ": all k values should be odd";
        ks.push_back(static_cast<std::uint32_t>(*n));
      }
      if (j >= v.size()) break;
      i = j + 1;
    }
  }
  if (entrees > 1 && auto_vu) return "argument -k: cann't set 'auto' and kmers' size at the same time";
  if (auto_vu) {
    o.kmers = KmersAuto{};
  } else {
    // Replaces what an earlier -k set. Words and commas mix freely: "21 33,55" gives {21, 33, 55},
    // in the order given and with duplicates kept.
    o.kmers = ks;
  }
  return std::nullopt;
}

}  // namespace

std::size_t taille_table_options() { return table().size(); }

// Returns the full name of the first word before "--" that fits exactly one of the two options,
// shortened or with a value: "--cont" gives --continue, "--rest=k55" gives --restart-from. Other
// options are not considered, so a prefix they share is no obstacle here.
std::optional<std::string> option_de_reprise(const std::vector<std::string>& args) {
  for (const auto& mot : args) {
    if (mot == "--") break;
    if (!commence_par(mot, "--") || mot.size() <= 2) continue;
    const std::string p = mot.substr(0, mot.find('='));
    std::vector<std::string> trouves;
    for (const char* nom : {"--continue", "--restart-from"})
      if (commence_par(nom, p)) trouves.emplace_back(nom);
    // Both names match when nothing but the two dashes stands before the "=", as in "--=x"; such a
    // word is passed over.
    if (trouves.size() == 1) return trouves.front();
  }
  return std::nullopt;
}

// Looks for -o alone and steps over every other word, so mistakes elsewhere on the command line do
// not keep it from finding the output folder. Without -o both the value and the error stay unset.
SortieMini sortie_mini_analyseur(const std::vector<std::string>& args) {
  SortieMini r;
  // Accepts "-5", "-0.25" and "-.5", but not "-5.", since a point needs a digit after it.
  auto nombre_negatif = [](std::string_view w) {
    if (w.size() < 2 || w[0] != '-') return false;
    std::string_view s = w.substr(1);
    const std::size_t point = s.find('.');
    auto chiffres = [](std::string_view t) {
      for (char c : t)
        if (c < '0' || c > '9') return false;
      return true;
    };
    if (point == std::string_view::npos) return !s.empty() && chiffres(s);
    return chiffres(s.substr(0, point)) && point + 1 < s.size() && chiffres(s.substr(point + 1));
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& mot = args[i];
    if (mot == "--") break;
    std::optional<std::string> valeur;
    if (mot == "-o") {
      if (i + 1 >= args.size()) return {std::nullopt, "argument -o: expected one argument"};
      const std::string& suivant = args[i + 1];
      // The next word is a value unless it looks like an option. A lone "-", an empty word, a
      // negative number or a word with a space passes; "--" does not.
      const bool accepte =
          suivant.size() < 2 || suivant[0] != '-' || nombre_negatif(suivant) || suivant.find(' ') != std::string::npos;
      if (!accepte) return {std::nullopt, "argument -o: expected one argument"};
      valeur = suivant;
      ++i;
    } else if (commence_par(mot, "-o=")) {
      // Tested before the bare "-o" prefix, which would read "-o=out" as the value "=out".
      valeur = mot.substr(3);
    } else if (commence_par(mot, "-o")) {
      valeur = mot.substr(2);
    } else {
      continue;
    }
    // Holds for all spellings together: "-o a -ob" is refused.
    if (r.valeur) return {std::nullopt, "argument -o: option was specified at least twice"};
    r.valeur = valeur;
  }
  return r;
}

// Works in two passes, because an option decides what it may take from the class of the words
// after it. mots and classes are filled in step and share one index. The first error met in the
// second pass ends the analysis.
Analyse analyser(const std::vector<std::string>& args) {
  const auto& t = table();
  std::vector<std::string> mots;
  std::vector<Classe> classes;
  bool fin_options = false;
  for (const auto& mot : args) {
    if (!fin_options && mot == "--") {
      // Only the first "--" is dropped; a later one is an ordinary word. As it leaves no entry in
      // mots, "-o -- -x" makes "-x" the value of -o.
      fin_options = true;
      continue;
    }
    mots.push_back(mot);
    classes.push_back(fin_options ? Classe{} : classer(mot));
  }
  auto erreur = [](std::string m) {
    Analyse a;
    a.genre = Analyse::Genre::Erreur;
    a.message = std::move(m);
    return a;
  };
  auto positionnel = [&](std::size_t i) {
    return i < classes.size() && classes[i].genre == Classe::Genre::Positionnel;
  };
  Options o;
  std::vector<std::string> restes;
  std::size_t i = 0;
  while (i < mots.size()) {
    const Classe& c = classes[i];
    if (c.genre != Classe::Genre::Candidats) {
      // Stray and unknown words are set aside and reported together at the end, so an error in an
      // option, or a request for help, comes before them.
      restes.push_back(mots[i]);
      ++i;
      continue;
    }
    if (c.candidats.size() > 1) {
      std::string noms;
      for (const auto& x : c.candidats) noms += (noms.empty() ? "" : ", ") + x.nom;
      return erreur("ambiguous option: " + mots[i] + " could match " + noms);
    }
    const Interpretation& it = c.candidats.front();
    const Def& def = t[it.ligne];
    std::string affiche;
    // Joins the names of the row for the messages, such as "-t/--threads".
    for (const auto& n : def.noms) affiche += (affiche.empty() ? "" : "/") + n;
    std::vector<std::string> valeurs;
    ++i;
    // An attached value settles the matter and no following word is taken; otherwise the arity
    // says how many positional words to consume.
    if (!it.valeur) {
      switch (def.arite) {
        case Arite::Aucune:
          break;
        case Arite::Une:
        case Arite::UneListe:
          if (!positionnel(i))
            return erreur("argument " + affiche +
                          (def.arite == Arite::Une ? ": expected one argument" : ": expected 1 argument"));
          valeurs.push_back(mots[i++]);
          break;
        case Arite::Deux:
          if (!positionnel(i) || !positionnel(i + 1)) return erreur("argument " + affiche + ": expected 2 arguments");
          valeurs.push_back(mots[i++]);
          valeurs.push_back(mots[i++]);
          break;
        case Arite::AuMoinsUne:
          while (positionnel(i)) valeurs.push_back(mots[i++]);
          if (valeurs.empty()) return erreur("argument " + affiche + ": expected at least one argument");
          break;
      }
    } else {
      if (def.arite == Arite::Aucune) {
        // "--isolate=" passes as if the sign were not there, while "--isolate=1" is refused.
        if (!it.valeur->empty())
          return erreur("argument " + affiche + ": ignored explicit argument " + python::repr_str(*it.valeur));
      } else if (def.arite == Arite::Deux) {
        return erreur("argument " + affiche + ": expected 2 arguments");
      } else {
        valeurs.push_back(*it.valeur);
      }
    }
    switch (def.effet) {
      case Effet::Sortie:
        if (o.sortie) return erreur("argument -o: option was specified at least twice");
        o.sortie = valeurs.at(0);
        break;
      case Effet::FichierLectures: {
        const auto genre = static_cast<TypeLectures>(def.parametre);
        // Files are grouped by type in the order the types first appear: "-1 a -2 b -1 c" gives
        // Gauche {a, c}, then Droite {b}.
        auto entree = o.lectures.begin();
        while (entree != o.lectures.end() && entree->first != genre) ++entree;
        if (entree == o.lectures.end()) {
          o.lectures.push_back({genre, {}});
          entree = std::prev(o.lectures.end());
        }
        entree->second.push_back(valeurs.at(0));
        break;
      }
      case Effet::Threads:
      case Effet::Memoire: {
        const auto n = python::int_(valeurs.at(0));
        if (!n) return erreur("argument " + affiche + ": invalid int value: " + python::repr_str(valeurs.at(0)));
        (def.effet == Effet::Threads ? o.threads : o.memoire) = *n;
        break;
      }
      case Effet::Kmers:
        if (auto e = lire_kmers(valeurs, o)) return erreur(*e);
        break;
      case Effet::CovCutoff: {
        const std::string& v = valeurs.at(0);
        if (v == "off") {
          o.cov_cutoff = CovCutoff{CovCutoff::Mode::Off, 0.0};
        } else if (v == "auto") {
          o.cov_cutoff = CovCutoff{CovCutoff::Mode::Auto, 0.0};
        } else {
          const auto x = python::float_(v);
          // Written as a negated test so that NaN, for which every comparison is false, is refused
          // along with zero and negative numbers.
          if (!x || !(*x > 0))
            return erreur("argument --cov-cutoff: wrong value " + v +
                          " (should be a positive float number, or 'auto', or 'off')");
          o.cov_cutoff = CovCutoff{CovCutoff::Mode::Valeur, *x};
        }
        break;
      }
      case Effet::Isolate:
        o.isolate = true;
        break;
      case Effet::OnlyAssembler:
        o.only_assembler = true;
        break;
      case Effet::Aide: {
        // Returns at once: words after it are not interpreted, and words already set aside in
        // restes are not reported.
        Analyse a;
        a.genre = Analyse::Genre::Aide;
        return a;
      }
      case Effet::Version: {
        Analyse a;
        a.genre = Analyse::Genre::Version;
        return a;
      }
      case Effet::Careful:
        // The last of "--careful" and "--careful:false" decides the value, while every occurrence
        // adds its name to non_portees.
        o.careful = def.parametre != 0;
        o.non_portees.push_back(it.nom);
        break;
      case Effet::MismatchCorrection:
        o.mismatch_correction = def.parametre != 0;
        o.non_portees.push_back(it.nom);
        break;
      case Effet::OnlyErrorCorrection:
        o.only_error_correction = true;
        o.non_portees.push_back(it.nom);
        break;
      case Effet::NonPortee:
        o.non_portees.push_back(it.nom);
        break;
    }
  }
  if (!restes.empty()) {
    std::string liste;
    for (const auto& r : restes) liste += (liste.empty() ? "" : ", ") + r;
    return erreur("Please specify option (e.g. -1, -2, -s, etc)) for the following paths: " + liste);
  }
  Analyse a;
  a.options = std::move(o);
  return a;
}

}  // namespace orvan::graphasm::driver
