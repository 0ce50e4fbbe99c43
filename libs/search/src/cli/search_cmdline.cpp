// The shared part of the search programs' command lines.
#include "cli/search_cmdline.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/cli/frontend.hpp"

namespace orvan::search::cli::cmdline {
namespace {

// True when `token` is "-name" or "-name=value" for a long option the table declares, so
// that values such as "-2" or "-" are never mistaken for options.
bool is_single_dash_word(std::string_view token, const base::cli::App& app) {
  // Two-character words such as "-h" stay as typed, and a word that already begins with "--" needs
  // no rewriting.
  if (token.size() < 3 || token[0] != '-' || token[1] == '-') return false;
  // The name ends before any '='. In "-evalue=5" the '=' sits at index 7, so six characters are
  // taken from index 1, giving "evalue".
  std::string name(
      token.substr(1, token.find('=') == std::string_view::npos ? std::string_view::npos : token.find('=') - 1));
  for (const base::cli::Option* opt : app.get_options()) {
    for (const std::string& lname : opt->get_lnames()) {
      if (lname == name) return true;
    }
  }
  return false;
}

// The lambda keeps the `allowed` pointer itself, so the text must outlive the validator; the
// callers here pass string literals. An empty returned string means the value is accepted.
base::cli::Validator real_check(const char* allowed, bool (*ok)(double)) {
  return base::cli::Validator(
      [allowed, ok](std::string& text) -> std::string {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // Three refusals in one test: nothing was read as a number, text is left after the number
        // ("10x"), or the number is outside the range `ok` accepts.
        if (end == text.c_str() || *end != '\0' || !ok(v))
          return fmt::format("'{}' refusé : {} attendu", text, allowed);
        return {};
      },
      "");
}

}  // namespace

const base::cli::Validator& percent_value() {
  // "nan" is refused here because both comparisons are false for it.
  static const base::cli::Validator v =
      real_check("un pourcentage de 0 à 100", [](double x) { return x >= 0 && x <= 100; });
  return v;
}

const base::cli::Validator& positive_value() {
  static const base::cli::Validator v =
      real_check("un nombre positif", [](double x) { return x > 0 && !std::isnan(x); });
  return v;
}

const base::cli::Validator& count_value() {
  static const base::cli::Validator v(
      [](std::string& text) -> std::string {
        // Only digits pass, so "-1", "+5" and " 5" are refused along with the empty string. The
        // size of the number is not looked at here.
        if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) return {};
        return fmt::format("'{}' refusé : un entier positif ou nul attendu", text);
      },
      "");
  return v;
}

void add_common(base::cli::App& app, CommonArgs& args, CommonHolder& holder) {
  // The whole record is reset first, so anything a caller stored in `args` before this call is
  // lost. The options below are bound to `args` and `holder`, which must both stay alive until the
  // parse is over.
  args = CommonArgs{};
  args.out = "-";
  args.outfmt = "0";
  args.evalue = 10.0;
  args.num_threads = 1;
  args.max_target_seqs = 500;
  add_version(app);
  app.add_option("--query", holder.query, "Fichier FASTA ou FASTQ des requêtes (requis)")->option_text("FILE");
  app.add_option("--db", holder.db, "Nom ou chemin de la base de données (requis)")->option_text("NAME");
  app.add_option("--out", args.out, "Fichier du rapport (\"-\" : sortie standard)")->option_text("FILE");
  // No check is attached here: the format is judged after the parse, in finish_common.
  app.add_option("--outfmt", args.outfmt, "Format du rapport : 0, 5, 6, 7, ou \"6 <champs>\" / \"7 <champs>\"")
      ->option_text("FORMAT");
  app.add_option("--evalue", args.evalue, "Seuil de valeur attendue")->option_text("REAL")->check(positive_value());
  app.add_option("--num_threads", args.num_threads, "Nombre de fils de travail")
      ->option_text("INT")
      ->check(count_value());
  app.add_option("--max_target_seqs", args.max_target_seqs, "Nombre maximum de sujets gardés par requête")
      ->option_text("INT");
  // These three go to the holder because a plain integer cannot show whether the user gave it;
  // finish_common copies them only when the option was counted, and otherwise the record keeps its
  // initial state.
  app.add_option("--word_size", holder.word_size, "Taille des mots de départ")->option_text("INT");
  app.add_option("--gap_open", holder.gap_open, "Coût d'ouverture d'une brèche")->option_text("INT");
  app.add_option("--gap_extend", holder.gap_extend, "Coût d'extension d'une brèche")->option_text("INT");
  app.add_option("--qcov_hsp_perc", args.qcov_hsp_perc, "Couverture minimale de la requête par HSP (%)")
      ->option_text("REAL")
      ->check(percent_value());
}

