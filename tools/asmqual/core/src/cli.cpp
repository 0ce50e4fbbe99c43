/*
 * Turns the argument words into an AsmqualCli record, or into the help, version or error text to
 * print. One constant table, kOptions, drives both the parser and the help listing, so an option's
 * spelling, value kind and repeat rule are stated once. The parser walks the words left to right,
 * finds the table row for each option word, settles where its value comes from, and lets the row's
 * field text choose the record member to fill. The first problem, or a help or version switch,
 * ends the walk at once and returns a fresh result without the partly filled record. A new option
 * therefore needs a table row, a record member and a branch in set_flag or set_value.
 */
#include "orvan/asmqual/cli.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "orvan/asmqual/numbers.hpp"

namespace orvan::asmqual {

namespace {

// The order must match PlotFormat in cli.hpp, because positions are cast to enumerators and back:
// "pdf" sits at index 2, as PlotFormat::pdf does. Reordering only one side would silently select
// another format.
constexpr std::array<std::string_view, 9> kPlotNames{"emf", "eps", "pdf", "png", "ps", "raw", "rgba", "svg", "svgz"};
// Same index pairing as above, here with AmbiguityUsage: "one" at 1 is AmbiguityUsage::one.
constexpr std::array<std::string_view, 3> kAmbiguityNames{"none", "one", "all"};

// The kind decides whether an option takes a value (none does not) and how that value is parsed.
// u64 and usize both parse into 64 bits; they differ in the member that receives the number.
enum class ValueKind { none, path, text, u64, usize, f64, u32, ambiguity, plot };

// One row of the option table. The texts are views of string literals, so they stay valid for the
// whole run and other code may keep them.
struct OptionDef {
  // The key that set_flag and set_value compare to pick the record member, and that identifies the
  // option when repeats are detected. It is not shown to the user.
  std::string_view field;
  char short_name;  // 0: none
  // Compared exactly, case included: "--x-for-nx" is refused, with "--x-for-Nx" offered as the
  // tip.
  std::string_view long_name;
  std::string_view value_name;
  ValueKind kind;
  // When false, a second occurrence is an error, for switches too. When true, set_value must
  // append instead of assign, as it does for features.
  bool repeatable;
  // Printed in the help only. The default in effect is the member initializer in AsmqualCli, so
  // the two have to be changed together.
  std::string_view default_text;
  std::string_view help;
};

// Declaration order: the order of the help listing. The positional contigs come first.
constexpr std::array<OptionDef, 27> kOptions{{
    {"output_dir", 'o', "output-dir", "DIR", ValueKind::path, false, "", "Répertoire de sortie"},
    {"reference", 'r', "reference", "REF", ValueKind::path, false, "", "Référence (FASTA)"},
    {"features", 'g', "features", "FILE", ValueKind::path, true, "", "Fichier de features génomiques (GFF/BED)"},
    {"threads", 't', "threads", "THREADS", ValueKind::usize, false, "0", "Nombre de threads (0 = auto)"},
    {"labels", 'l', "labels", "LABELS", ValueKind::text, false, "",
     "Labels des assemblages (séparés par des virgules)"},
    {"min_contig", 'm', "min-contig", "MIN_CONTIG", ValueKind::u64, false, "500", "Taille minimale de contig"},
    {"min_alignment", 'i', "min-alignment", "MIN_ALIGNMENT", ValueKind::u64, false, "65",
     "Longueur minimale d'alignement"},
    {"min_identity", 0, "min-identity", "MIN_IDENTITY", ValueKind::f64, false, "95", "Identité minimale (%)"},
    {"ambiguity_usage", 'a', "ambiguity-usage", "AMBIGUITY_USAGE", ValueKind::ambiguity, false, "one",
     "Usage des alignements ambigus"},
    {"x_for_nx", 0, "x-for-Nx", "X_FOR_NX", ValueKind::u32, false, "90", "x pour les métriques Nx/Lx additionnelles"},
    {"large", 0, "large", "", ValueKind::none, false, "", "Mode grand génome (ASMQUAL-LG)"},
    {"no_check", 0, "no-check", "", ValueKind::none, false, "", "Désactive la vérification des séquences"},
    {"gene_finding", 'f', "gene-finding", "", ValueKind::none, false, "", "Prédiction de gènes (GeneCall)"},
    {"no_plots", 0, "no-plots", "", ValueKind::none, false, "",
     "Ne pas dessiner les plots (fichiers de tracés ; coupe aussi report.pdf)"},
    {"plots_format", 0, "plots-format", "PLOTS_FORMAT", ValueKind::plot, false, "pdf",
     "Format d'extension des plots (défaut : pdf)"},
    {"no_html", 0, "no-html", "", ValueKind::none, false, "",
     "Ne pas générer report.html (désactive aussi les pages ContigView)"},
    {"no_contigview", 0, "no-contigview", "", ValueKind::none, false, "",
     "Ne pas générer les pages ContigView (report.html conservé)"},
    {"no_gc", 0, "no-gc", "", ValueKind::none, false, "", "Ne pas calculer ni tracer le GC content"},
    {"no_snps", 0, "no-snps", "", ValueKind::none, false, "", "Ne pas détecter les SNPs"},
    {"no_portable_html", 0, "no-portable-html", "", ValueKind::none, false, "",
     "Désactiver le HTML portable (contigview.html autoporteur par défaut)"},
    {"circos", 0, "circos", "", ValueKind::none, false, "", "[BLOQUÉ v1.0] Visualisation Circos"},
    {"glimmer", 0, "glimmer", "", ValueKind::none, false, "", "[BLOQUÉ v1.0] Prédiction de gènes via Glimmer"},
    {"upper_bound_assembly", 0, "upper-bound-assembly", "", ValueKind::none, false, "",
     "[BLOQUÉ v1.0] Upper bound assembly"},
    {"pe1", 0, "pe1", "FILE", ValueKind::path, false, "", "[BLOQUÉ v1.0] Reads pairés (forward)"},
    {"pe2", 0, "pe2", "FILE", ValueKind::path, false, "", "[BLOQUÉ v1.0] Reads pairés (reverse)"},
    {"single", 0, "single", "FILE", ValueKind::path, false, "", "[BLOQUÉ v1.0] Reads single-end"},
    {"max_ref_number", 0, "max-ref-number", "MAX_REF_NUMBER", ValueKind::u32, false, "",
     "[BLOQUÉ v1.0] Recherche NCBI : nombre max de références (déclenche la recherche auto)"},
}};

// Takes what follows the last '/': "/opt/bin/asmqual" gives "asmqual". With no arguments, or a
// path ending in '/', the built-in program name stands in, so the usage line is not left without a
// name.
std::string program_file_name(const std::vector<std::string>& args) {
  if (args.empty()) return std::string(kProgramName);
  std::string_view p = args.front();
  auto slash = p.find_last_of('/');
  if (slash != std::string_view::npos) p = p.substr(slash + 1);
  return p.empty() ? std::string(kProgramName) : std::string(p);
}

std::string usage_line(std::string_view program) {
  return "Usage: " + std::string(program) + " [OPTIONS] [CONTIGS]...";
}

// The form used in both help and error messages, such as "--min-contig <MIN_CONTIG>"; a switch
// shows its name alone.
std::string option_display(const OptionDef& o) {
  std::string s = "--" + std::string(o.long_name);
  if (o.kind != ValueKind::none) s += " <" + std::string(o.value_name) + ">";
  return s;
}

template <std::size_t N>
std::string joined(const std::array<std::string_view, N>& names) {
  std::string s;
  for (auto n : names) {
    if (!s.empty()) s += ", ";
    s += n;
  }
  return s;
}

// Levenshtein distance kept in a single row instead of a full matrix. Before step i, row[j] is the
// cost of turning the first i-1 characters of a into the first j of b; "thread" against "threads"
// ends at 1.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is saved before it is overwritten, since the next column needs it as its
      // diagonal neighbour.
      std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// An unsigned decimal: optional '+', then digits only.
template <class T>
std::optional<std::string> parse_unsigned(std::string_view text, T& out) {
  // Returns the reason for a refusal, or nothing on success. The '+' is removed here because
  // from_chars does not accept one; "+" alone is then reported as empty.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::string("cannot parse integer from empty string");
  // Checking all digits first gives signs, blanks and fractions one message: "-1" and "1.5" are
  // both invalid digits. What is left for from_chars to refuse is size, so 4294967296 for a 32-bit
  // target yields "4294967296 is not in 0..=4294967295".
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::string("invalid digit found in string");
  }
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec == std::errc::result_out_of_range || ptr != digits.data() + digits.size()) {
    return std::string(digits) + " is not in 0..=" + std::to_string(std::numeric_limits<T>::max());
  }
  return std::nullopt;
}

