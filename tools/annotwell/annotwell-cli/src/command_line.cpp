// The option table of annotwell, read into the option record.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "orvan/annotwell/cli.hpp"
#include "orvan/base/cli.hpp"

namespace orvan::annotwell {

namespace {

// Changes ASCII letters only and ignores the locale; other bytes pass through as they are.
std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Signed 64-bit decimal, then the field's range.
std::optional<std::int64_t> signed_value(const std::string& text) {
  // from_chars reads a minus sign but no plus sign, so one leading plus is dropped here: "+5"
  // reads as 5, while "++5" fails.
  std::string_view t = text;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be a number: "12x" stops at the x and is refused, and a value beyond 64
  // bits comes back as an error code. Both give nullopt, so callers cannot tell them apart.
  if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

// Covers the full unsigned range, which signed_value cannot: values from 2^63 up to 2^64 - 1 are
// read here.
std::optional<std::uint64_t> unsigned_value(const std::string& text) {
  std::string_view t = text;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  // Once the optional plus is gone, another sign is refused, so "-3", "+-3" and "++3" all fail.
  if (t.empty() || t[0] == '-' || t[0] == '+') return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

// Reads fixed and scientific notation, whatever the locale. from_chars also takes "inf" and "nan",
// so a result here need not be finite; evalue_cutoff tests that.
std::optional<double> float_value(const std::string& text) {
  std::string_view t = text;
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

// Accepts 0 to max. The bound is what makes the narrowing casts in from_texts lossless: with max
// 255, "256" is refused here, where a cast to 8 bits would turn it into 0. max is captured by
// value because the validator outlives this call.
base::cli::Validator ranged(std::int64_t max) {
  return base::cli::Validator(
      [max](std::string& value) -> std::string {
        auto v = signed_value(value);
        // A number too large for 64 bits gets this message as well; "300" against 255 parses and
        // gets the range message below.
        if (!v) return "invalid digit found in string";
        if (*v < 0 || *v > max) return "value " + value + " is not in 0.." + std::to_string(max);
        return {};
      },
      "", "ranged");
}

// Only checks that the text parses, since the fields it serves are 64 bits wide and need no
// narrower bound.
base::cli::Validator unsigned_word() {
  return base::cli::Validator(
      [](std::string& value) -> std::string {
        return unsigned_value(value) ? std::string() : "invalid digit found in string";
      },
      "", "unsigned");
}

// An E-value cut-off is a finite number of at least 0: a negative one keeps nothing and NaN
// compares false with every hit.
base::cli::Validator evalue_cutoff() {
  return base::cli::Validator(
      [](std::string& value) -> std::string {
        auto v = float_value(value);
        if (!v) return "invalid float literal";
        if (!std::isfinite(*v) || *v < 0) return "value " + value + " is not a finite number of at least 0";
        return {};
      },
      "", "evalue");
}

// The prefix names files inside the output folder: it must name something and stay there.
base::cli::Validator file_prefix() {
  return base::cli::Validator(
      [](std::string& value) -> std::string {
        if (value.empty()) return "the prefix is empty";
        if (value.find('/') != std::string::npos) return "the prefix '" + value + "' holds a '/'";
        return {};
      },
      "", "prefix");
}

// Turns a parser that throws into a validator that returns the message. The parsed value is thrown
// away and from_texts calls the same parser again, so the check and the conversion accept the same
// words. Exceptions of other types pass through.
template <class F>
base::cli::Validator enumeration(F parse) {
  return base::cli::Validator(
      [parse](std::string& value) -> std::string {
        try {
          parse(value);
          return {};
        } catch (const std::invalid_argument& e) {
          return e.what();
        }
      },
      "", "enum");
}

// The options as text, before conversion. from_texts converts the defaults too, so each numeric or
// kingdom default must itself parse. These defaults, not the initialisers in Cli, decide what an
// option left out means: from_texts assigns all the plain fields.
struct Texts {
  std::string input,
      outdir = "annotwell_out", prefix = "ANNOTWELL", kingdom = "Bacteria", gcode = "0", locustag = "ANNOTWELL",
      increment = "1", genus = "Genus", species = "species", strain = "strain", centre, mincontiglen = "1",
      evalue = "0.000000001", coverage = "80", cpus = "1", trnaseek_bin = "trnaseek", rrnaseek_bin = "rrnaseek",
      genecall_bin = "genecall", profscan_bin = "profprobe", lsearchp_bin = "protquery", makelsearchdb_bin = "dbforge",
      cmscan_bin = "cmscan", minced_bin = "minced", signalp_bin = "signalp", tbl2asn_bin = "tbl2asn", accver = "1";
  // Empty means that the option was not given, a state that the matching fields of Cli keep.
  std::optional<std::string> plasmid, dbdir, proteins, hmms, gram, rrnaseek_dbdir, lsearchp_c;
  bool force = false, compliant = false, addgenes = false, addmrna = false, fast = false, rfam = false,
       usegenus = false, notrna = false, norrna = false, nocrispr = false, notbl2asn = false, noanno = false,
       metagenome = false, debug = false, lsearch_long_opts = false;
};

// The words of the option table as they are written on the command line: the switches (the
// parser's help and version among them) and the options that take a value, with its value name.
struct OptionWords {
  // The parser's own words are listed by hand because they do not pass through the flag helper in
  // build_command. With them here, "--outdir --help" is refused instead of taking --help as the
  // folder. std::less<> lets a string_view be looked up without building a string.
  std::set<std::string, std::less<>> switches = {"--help", "-h", "--version", "-V"};
  std::map<std::string, std::string, std::less<>> valued;
};

// Declares every option once and fills words along the way. Parsing later writes into the members
// of t, so t must stay alive and in place for as long as the app is used.
std::unique_ptr<base::cli::App> build_command(Texts& t, OptionWords& words) {
  auto app = std::make_unique<base::cli::App>(
      "Prokaryotic genome annotator: RNA genes, CRISPR arrays, proteins and their names", "annotwell");
  app->set_version_flag("-V,--version", "annotwell 0.1.0");
  // Registers the name with the app and in words in one step, so misplaced_word knows every option
  // that takes a value. An option added to the app directly would escape that check.
  auto text = [&](const char* name, std::string& target, const char* value_name, const char* help) {
    words.valued.emplace(name, value_name);
    return app->add_option(name, target, help)->type_name(value_name)->capture_default_str();
  };
  // Has no default to show in the help text, unlike the helper above.
  auto optional = [&](const char* name, std::optional<std::string>& target, const char* value_name, const char* help) {
    words.valued.emplace(name, value_name);
    return app->add_option(name, target, help)->type_name(value_name);
  };
  // A switch given twice is refused like any repeated option.
  auto flag = [&](const char* name, bool& target, const char* help) {
    words.switches.emplace(name);
    return app->add_flag(name, target, help)->multi_option_policy(base::cli::MultiOptionPolicy::throw_error);
  };
  // Named by its value name, so that the usage line reads "annotwell [OPTIONS] INPUT".
  app->add_option("INPUT", t.input, "Input contigs (FASTA)")->type_name("")->required();
  text("--outdir", t.outdir, "OUTDIR", "Output folder");
  text("--prefix", t.prefix, "PREFIX", "Filename output prefix")->check(file_prefix());
  flag("--force", t.force, "Force overwrite of existing output folder");
  text("--kingdom", t.kingdom, "KINGDOM", "Annotation kingdom")->check(enumeration(parse_kingdom));
  // 255 is the largest value of the 8-bit field this ends in; the same holds for 4294967295 and
  // the 32-bit fields of --increment and --accver.
  text("--gcode", t.gcode, "GCODE", "Genetic code (transl_table). 0 = kingdom default")->check(ranged(255));
  text("--locustag", t.locustag, "LOCUSTAG", "Locus tag prefix");
  text("--increment", t.increment, "INCREMENT", "Locus tag counter increment")->check(ranged(4294967295LL));
  text("--genus", t.genus, "GENUS", "Sample genus");
  text("--species", t.species, "SPECIES", "Sample species");
  text("--strain", t.strain, "STRAIN", "Sample strain");
  optional("--plasmid", t.plasmid, "PLASMID", "Plasmid name");
  text("--centre", t.centre, "CENTRE", "Sequencing centre ID");
  flag("--compliant", t.compliant, "Force INSDC-compliant outputs");
  flag("--addgenes", t.addgenes, "Add 'gene' features for each CDS feature");
  flag("--addmrna", t.addmrna, "Add 'mRNA' features for each CDS feature");
  text("--mincontiglen", t.mincontiglen, "MINCONTIGLEN", "Minimum contig size [NCBI needs 200]")
      ->check(unsigned_word());
  text("--evalue", t.evalue, "EVALUE", "Similarity e-value cut-off")->check(evalue_cutoff());
  text("--coverage", t.coverage, "COVERAGE", "Minimum coverage on query protein (%)")->check(ranged(100));
  text("--cpus", t.cpus, "CPUS", "Number of CPUs to use (0=all)")->check(unsigned_word());
  flag("--fast", t.fast, "Fast mode (skip CDS HMM searches)");
  flag("--rfam", t.rfam, "Enable Rfam ncRNA scan (cmscan)");
  flag("--usegenus", t.usegenus, "Use genus-specific LSEARCH DB if available");
  flag("--notrna", t.notrna, "Don't run tRNA search");
  flag("--norrna", t.norrna, "Don't run rRNA search");
  flag("--nocrispr", t.nocrispr,
       "Don't run the CRISPR search (minced, external Java tool). ORVAN only consumes the .fna, which CRISPR arrays "
       "do not change");
  flag("--notbl2asn", t.notbl2asn,
       "Don't produce .gbk/.sqn (tbl2asn, external NCBI binary). No ORVAN step consumes them");
  flag("--noanno", t.noanno, "Don't run CDS annotation");
  flag("--metagenome", t.metagenome, "Metagenome mode (genecall -p meta)");
  flag("--debug", t.debug, "Debug (keep tmp files)");
  optional("--dbdir", t.dbdir, "DBDIR", "Annotwell database directory");
  optional("--proteins", t.proteins, "PROTEINS", "FASTA/GBK file of trusted proteins to first annotate from");
  optional("--hmms", t.hmms, "HMMS", "Trusted HMM (use profpress first)");
  // The check runs on text that was given, so from_texts can parse the same text again without a
  // throw.
  optional("--gram", t.gram, "GRAM", "Gram (+/-) \u2014 required for SignalP")->check(enumeration(parse_gram));
  text("--trnaseek-bin", t.trnaseek_bin, "TRNASEEK_BIN", "");
  text("--rrnaseek-bin", t.rrnaseek_bin, "RRNASEEK_BIN", "");
  optional("--rrnaseek-dbdir", t.rrnaseek_dbdir, "RRNASEEK_DBDIR",
           "Path du dossier db/ rrnaseek (contient bac.hmm/arc.hmm/euk.hmm/mito.hmm)");
  text("--genecall-bin", t.genecall_bin, "GENECALL_BIN", "");
  text("--profscan-bin", t.profscan_bin, "PROFSCAN_BIN", "");
  text("--lsearchp-bin", t.lsearchp_bin, "LSEARCHP_BIN", "");
  optional("--lsearchp-c", t.lsearchp_c, "LSEARCHP_C",
           "Contre-épreuve : lance en processus enfant le programme extérieur de recherche protéique donné ici "
           "(l'implémentation C) au lieu de la bibliothèque de recherche liée");
  text("--makelsearchdb-bin", t.makelsearchdb_bin, "MAKELSEARCHDB_BIN", "");
  text("--cmscan-bin", t.cmscan_bin, "CMSCAN_BIN", "Path du binaire cmscan (Infernal) \u2014 optionnel");
  text("--minced-bin", t.minced_bin, "MINCED_BIN", "Path du binaire minced \u2014 optionnel");
  text("--signalp-bin", t.signalp_bin, "SIGNALP_BIN", "Path du binaire signalp \u2014 optionnel (requiert --gram)");
  text("--tbl2asn-bin", t.tbl2asn_bin, "TBL2ASN_BIN", "Path du binaire tbl2asn (NCBI) \u2014 optionnel pour .gbk/.sqn");
  flag("--lsearch-long-opts", t.lsearch_long_opts,
       "Utilise les conventions d'arguments à double tiret de la ligne de commande de la bibliothèque de recherche "
       "liée (--query, --db) au lieu des conventions à tiret simple du programme extérieur (-query, -db)");
  text("--accver", t.accver, "ACCVER", "Version Genbank")->check(ranged(4294967295LL));
  return app;
}

// Call this only after a parse that succeeded. The numeric readers return optionals that are
// dereferenced untested, which is undefined on nullopt; the validators attached in build_command
// use the same readers and so rule that out. An option added here needs a matching validator
// there.
Cli from_texts(const Texts& t) {
  Cli c;
  c.input = t.input;
  c.outdir = t.outdir;
  c.prefix = t.prefix;
  c.force = t.force;
  c.kingdom = parse_kingdom(t.kingdom);
  // signed_value yields 64 bits; ranged(255) has already limited the text to what the cast can
  // hold.
  c.gcode = static_cast<std::uint8_t>(*signed_value(t.gcode));
  c.locustag = t.locustag;
  c.increment = static_cast<std::uint32_t>(*signed_value(t.increment));
  c.genus = t.genus;
  c.species = t.species;
  c.strain = t.strain;
  c.plasmid = t.plasmid;
  c.centre = t.centre;
  c.compliant = t.compliant;
  c.addgenes = t.addgenes;
  c.addmrna = t.addmrna;
  c.mincontiglen = *unsigned_value(t.mincontiglen);
  c.evalue = *float_value(t.evalue);
  c.coverage = static_cast<std::uint32_t>(*signed_value(t.coverage));
  c.cpus = *unsigned_value(t.cpus);
  c.fast = t.fast;
  c.rfam = t.rfam;
  c.usegenus = t.usegenus;
  c.notrna = t.notrna;
  c.norrna = t.norrna;
  c.nocrispr = t.nocrispr;
  c.notbl2asn = t.notbl2asn;
  c.noanno = t.noanno;
  c.metagenome = t.metagenome;
  c.debug = t.debug;
  // The optional paths are assigned only when given, so that an absent option stays distinct from
  // a path.
  if (t.dbdir) c.dbdir = *t.dbdir;
  if (t.proteins) c.proteins = *t.proteins;
  if (t.hmms) c.hmms = *t.hmms;
  if (t.gram) c.gram = parse_gram(*t.gram);
  c.trnaseek_bin = t.trnaseek_bin;
  c.rrnaseek_bin = t.rrnaseek_bin;
  if (t.rrnaseek_dbdir) c.rrnaseek_dbdir = *t.rrnaseek_dbdir;
  c.genecall_bin = t.genecall_bin;
  c.profscan_bin = t.profscan_bin;
  c.lsearchp_bin = t.lsearchp_bin;
  if (t.lsearchp_c) c.lsearchp_c = *t.lsearchp_c;
  c.makelsearchdb_bin = t.makelsearchdb_bin;
  c.cmscan_bin = t.cmscan_bin;
  c.minced_bin = t.minced_bin;
  c.signalp_bin = t.signalp_bin;
  c.tbl2asn_bin = t.tbl2asn_bin;
  c.lsearch_long_opts = t.lsearch_long_opts;
  c.accver = static_cast<std::uint32_t>(*signed_value(t.accver));
  return c;
}

}  // namespace

// Takes the short or the full name in any case, so "BAC" and "Bacteria" agree, but no other
// abbreviation: "bact" is refused. The message shows the lower-cased word.
Kingdom parse_kingdom(std::string_view text) {
  const std::string v = lower(text);
  if (v == "bac" || v == "bacteria") return Kingdom::Bacteria;
  if (v == "arc" || v == "archaea") return Kingdom::Archaea;
  if (v == "mito" || v == "mitochondria") return Kingdom::Mitochondria;
  if (v == "vir" || v == "viruses") return Kingdom::Viruses;
  throw std::invalid_argument("unknown kingdom: " + v);
}

// The plus sign is looked for first and may stand anywhere, so "gram+", "Pos" and "P" all read as
// positive. The message quotes the text as typed.
Gram parse_gram(std::string_view text) {
  const std::string v = lower(text);
  if (v.find('+') != std::string::npos || v.starts_with("pos") || v == "p") return Gram::Positive;
  if (v.find('-') != std::string::npos || v.starts_with("neg") || v == "n") return Gram::Negative;
  throw std::invalid_argument("unknown gram: " + std::string(text));
}

namespace {

// What the parser would take in a way the option table does not allow: an option word in the place
// of the value of the option before it ("--outdir --force" would write into a folder named
// "--force" and drop the switch). The refusal's message, or nothing. (A value given to a switch,
// "--force=false", is refused by the parser's facade, in the same words.)
std::optional<std::string> misplaced_word(const OptionWords& words, int argc, const char* const* argv) {
  const auto names_an_option = [&](std::string_view w) {
    // Only long words are cut at '=', so "--force=false" still names --force; short ones such as
    // "-h" are compared whole.
    const std::string_view name = w.substr(0, w.starts_with("--") ? w.find('=') : std::string_view::npos);
    return words.switches.count(name) > 0 || words.valued.count(name) > 0;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view w = argv[i];
    if (w == "--") break;  // positionals only from here
    // Every option that takes a value is a long one, so other words cannot claim the word after
    // them.
    if (!w.starts_with("--")) continue;
    const std::size_t eq = w.find('=');
    const std::string_view name = w.substr(0, eq);
    const auto valued = words.valued.find(name);
    // Switches, unknown options and "--name=value" do not take the next word; the parser deals
    // with them.
    if (valued == words.valued.end() || eq != std::string_view::npos) continue;
    // For "--outdir --force", --outdir is in valued and --force in switches, so the message names
    // '--outdir <OUTDIR>'. A value that merely starts with a dash, such as "--gram -", is no
    // option name and passes. An option at the very end of the line is left to the parser.
    if (i + 1 < argc && names_an_option(argv[i + 1])) {
      return "a value is required for '" + std::string(name) + " <" + valued->second + ">' but none was supplied";
    }
    // Without this step the value would be examined as a word of its own, and a value of "--"
    // would end the scan early.
    ++i;  // its value, whatever it reads
  }
  return std::nullopt;
}

constexpr std::string_view kUsageTail =
    "\n\nUsage: annotwell [OPTIONS] <INPUT>\n\nFor more information, try '--help'.\n";

}  // namespace

// texts and words are declared before app, so app is destroyed first and its targets outlive it.
// Words are checked for misplacement, then parsed into texts, then converted into the record.
ParseOutcome parse_command_line(int argc, const char* const* argv) {
  Texts texts;
  OptionWords words;
  auto app = build_command(texts, words);
  // Every refusal of the command line ends with status 2, the message and the usage on stderr.
  if (auto message = misplaced_word(words, argc, argv)) {
    // This has to come before the parse, which would take the option word as a value and report
    // nothing.
    std::cerr << "error: " << *message << kUsageTail;
    return {std::nullopt, 2};
  }
  try {
    // Help and version arrive as ParseError too; they print to stdout and end with status 0,
    // unlike the refusals below.
    app->parse(argc, argv);
  } catch (const base::cli::ParseError& e) {
    if (e.kind() == base::cli::ErrorKind::help) {
      std::cout << app->help();
      return {std::nullopt, 0};
    }
    if (e.kind() == base::cli::ErrorKind::version) {
      std::cout << e.what() << '\n';
      return {std::nullopt, 0};
    }
    // An unknown option is what needs naming: the parser would also list the words it then
    // took for the input, or report the input it then missed.
    std::string message = e.what();
    std::vector<std::string> unknown;
    // Of the words the parser could not place, those that start with a dash are the unknown
    // options. A lone "-" is not counted as one.
    for (const auto& word : app->remaining()) {
      if (word.size() > 1 && word[0] == '-') unknown.push_back(word);
    }
    // Only complaints about extra words or a missing input are replaced; a bad value for a known
    // option keeps its own message. One unknown word gives "unknown option --foo", two give
    // "unknown options --foo --bar".
    if (!unknown.empty() && (e.kind() == base::cli::ErrorKind::extras || e.kind() == base::cli::ErrorKind::required)) {
      message = unknown.size() == 1 ? "unknown option " + unknown[0] : "unknown options";
      if (unknown.size() > 1) {
        for (const auto& word : unknown) message += " " + word;
      }
    }
    std::cerr << "error: " << message << kUsageTail;
    return {std::nullopt, 2};
  }
  // Reached only when the parse did not throw, which is the condition from_texts relies on.
  return {from_texts(texts), 0};
}

}  // namespace orvan::annotwell
