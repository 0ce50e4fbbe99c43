/*
 * Turns the argument vector into a CliParse that carries either the filled Cli or the text to
 * print with an exit code. The words are first rewritten into a second list, so that values
 * beginning with a hyphen and empty values written with "=" are settled before the parser sees
 * them. The parser then fills the Cli through the options bound to its fields, and the validators
 * judge the raw text of a value. The helpers that drive the rewriting know the options by their
 * long names, so these must agree with the names declared in parse_cli.
 */
#include "orvan/base/cli.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string_view>

#include "orvan/base/float_literal.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/taxsorter/cli.hpp"

namespace orvan::taxsorter {
namespace {

// A validator answers with an empty string to accept and with the message to show to refuse.
const base::cli::Validator kNonEmptyPath(
    [](std::string& s) { return s.empty() ? std::string("a path must not be empty") : std::string(); }, "PATH");
const base::cli::Validator kUtf8(
    [](std::string& s) { return base::utf8::is_valid(s) ? std::string() : std::string("invalid UTF-8"); }, "TEXT");

// Whole decimal numbers only: the number parser would also take blanks around the digits, "0x"
// and "0" prefixes as other bases, and a value past the type's range cut to its end.
bool decimal_fits(std::string_view s, bool negative_allowed, std::uint64_t positive_max, std::uint64_t negative_max) {
  // A plus sign is taken for either kind of number. A minus sign that is not allowed stays in
  // place and fails the digit test below.
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || (negative_allowed && s[0] == '-'))) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Nothing at all, or a sign alone, has no digits; without this test the loop would not run and
  // the text would pass.
  if (s.empty()) return false;
  // The two bounds differ for signed types: 9223372036854775808 fits a 64-bit integer only behind
  // a minus sign.
  const std::uint64_t max = negative ? negative_max : positive_max;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, so that v never wraps. With a max of 255 and v at 25, the
    // digit 5 gives (255 - 5) / 10 = 25 and passes, while 6 gives 249 / 10 = 24 and is refused.
    // The subtraction needs a max of at least 9; the 0 that kSize gives as its negative bound is
    // never chosen, as it allows no minus.
    if (v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  return true;
}

const base::cli::Validator kSize(
    [](std::string& s) {
      // decimal_fits would refuse the minus as well; this test only gives it a clearer message.
      if (!s.empty() && s[0] == '-') return std::string("value must not be negative");
      return decimal_fits(s, false, SIZE_MAX, 0) ? std::string()
                                                 : "invalid digit or number too large for a count: " + s;
    },
    "UINT");
const base::cli::Validator kInt64(
    [](std::string& s) {
      // The magnitude of INT64_MIN, added up as unsigned because INT64_MAX + 1 would overflow the
      // signed type.
      return decimal_fits(s, true, INT64_MAX, static_cast<std::uint64_t>(INT64_MAX) + 1)
                 ? std::string()
                 : "invalid digit or number out of the 64-bit range: " + s;
    },
    "INT");
const base::cli::Validator kFloat(
    [](std::string& s) { return base::is_float_literal(s) ? std::string() : "invalid float literal: " + s; },
    "FLOAT");

// The value-taking options whose value may begin with a hyphen (a negative threshold or count).
bool takes_hyphen_value(std::string_view name) {
  return name == "confidence" || name == "minimum-hit-groups" || name == "minimum-base-quality";
}

// The long options that take a value. "--name=" is that option with an empty value: the parser
// would take the next argument in its place instead ("--db= r.fq" read r.fq as the database,
// "--output= --db" swallowed the next option).
bool takes_value(std::string_view name) {
  // Keep in step with the add_option calls below: a valued option left out here gets neither the
  // missing-value check nor the handling of "--name=".
  static constexpr std::string_view kValued[] = {
      "db",      "output",     "report",  "report-mpa",     "confidence",       "minimum-hit-groups",
      "threads", "batch-size", "input2",  "classified-out", "unclassified-out", "minimum-base-quality"};
  return std::find(std::begin(kValued), std::end(kValued), name) != std::end(kValued);
}

// The long name of a value-taking option written as a word of its own, whose value is the next
// word ("--output", "-o"); empty for any other word.
std::string_view option_wanting_next_word(std::string_view a) {
  // Short names are mapped to long ones so that callers compare a single spelling. A value
  // attached to its letter, as in "-ofile", matches nothing here and goes to the parser as it is.
  if (a == "-o") return "output";
  if (a == "-t") return "threads";
  if (a == "-2") return "input2";
  // The size test keeps out a bare "--", and a word with "=" already carries its value. The view
  // returned points into the argument, which must outlive it.
  if (a.size() > 2 && a.substr(0, 2) == "--" && a.find('=') == std::string_view::npos && takes_value(a.substr(2)))
    return a.substr(2);
  return {};
}

}  // namespace