// Setting bit 0x20 folds 'N' onto 'n'. It also merges some pairs of non-letters, which is
// acceptable only because the result merely ranks suggestions.
bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

// Whether a word is one of the options (with or without an attached value): such a word after an
// option that wants a value is that option, not the value, so "-o --large" lacks its folder instead
// of writing into a folder named "--large" with the large-genome mode dropped. Any other word, one
// beginning with '-' included, stays a value.
bool names_an_option(std::string_view w) {
  // A lone "-" is a value here, just as run() treats it as a contig.
  if (w.size() < 2 || w.front() != '-') return false;
  if (w.starts_with("--")) {
    const std::string_view body = w.substr(2);
    // Without '=', find gives npos and substr keeps the whole body, so "--threads" and
    // "--threads=4" both yield "threads".
    const std::string_view name = body.substr(0, body.find('='));
    if (name == "help" || name == "version") return true;
    return std::any_of(kOptions.begin(), kOptions.end(), [&](const OptionDef& o) { return o.long_name == name; });
  }
  const char c = w[1];
  if ((c == 'h' || c == 'V') && w.size() == 2) return true;
  // 'R' is the alias of -r and has no table row, hence the separate test. A longer word counts
  // only if its option takes a value: "-t8" is an option, while "-fx" is not, because f is a
  // switch. "-5" matches no row and so remains a value.
  return c == 'R' || std::any_of(kOptions.begin(), kOptions.end(), [&](const OptionDef& o) {
           return o.short_name == c && (w.size() == 2 || o.kind != ValueKind::none);
         });
}

