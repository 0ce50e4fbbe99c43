// The command line of mutscan and the program entry.
#include "orvan/base/cli.hpp"

#include <iostream>
#include <sstream>
#include <string_view>
#include <tuple>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/mutscan/run.hpp"

namespace orvan::mutscan {

namespace {

// The thresholds in the standard decimal notation: a sign, digits with a fraction or a fraction
// alone, an exponent; or inf, infinity and nan in any case. The parser's own conversion also takes
// blanks before the number, hexadecimal forms and an empty word (read as 0).
bool is_decimal_number(std::string_view s) {
  // Only one sign is dropped, so "+-1" fails below: its second sign is neither a digit nor a
  // point.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  std::string lower;
  for (char c : s) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "inf" || lower == "infinity" || lower == "nan") return true;
  // Moves i past a run of ASCII digits and returns how many there were; 0 means that none stood at
  // i.
  auto digits = [&](std::size_t& i) {
    std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - from;
  };
  std::size_t i = 0;
  std::size_t whole = digits(i), fraction = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    fraction = digits(i);
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while ".", a lone sign
  // and the empty word stop here.
  if (whole + fraction == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // An exponent mark must be followed by digits: "1e-5" passes, "1e" and "1e+" do not.
    if (digits(i) == 0) return false;
  }
  // The whole word must be used up. "0x1" stops at the x with i = 1 of 3 and is refused, as is a
  // number followed by a blank.
  return i == s.size();
}

// An empty string means accepted, any other text is the refusal shown to the user. Only the
// notation is judged here: "nan", "inf" and "95" pass and are left to the range check in
// main_entry.
const base::cli::Validator kDecimal(
    [](std::string& v) { return is_decimal_number(v) ? std::string() : "not a decimal number: " + v; }, "", "FLOAT");

}  // namespace

// Returns 0 after a finished run or when the parser ends with code 0, 2 when the command line is
// refused, and 1 when the checks after parsing or the run itself throw.
int main_entry(int argc, char** argv) {
  Args args;
  base::cli::App app("Détecte les mutations ponctuelles chromosomiques de résistance aux antibiotiques", "mutscan");
  app.set_version_flag("--version", "mutscan 0.1.0");
  std::vector<std::string> genes;
  // Parsed into a plain string and copied to the optional args.method_path only if --m_p was
  // given, so that an absent option stays distinct from an empty one.
  std::string method_path;
  app.add_option("-i", args.inputfiles, "Fichier d'entrée : un FASTA de contigs pour lsearchn")
      ->option_text("INPUTFILES")
      ->required()
      ->expected(1, -1);
  app.add_option("-o", args.out_path, "Répertoire de sortie")->option_text("OUT_PATH")->required();
  app.add_option("-s", args.species, "Espèce — le **nom du répertoire** dans la base, `escherichia_coli`")
      ->option_text("SPECIES")
      ->required();
  app.add_option("-m", args.method, "Méthode : `lsearchn` ou `refhits`")->option_text("METHOD")->required();
  base::cli::Option* m_p = app.add_option(
      "--m_p", method_path,
      "Chemin de lsearchn ou de refhits ; facultatif avec `--lsearch-lib`, qui n'a aucun binaire à lancer");
  m_p->option_text("METHOD_PATH");
  app.add_option("-p", args.db_path, "Chemin de la base MutScan")->option_text("DB_PATH")->required();
  app.add_option("-t", args.threshold, "Seuil d'identité minimale, 0.9 par défaut")
      ->option_text("THRESHOLD")
      ->check(kDecimal);
  app.add_option("-l", args.min_cov, "Seuil de couverture minimale, 0.6 par défaut")
      ->option_text("MIN_COV")
      ->check(kDecimal);
  app.add_flag("-u", args.unknown_mutations, "Rapporte aussi les mutations inconnues de la base");
  base::cli::Option* g = app.add_option("-g", genes, "Restreint la recherche à ces gènes");
  g->option_text("SPECIFIC_GENE")->expected(1, -1);
  app.add_flag("--ii", args.ignore_indels, "Tient tous les indels pour des erreurs de séquençage");
  app.add_flag("--ic", args.ignore_stop_codons, "Tient les codons stop prématurés pour des erreurs de séquençage");
  base::cli::Option* lib = app.add_flag("--lsearch-lib", args.lsearch_lib,
                                        "Lance LSEARCH par la bibliothèque `lsearch_cli` au lieu du binaire");
  // A refusal of the command line shows the usage line with the parser's message.
  app.failure_message([&app](const std::string& what) {
    // Keeps the first line of the help that starts with "Usage:"; if there is none, usage stays
    // empty and the message is still complete.
    std::string usage;
    std::istringstream help(app.help());
    for (std::string line; std::getline(help, line);) {
      if (line.starts_with("Usage:")) {
        usage = line + "\n";
        break;
      }
    }
    return what + "\n" + usage + "Run with --help for more information.\n";
  });
  try {
    app.parse_unknown_first(argc, argv);
    // --m_p cannot be declared required because --lsearch-lib replaces it, so the pair is checked
    // by hand once both counts are known. `-m refhits --lsearch-lib` without a path gets through
    // here and is refused further down.
    if (m_p->count() == 0 && lib->count() == 0) throw base::cli::required_error("--m_p");
    // Holds pointers to the parsed words, not copies; genes must not grow or shrink until the loop
    // below is done.
    std::vector<const std::string*> texts{&args.species, &args.method};
    if (m_p->count()) texts.push_back(&method_path);
    for (const auto& gene : genes) texts.push_back(&gene);
    for (const std::string* t : texts) {
      if (!base::utf8::is_valid(*t)) throw base::cli::validation_error("texte", "Unicode invalide : " + *t);
    }
  } catch (const base::cli::ParseError& e) {
    int code = app.exit(e);
    // Every nonzero parser code becomes 2, which keeps a refused command line apart from a failed
    // run (1).
    return code == 0 ? 0 : 2;
  }
  if (m_p->count()) args.method_path = method_path;
  // Without -g the optional stays empty, and run_lsearch_method then keeps all genes instead of
  // filtering them.
  if (g->count()) args.specific_gene = genes;
  try {
    // run_refhits_method dereferences method_path without a test of its own, so this check has to
    // come before run_mutscan.
    if (args.method == "refhits" && !args.method_path) {
      throw base::Error("-m refhits exige --m_p <chemin de refhits>");
    }
    // Both thresholds are fractions: above 1 (a percentage such as 95) nothing can ever pass, and the run
    // would end as a success with "no hit" everywhere.
    for (const auto& [option, value, what] :
         {std::tuple<const char*, double, const char*>{"-t", args.threshold, "seuil d'identité"},
          {"-l", args.min_cov, "seuil de couverture"}}) {
      // Written as a negated range so that nan is refused too: each comparison with nan is false.
      // `value < 0 || value > 1` would let it through. The bounds 0 and 1 themselves are accepted.
      if (!(value >= 0 && value <= 1)) {
        std::ostringstream text;
        text << option << " " << value << " : le " << what << " est une fraction de 0 à 1";
        throw base::Error(text.str());
      }
    }
    run_mutscan(args);
  } catch (const base::Error& e) {
    std::cerr << e.chain() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace orvan::mutscan