// args[0] is the program's name and is not parsed. The cli member of the result is set only on
// success; otherwise out, err and exit_code say how to end.
CliParse parse_cli(const std::vector<std::string>& args) {
  // Usage lines name the program as it was started (the last part of its path).
  std::string program = "taxsorter";
  // "/usr/bin/sorter" gives "sorter"; an empty name or one ending in a slash keeps the default.
  if (!args.empty() && !args[0].empty()) {
    const std::size_t slash = args[0].find_last_of('/');
    const std::string last = slash == std::string::npos ? args[0] : args[0].substr(slash + 1);
    if (!last.empty()) program = last;
  }
  base::cli::App app("Taxsorter port — taxonomic classifier", program);
  app.set_version_flag("-V,--version", "taxsorter 0.0.0", "Print version");
  app.set_help_flag("-h,--help", "Print help");
  // The options write into these fields, so c must stay in place until parsing is over.
  Cli c;
  // Makes a repeated option an error instead of letting one value silently win.
  const auto once = [](base::cli::Option* o) {
    return o->multi_option_policy(base::cli::MultiOptionPolicy::throw_error);
  };
  once(app.add_option("--db", c.db,
                      "Base Taxsorter (hash.tsd, taxo.tsd, opts.tsd) : chemin, ou nom cherché dans "
                      "$TAXSORTER_DB_PATH. Défaut : $TAXSORTER_DEFAULT_DB")
           ->type_name("DB")
           ->check(kUtf8));
  once(app.add_option("-o,--output", c.output,
                      "Sortie de classification (1 ligne par séquence). Absent : stdout ; `-` : rien")
           ->type_name("OUTPUT")
           ->check(kUtf8));
  once(app.add_option("--report", c.report, "Rapport hiérarchique au format Taxsorter")
           ->type_name("REPORT")
           ->check(kNonEmptyPath));
  once(app.add_option("--report-mpa", c.report_mpa, "Rapport au format MPA (MetaPhlAn)")
           ->type_name("REPORT_MPA")
           ->check(kNonEmptyPath));
  once(app.add_flag("--report-zero-counts", c.report_zeros, "Inclut les taxons à compte nul dans les rapports"));
  once(app.add_flag("--gzip-compressed", c.gzip, "Force la décompression gzip des entrées"));
  once(app.add_flag("--bzip2-compressed", c.bzip2, "Non porté : refusé"));
  once(app.add_option("--confidence", c.confidence, "Seuil de confiance (0..1)")
           ->type_name("CONFIDENCE")
           ->check(kFloat)
           ->default_str("0"));
  once(app.add_option("--minimum-hit-groups", c.minimum_hit_groups,
                      "Nombre minimal de groupes de hits de minimiseurs pour un appel")
           ->type_name("MINIMUM_HIT_GROUPS")
           ->check(kInt64)
           ->default_str("2"));
  once(app.add_option("-t,--threads", c.threads,
                      "Fils de calcul. Défaut : $TAXSORTER_NUM_THREADS, sinon 1 (comme l'amont)")
           ->type_name("THREADS")
           ->check(kSize));
  once(app.add_option("--batch-size", c.batch_size, "Nombre de séquences (ou de paires) classées par lot")
           ->type_name("BATCH_SIZE")
           ->check(kSize)
           ->default_str("4096"));
  once(app.add_flag("--paired", c.paired, "Les fichiers vont par paires : R1 R2 [R1' R2' …]"));
  once(app.add_option("-2,--input2", c.input2, "Ancienne forme : second fichier d'une paire. Préférer `--paired R1 R2`")
           ->type_name("INPUT2")
           ->check(kNonEmptyPath));
  once(app.add_flag("--quick", c.quick, "Mode rapide : appel au premier groupe suffisant"));
  once(app.add_flag("--use-names", c.use_names, "Nom scientifique en colonne 3 du `.out`"));
  once(app.add_flag("--memory-mapping", c.memory_mapping,
                    "Accepté pour compatibilité : le port lit toujours la base par mmap"));
  once(app.add_flag("--use-mpa-style", c.use_mpa_style,
                    "Avec --report, écrit le rapport au format MPA (option `-m` de classify)"));
  once(app.add_option("--classified-out", c.classified_out, "Non porté : refusé (rc 2)")
           ->type_name("CLASSIFIED_OUT")
           ->check(kUtf8));
  once(app.add_option("--unclassified-out", c.unclassified_out, "Non porté : refusé (rc 2)")
           ->type_name("UNCLASSIFIED_OUT")
           ->check(kUtf8));
  once(app.add_option("--minimum-base-quality", c.minimum_base_quality, "Non porté : refusé (rc 2)")
           ->type_name("MINIMUM_BASE_QUALITY")
           ->check(kUtf8));
  once(app.add_flag("--report-minimizer-data", c.report_minimizer_data, "Non porté : refusé (rc 2)"));
  once(app.add_flag("--only-classified-output", c.only_classified_output,
                    "Accepté sans effet, comme l'amont : le script `taxsorter` lit cette option "
                    "(scripts/taxsorter:68) mais ne la transmet jamais à classify"));
  // Not wrapped in once, since several input files are normal.
  app.add_option("inputs", c.inputs, "Fichiers FASTA ou FASTQ, compressés ou non")
      ->type_name("INPUTS")
      ->check(kNonEmptyPath);

  app.failure_message([program](const std::string& what) {
    return "error: " + what + "\n\nUsage: " + program + " [OPTIONS] [INPUTS]...\n\nFor more information, try '--help'.\n";
  });

  CliParse result;
  std::vector<std::string> rest;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The "--" is copied along with what follows, untouched: after it, a word such as "--db=" is a
    // file name and must not be split.
    if (a == "--") {
      rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    // A word beginning with a hyphen after an option that wants a value is the next option, not
    // the value ("--output --x" wrote a file named "--x"); a lone hyphen is a value, and the
    // thresholds take negative numbers.
    if (const std::string_view wants = option_wanting_next_word(a); !wants.empty() && i + 1 < args.size()) {
      const std::string& next = args[i + 1];
      // "--output -" and "--confidence -0.5" pass; "--output --db" is refused.
      if (!takes_hyphen_value(wants) && next.size() > 1 && next[0] == '-') {
        const base::cli::ParseError e =
            base::cli::validation_error("--" + std::string(wants), "a value is required but none was supplied");
        // The error is written to strings, not to the terminal, and takes the same form as the
        // parser's own failures.
        std::ostringstream out, err;
        app.exit(e, out, err);
        result.err = err.str();
        result.exit_code = 2;
        return result;
      }
      // The pair is copied together and the value skipped, so that a value is never examined as an
      // option itself.
      rest.push_back(a);
      rest.push_back(next);
      ++i;
      continue;
    }
    // The first "=" must also be the last character: "--db=" matches, "--db=a=" does not and is
    // passed on whole.
    if (a.size() > 3 && a.rfind("--", 0) == 0 && a.find('=') == a.size() - 1 &&
        takes_value(std::string_view(a).substr(2, a.size() - 3))) {
      // "--report=" becomes "--report" and an empty word, which kNonEmptyPath can then refuse.
      rest.push_back(a.substr(0, a.size() - 1));
      rest.emplace_back();
      continue;
    }
    rest.push_back(a);
  }
  // The parser takes its words from the back of the vector: "--db x r.fq" is handed over as "r.fq
  // x --db".
  std::reverse(rest.begin(), rest.end());
  try {
    app.parse(rest);
  } catch (const base::cli::ParseError& e) {
    std::ostringstream out, err;
    app.exit(e, out, err);
    result.out = out.str();
    result.err = err.str();
    // Help and version requests arrive as exceptions too; they count as success and end with 0.
    result.exit_code = e.is_success() ? 0 : 2;
    return result;
  }
  result.cli = std::move(c);
  return result;
}

}  // namespace orvan::taxsorter