// Holds the state of one walk over the arguments. seen_ is not cleared between runs, so each
// command line needs its own Parser.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& args) : args_(args), program_(program_file_name(args)) {}

  CliParse run() {
    CliParse out;
    bool only_positional = false;
    // Starts at 1 to skip the program path; an empty argument list skips the loop and gives the
    // default record.
    for (std::size_t i = 1; i < args_.size(); ++i) {
      const std::string& w = args_[i];
      // Empty words and "-" count as contigs, and so does everything after the first "--", a
      // second "--" included.
      if (only_positional || w == "-" || w.empty() || w.front() != '-') {
        out.cli.contigs.push_back(w);
        continue;
      }
      if (w == "--") {
        only_positional = true;
        continue;
      }
      const OptionDef* def = nullptr;
      std::optional<std::string> attached;
      std::string shown = w;
      if (w.starts_with("--")) {
        std::string_view body = std::string_view(w).substr(2);
        auto eq = body.find('=');
        std::string_view name = body.substr(0, eq);
        // An attached value may be empty: "--labels=" supplies "", which differs from no value at
        // all and does not consume the next word.
        if (eq != std::string_view::npos) attached = std::string(body.substr(eq + 1));
        shown = "--" + std::string(name);
        if (name == "help" || name == "version") {
          // A switch takes no value, these two as every other.
          if (attached) {
            return failure("unexpected value '" + *attached + "' for '" + shown + "' found; no more were expected");
          }
          // Returns on the spot, so position matters: "--help --bogus" prints the help, while
          // "--bogus --help" reports the unknown option.
          return name == "help" ? help() : version();
        }
        for (const auto& o : kOptions) {
          if (o.long_name == name) def = &o;
        }
        if (def == nullptr) return unexpected(shown, suggestion(name));
      } else {
        char c = w[1];
        if (c == 'h' && w.size() == 2) return help();
        if (c == 'V' && w.size() == 2) return version();
        for (const auto& o : kOptions) {
          // -R resolves to the row of -r, so "-r a -R b" is caught below as a repeat of the same
          // field.
          if (o.short_name == c || (c == 'R' && o.field == "reference")) def = &o;
        }
        if (def == nullptr) return unexpected(w.substr(0, 2), "");
        shown = w.substr(0, 2);
        if (w.size() > 2) {
          // Short switches cannot be bundled; "-fm" is refused as a whole word instead of being
          // read as -f and -m.
          if (def->kind == ValueKind::none) return unexpected(w, "");
          // Both "-t8" and "-t=8" give "8": one '=' directly after the letter is skipped. "-o="
          // gives an empty value.
          attached = w.substr(w[2] == '=' ? 3 : 2);
        }
      }
      if (!def->repeatable) {
        // Runs before the value is looked at, so a repeated option is reported as such even when
        // its value is missing or malformed.
        if (std::find(seen_.begin(), seen_.end(), def->field) != seen_.end()) {
          return failure("the argument '" + option_display(*def) + "' cannot be used multiple times");
        }
        seen_.push_back(def->field);
      }
      if (def->kind == ValueKind::none) {
        // Only the long form gets here with a value, as in "--large=1"; the short form was refused
        // above.
        if (attached) {
          return failure("unexpected value '" + *attached + "' for '" + option_display(*def) +
                         "' found; no more were expected");
        }
        set_flag(out.cli, def->field);
        continue;
      }
      std::string value;
      if (attached) {
        value = *attached;
      } else if (i + 1 < args_.size() && !names_an_option(args_[i + 1])) {
        // Advancing i consumes the value, so the loop does not read it again as a contig.
        value = args_[++i];
      } else {
        return failure("a value is required for '" + option_display(*def) + "' but none was supplied");
      }
      if (auto problem = set_value(out.cli, *def, value)) return failure(*problem);
    }
    return out;
  }

 private:
  CliParse help() const {
    CliParse p;
    p.kind = CliParse::Kind::help;
    p.text = help_text(program_);
    return p;
  }
  CliParse version() const {
    CliParse p;
    p.kind = CliParse::Kind::version;
    p.text = std::string(kProgramName) + " " + std::string(kProgramVersion) + "\n";
    return p;
  }
  CliParse failure(const std::string& message) const {
    CliParse p;
    p.kind = CliParse::Kind::error;
    p.text = "error: " + message + "\n\n" + usage_line(program_) + "\n\nFor more information, try '--help'.\n";
    return p;
  }
  CliParse unexpected(const std::string& word, const std::string& tip) const {
    std::string m = "unexpected argument '" + word + "' found";
    if (!tip.empty()) m += "\n\n  tip: a similar argument exists: '" + tip + "'";
    return failure(m);
  }
  // Starting at 3 with a strict comparison accepts at most two edits and keeps the earliest row on
  // a tie: "pe3" is one edit from both pe1 and pe2 and suggests "--pe1". A match that differs only
  // in case counts as 0, so "X-FOR-NX" finds "--x-for-Nx" although five letters differ. Help and
  // version have no rows and are not suggested.
  static std::string suggestion(std::string_view name) {
    std::string best;
    std::size_t best_d = 3;
    for (const auto& o : kOptions) {
      std::size_t d = ascii_iequal(o.long_name, name) ? 0 : edit_distance(o.long_name, name);
      if (d < best_d) {
        best_d = d;
        best = "--" + std::string(o.long_name);
      }
    }
    return best;
  }
  // A field without a branch here is accepted on the command line and then has no effect, so every
  // switch in kOptions needs one.
  static void set_flag(AsmqualCli& c, std::string_view f) {
    if (f == "large")
      c.large = true;
    else if (f == "no_check")
      c.no_check = true;
    else if (f == "gene_finding")
      c.gene_finding = true;
    else if (f == "no_plots")
      c.no_plots = true;
    else if (f == "no_html")
      c.no_html = true;
    else if (f == "no_contigview")
      c.no_contigview = true;
    else if (f == "no_gc")
      c.no_gc = true;
    else if (f == "no_snps")
      c.no_snps = true;
    else if (f == "no_portable_html")
      c.no_portable_html = true;
    else if (f == "circos")
      c.circos = true;
    else if (f == "glimmer")
      c.glimmer = true;
    else if (f == "upper_bound_assembly")
      c.upper_bound_assembly = true;
  }
  // Converts one value and stores it; returns the error message, or nothing when it was stored.
  // Values of path and text kinds are stored as given.
  static std::optional<std::string> set_value(AsmqualCli& c, const OptionDef& o, const std::string& v) {
    auto invalid = [&](const std::string& reason) {
      return "invalid value '" + v + "' for '" + option_display(o) + "': " + reason;
    };
    std::string_view f = o.field;
    switch (o.kind) {
      case ValueKind::path:
      case ValueKind::text:
        if (f == "output_dir")
          c.output_dir = v;
        else if (f == "reference")
          c.reference = v;
        else if (f == "features")
          c.features.push_back(v);
        else if (f == "labels")
          c.labels = v;
        else if (f == "pe1")
          c.pe1 = v;
        else if (f == "pe2")
          c.pe2 = v;
        else if (f == "single")
          c.single = v;
        return std::nullopt;
      // Any u64 field other than min_contig lands in min_alignment, so a third option of this kind
      // needs its own branch. The u32 case falls through to max_ref_number in the same way, and
      // usize and f64 each serve a single member.
      case ValueKind::u64: {
        std::uint64_t n = 0;
        if (auto e = parse_unsigned(v, n)) return invalid(*e);
        (f == "min_contig" ? c.min_contig : c.min_alignment) = n;
        return std::nullopt;
      }
      case ValueKind::usize: {
        std::uint64_t n = 0;
        if (auto e = parse_unsigned(v, n)) return invalid(*e);
        c.threads = n;
        return std::nullopt;
      }
      case ValueKind::u32: {
        std::uint32_t n = 0;
        if (auto e = parse_unsigned(v, n)) return invalid(*e);
        if (f == "x_for_nx")
          c.x_for_nx = n;
        else
          c.max_ref_number = n;
        return std::nullopt;
      }
      case ValueKind::f64: {
        auto d = parse_decimal_float(v);
        if (!d) return invalid("invalid float literal");
        c.min_identity = *d;
        return std::nullopt;
      }
      // Names must match exactly, so "One" is refused. The index of the match becomes the
      // enumerator, and the refusal lists the accepted names in place of a reason.
      case ValueKind::ambiguity:
        for (std::size_t k = 0; k < kAmbiguityNames.size(); ++k) {
          if (kAmbiguityNames[k] == v) {
            c.ambiguity_usage = static_cast<AmbiguityUsage>(k);
            return std::nullopt;
          }
        }
        return "invalid value '" + v + "' for '" + option_display(o) +
               "'\n  [possible values: " + joined(kAmbiguityNames) + "]";
      case ValueKind::plot:
        for (std::size_t k = 0; k < kPlotNames.size(); ++k) {
          if (kPlotNames[k] == v) {
            c.plots_format = static_cast<PlotFormat>(k);
            return std::nullopt;
          }
        }
        return "invalid value '" + v + "' for '" + option_display(o) + "'\n  [possible values: " + joined(kPlotNames) +
               "]";
      // Not reached from run(), which handles switches before asking for a value; listed so that
      // the switch covers each kind.
      case ValueKind::none:
        break;
    }
    return std::nullopt;
  }

  // A reference, not a copy: the argument vector must outlive the parser.
  const std::vector<std::string>& args_;
  std::string program_;
  // Fields of the non-repeatable options met so far, as views into kOptions.
  std::vector<std::string_view> seen_;
};

}  // namespace