void add_protein_scoring(base::cli::App& app, std::string& matrix, std::string& seg, const char* seg_help) {
  matrix = "BLOSUM62";
  seg = "no";
  app.add_option("--matrix", matrix, "Matrice de score")->option_text("NAME");
  app.add_option("--seg", seg, seg_help)->option_text("TEXT");
}

void add_threshold(base::cli::App& app, double& holder) {
  app.add_option("--threshold", holder, "Seuil de score des mots voisins")->option_text("REAL");
}

void finish_threshold(const base::cli::App& app, double holder, std::optional<double>& threshold) {
  // An absent option leaves `threshold` untouched, so the search keeps its own default, while an
  // explicit 0 is still passed on.
  if (app.count("--threshold") > 0) threshold = holder;
}

bool parse(base::cli::App& app, int argc, const char* const* argv) {
  std::vector<std::string> words;
  words.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    std::string token = argv[i];
    // The program name at index 0 is left alone. "-query" becomes "--query", while a value such as
    // "-2" matches no declared name and passes unchanged.
    if (i > 0 && is_single_dash_word(token, app)) token.insert(0, "-");
    words.push_back(std::move(token));
  }
  std::vector<const char*> pointers;
  pointers.reserve(words.size());
  // Pointers are taken only once `words` is complete, since growing the vector could move the
  // strings and leave earlier pointers dangling. `words` must also outlive the parse call.
  for (const std::string& w : words) pointers.push_back(w.c_str());
  try {
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const base::cli::ParseError& e) {
    // Help and version requests arrive as exceptions too, but they are normal endings: the text
    // goes to standard output and false tells the caller to stop without an error.
    if (e.kind() == base::cli::ErrorKind::help) {
      std::cout << app.help();
      return false;
    }
    if (e.kind() == base::cli::ErrorKind::version) {
      std::cout << e.what() << "\n";
      return false;
    }
    // Other parse failures are turned into base::Error, so callers have one type to handle.
    throw base::Error(e.what());
  }
  // Tested after the parse, so a help or version request works without a query.
  if (app.count("--query") == 0) throw base::Error("the following required argument was not provided: query");
  return true;
}

// Call it only after `parse` has returned true, because it relies on the option counts to tell
// given values from defaults.
void finish_common(const base::cli::App& app, CommonArgs& args, const CommonHolder& holder) {
  args.query = holder.query;
  // Without --num_threads, the engine's pool count where it sets one (the pool itself stays
  // within the cores this process may use).
  if (app.count("--num_threads") == 0) args.num_threads = static_cast<std::size_t>(base::usable_threads(0, 1));
  if (app.count("--db") > 0) {
    // A name in one pair of double quotes is the name inside them: a program standing in for
    // this one quotes a database path that holds white space.
    const std::string& db = holder.db;
    // The length test keeps a lone quote character from being taken as both the opening and the
    // closing one. "\"my db\"" has seven characters, and the five inside are kept.
    args.db = db.size() >= 2 && db.front() == '"' && db.back() == '"' ? db.substr(1, db.size() - 2) : db;
  }
  if (app.count("--word_size") > 0) args.word_size = holder.word_size;
  if (app.count("--gap_open") > 0) args.gap_open = holder.gap_open;
  if (app.count("--gap_extend") > 0) args.gap_extend = holder.gap_extend;
  check_outfmt(args.outfmt);
}

void check_outfmt(std::string_view outfmt) {
  // An empty result means the format is accepted; otherwise it holds the message to throw.
  if (auto refusal = report_format_refusal(outfmt)) throw base::Error(std::move(*refusal));
}

}  // namespace orvan::search::cli::cmdline