// The index is not checked, so f must be one of the declared enumerators.
std::string_view plot_format_name(PlotFormat f) { return kPlotNames[static_cast<std::size_t>(f)]; }
std::string_view ambiguity_usage_name(AmbiguityUsage a) { return kAmbiguityNames[static_cast<std::size_t>(a)]; }

std::string help_text(std::string_view program) {
  // Appended in place: GCC 12 at -O2 reports a false out-of-bounds copy for the same text
  // joined with operator+ when <string> comes from a precompiled header.
  std::string s(kProgramAbout);
  s += "\n\n";
  s += usage_line(program);
  s += "\n\nArguments:\n";
  s += "  [CONTIGS]...  Fichiers de contigs (FASTA, éventuellement gzip)\n\nOptions:\n";
  for (const auto& o : kOptions) {
    std::string line = "  ";
    // Four blanks replace a missing "-o, ", which keeps the long names aligned in one column.
    line += o.short_name ? std::string("-") + o.short_name + ", " : std::string("    ");
    line += option_display(o);
    line += "\n          " + std::string(o.help);
    if (!o.default_text.empty()) line += " [default: " + std::string(o.default_text) + "]";
    if (o.kind == ValueKind::ambiguity) line += " [possible values: " + joined(kAmbiguityNames) + "]";
    if (o.kind == ValueKind::plot) line += " [possible values: " + joined(kPlotNames) + "]";
    if (o.field == "reference") line += " [aliases: -R]";
    s += line + "\n";
  }
  // Written by hand because these two switches are handled in run() and have no row in kOptions.
  s += "  -h, --help\n          Print help\n  -V, --version\n          Print version\n";
  return s;
}

// The temporary Parser lives until run() returns, within the lifetime of args, and the result owns
// its strings.
CliParse parse_command_line(const std::vector<std::string>& args) { return Parser(args).run(); }

}  // namespace orvan::asmqual
