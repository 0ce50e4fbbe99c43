/*
 * Turns the command line into an Options value, a request for help or version, or one text with
 * all the errors, and works out the default database paths. The table kSpecs drives it: opctl
 * expands it into a sorted list of accepted spellings, find_option resolves a typed word against
 * that list, and usage_text prints it. An option's id is its index in kSpecs, and set_bool,
 * set_text and parse use these indexes as bare numbers, so moving a row means changing them as
 * well. Database paths that parse leaves empty are filled by with_db_defaults, which looks beside
 * the running executable.
 */
#include "orvan/seqtyper/cli.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "orvan/base/utf8.hpp"

namespace orvan::seqtyper::cli {
namespace fs = std::filesystem;
namespace {

// A flag can just be turned on, a sw also accepts the "no" and "no-" forms, and the other three
// take a value.
enum class Kind { flag, sw, text, integer, real };

// One row of the option table. A heading opens a new section in the help and covers the rows up to
// the next one. A null desc hides the option from the help and also stops it from being
// abbreviated.
struct Spec {
  const char* name;
  Kind kind;
  // Used for the help text alone. parse starts from a default Options and does not read this
  // field, so changing it here does not change what the program does.
  const char* def;  // nullptr: none; "@..." a database path
  const char* heading;
  const char* desc;
};

// The position in this list is the option's id: threads is 5, minid 21, lsearch-lib 26, mlst-root
// 28. Inserting a row shifts the ids after it, and the numbers in set_bool, set_text and parse
// must then move too.
constexpr std::array<Spec, 29> kSpecs = {{
    {"help", Kind::flag, nullptr, "GENERAL", "This help"},
    {"version", Kind::flag, nullptr, nullptr, "Print version and exit"},
    {"check", Kind::sw, "0", nullptr, "Just check dependencies and exit"},
    {"skipcheck", Kind::sw, "0", nullptr, "Skip dependency check at runtime"},
    {"quiet", Kind::sw, "0", nullptr, "Quiet - no stderr output"},
    {"threads", Kind::integer, "1", nullptr, "Number of LSEARCH threads (suggest GNU Parallel instead)"},
    {"debug", Kind::sw, "0", nullptr, "Verbose debug output to stderr"},
    {"fofn", Kind::text, "", nullptr, "File of input filenames to use"},
    {"scheme", Kind::text, "", "SCHEME", "Do not auto-detect, force this scheme"},
    {"info", Kind::sw, "0", nullptr, "More information about schemes"},
    {"list", Kind::sw, "0", nullptr, "List available MLST scheme names"},
    {"longlist", Kind::sw, "0", nullptr, "List allelles for all MLST schemes"},
    {"exclude", Kind::text, "ecoli,abaumannii,vcholerae_2,senterica_achtman_2", nullptr, "Ignore these schemes"},
    {"full", Kind::sw, "0", "OUTPUT FORMAT", "More detailed output format (recommended)"},
    {"legacy", Kind::sw, "0", nullptr, "Use old legacy output with allele header row (requires --scheme)"},
    {"csv", Kind::sw, "0", nullptr, "Output CSV instead of TSV"},
    {"label", Kind::text, "", nullptr, "Replace FILE with this name instead"},
    {"nopath", Kind::sw, "0", nullptr, "Strip filename paths from FILE column"},
    {"outfile", Kind::text, "", "OUTPUT FILES", "Save output to this file [STDOUT]"},
    {"novel", Kind::text, "", nullptr, "Save novel alleles to this FASTA file"},
    {"json", Kind::text, "", nullptr, "Also write results to this file in JSON format"},
    {"minid", Kind::real, "95", "SCORING", "DNA %identity of full allelle to consider similar/'~''"},
    {"mincov", Kind::real, "50", nullptr, "DNA %cov to report partial/'?' allele"},
    {"minscore", Kind::real, "50", nullptr, "Minumum score out of 100 to match a scheme (when auto --scheme)"},
    {"lsearchdb", Kind::text, "@lsearch/mlst.fa", "DATABASE", "LSEARCH database prefix"},
    {"datadir", Kind::text, "@pubmlst", nullptr, "PubMLST data folders"},
    {"lsearch-lib", Kind::flag, nullptr, nullptr, nullptr},
    {"lsearch-bin", Kind::text, nullptr, nullptr, nullptr},
    {"mlst-root", Kind::text, nullptr, nullptr, nullptr},
}};

// One accepted spelling of an option. For "no-csv" the name is "no-csv", the base is "csv", the
// kind is 1, and the id is the one it shares with "csv" and "nocsv".
struct Entry {
  std::string name;
  std::string base;
  bool abbreviable;
  int kind;  // 0 on, 1 off, 2 text, 3 integer, 4 real
  int id;
};

// Expands the table so that a sw row gives three entries and the others one. Sorting by name fixes
// the order in which find_option lists the candidates of an ambiguous word.
std::vector<Entry> opctl() {
  std::vector<Entry> out;
  for (int id = 0; id < static_cast<int>(kSpecs.size()); ++id) {
    const Spec& s = kSpecs[id];
    bool abbr = s.desc != nullptr;
    int kind = s.kind == Kind::text ? 2 : s.kind == Kind::integer ? 3 : s.kind == Kind::real ? 4 : 0;
    out.push_back({s.name, s.name, abbr, kind, id});
    if (s.kind == Kind::sw) {
      out.push_back({std::string("no") + s.name, s.name, abbr, 1, id});
      out.push_back({std::string("no-") + s.name, s.name, abbr, 1, id});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
  return out;
}

const Entry* exact(const std::vector<Entry>& entries, const std::string& name) {
  for (auto& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

// Resolves a lower-cased word in steps: a hidden option typed in full, then a prefix that fits one
// entry, then an entry spelled exactly like the word, and last a prefix whose hits all mean the
// same choice. "min" fits mincov, minid and minscore and is refused as ambiguous, while "li" fits
// list alone. On failure it adds a message to errors and returns null.
const Entry* find_option(const std::vector<Entry>& entries, const std::string& typed, const std::string& starter,
                         std::string& errors) {
  for (auto& e : entries)
    if (!e.abbreviable && e.name == typed) return &e;
  std::string name = typed;
  // The empty word is a prefix of every name, so it skips the search and ends in the "Missing
  // option" message. A lone "+" gets here.
  if (!typed.empty()) {
    std::vector<const Entry*> hits;
    for (auto& e : entries)
      if (e.abbreviable && e.name.compare(0, typed.size(), typed) == 0) hits.push_back(&e);
    if (hits.size() == 1) return hits[0];
    if (hits.size() > 1) {
      const Entry* same = nullptr;
      int nsame = 0;
      for (auto* h : hits)
        if (h->name == typed) same = h, ++nsame;
      if (nsame == 1) return same;
      std::vector<std::string> opts;
      for (auto* h : hits) {
        // Both negated spellings are reduced to one form, so nocsv and no-csv count as one choice
        // and not as an ambiguity.
        std::string o = h->kind == 1 ? "no" + h->base : h->base;
        if (std::find(opts.begin(), opts.end(), o) == opts.end()) opts.push_back(o);
      }
      if (opts.size() == 1) {
        name = opts[0];
      } else {
        std::string list;
        // Lists the matching entries and not the reduced choices, so both negated spellings can
        // appear in the message.
        for (std::size_t i = 0; i < hits.size(); ++i) list += (i ? ", " : "") + hits[i]->name;
        errors += "Option " + typed + " is ambiguous (" + list + ")\n";
        return nullptr;
      }
    }
  }
  if (const Entry* e = exact(entries, name)) return e;
  if (typed.empty())
    errors += "Missing option after " + starter + "\n";
  else
    errors += "Unknown option: " + typed + "\n";
  return nullptr;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Accepts an optional sign, then underscores, then a digit followed by digits and underscores:
// "+1_000" passes, while "", "-" and "_" do not. The size of the number is left to as_threads.
bool valid_integer(std::string_view v) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  while (i < v.size() && v[i] == '_') ++i;
  if (i >= v.size() || !is_digit(v[i])) return false;
  for (; i < v.size(); ++i)
    if (!is_digit(v[i]) && v[i] != '_') return false;
  return true;
}

// Unlike valid_integer, this takes no underscore right after the sign. A dot needs something after
// it and so does an exponent mark: ".5" and "1e-3" pass, "5." and "1e" fail.
bool valid_real(std::string_view v) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
  if (i >= v.size() || !(is_digit(v[i]) || v[i] == '.')) return false;
  while (i < v.size() && (is_digit(v[i]) || v[i] == '_')) ++i;
  if (i < v.size() && v[i] == '.') {
    ++i;
    std::size_t s = i;
    while (i < v.size() && (is_digit(v[i]) || v[i] == '_')) ++i;
    if (i == s) return false;
  }
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
    std::size_t s = i;
    while (i < v.size() && (is_digit(v[i]) || v[i] == '_')) ++i;
    if (i == s) return false;
  }
  return i == v.size();
}

std::string strip_underscores(std::string_view v) {
  std::string s;
  for (char c : v)
    if (c != '_') s.push_back(c);
  return s;
}

// Clamps instead of failing: "1_000" gives 1000, "-5" gives 0 and "5000000000" gives 4294967295,
// which is also the answer for text that is not a number.
std::uint32_t as_threads(std::string_view v) {
  std::string s = strip_underscores(v);
  std::size_t i = 0;
  bool neg = false;
  // Steps over either sign, but remembers just the minus.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i >= s.size()) return 4294967295u;
  __int128 value = 0;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return 4294967295u;
    // Beyond the 128-bit range the text cannot be read as a number at all.
    constexpr __int128 kMax = static_cast<__int128>((static_cast<unsigned __int128>(1) << 127) - 1);
    // Tested before the multiplication, because signed overflow is undefined in C++. The next
    // value fits exactly when the present one is at most (kMax - digit) / 10.
    if (value > (kMax - (s[i] - '0')) / 10) return 4294967295u;
    value = value * 10 + (s[i] - '0');
  }
  if (neg) return 0;
  return value > 4294967295 ? 4294967295u : static_cast<std::uint32_t>(value);
}

double as_float(std::string_view v) {
  std::string s = strip_underscores(v);
  if (s.empty()) return 0;
  // Read as a 64-bit float reads it: a value beyond the range is infinite (or rounds to 0), not a
  // text that cannot be read (--minscore 1e999 must keep every scheme out, not let all in).
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it cannot use, so the text counts as a number only if the
  // end pointer has reached its end.
  return end == s.c_str() + s.size() ? d : 0;
}

// The array is indexed by option id, with nulls where the id belongs to an option that is not a
// switch. Id 26 lies beyond the array and is handled first; the bound is tested before the index
// is used.
void set_bool(Options& o, int id, bool on) {
  bool* fields[] = {nullptr, nullptr, &o.check,    &o.skipcheck, &o.quiet, nullptr,   &o.debug, nullptr, nullptr,
                    &o.info, &o.list, &o.longlist, nullptr,      &o.full,  &o.legacy, &o.csv,   nullptr, &o.nopath};
  if (id == 26)
    o.lsearch_lib = on;
  else if (id < 18 && fields[id])
    *fields[id] = on;
}

// The case numbers are ids of the text rows in kSpecs. An id without a case is ignored silently,
// so a new text option needs a case here to have an effect.
void set_text(Options& o, int id, const std::string& v) {
  switch (id) {
    case 7:
      o.fofn = v;
      break;
    case 8:
      o.scheme = v;
      break;
    case 12:
      o.exclude = v;
      break;
    case 16:
      o.label = v;
      break;
    case 18:
      o.outfile = v;
      break;
    case 19:
      o.novel = v;
      break;
    case 20:
      o.json = v;
      break;
    case 24:
      o.lsearchdb = v;
      break;
    case 25:
      o.datadir = v;
      break;
    case 27:
      o.lsearch_bin = v;
      break;
    case 28:
      o.mlst_root = v;
      break;
    default:
      break;
  }
}

void write_stderr(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

// Reads the arguments from left to right and goes on after a mistake, so that one run reports all
// of them. An option given twice keeps its later value.
ParseOutcome parse(const std::vector<std::string>& args) {
  // Built once per process. find_option returns pointers into this list, so it must not change
  // afterwards.
  static const std::vector<Entry> entries = opctl();
  Options o;
  std::string errors;
  for (std::size_t qi = 0; qi < args.size(); ++qi) {
    const std::string& a = args[qi];
    // An empty argument, a lone dash and anything that starts with neither '-' nor '+' counts as
    // an input file. Files and options may be mixed.
    if (a.empty() || a == "-" || (a[0] != '-' && a[0] != '+')) {
      o.files.push_back(a);
      continue;
    }
    if (a == "--") {
      o.files.insert(o.files.end(), args.begin() + static_cast<std::ptrdiff_t>(qi) + 1, args.end());
      break;
    }
    // "--threads=4" splits into the starter "--", the name "threads" and the attached value "4". A
    // single '-' or '+' also introduces a long name, so "-threads" means the same option.
    std::string starter = a.size() >= 3 && a.compare(0, 2, "--") == 0 ? "--" : a.substr(0, 1);
    std::string rest = a.substr(starter.size());
    std::optional<std::string> attached;
    // The search starts at the second character so that a name cannot be empty: "--=x" is looked
    // up as "=x" and reported as unknown.
    auto eq = rest.find('=', 1);
    if (!rest.empty() && eq != std::string::npos) {
      attached = rest.substr(eq + 1);
      rest.resize(eq);
    }
    std::string lower = rest;
    // Only the name is lowered; an attached value was split off above and keeps its case.
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const Entry* e = find_option(entries, lower, starter, errors);
    if (!e) continue;
    if (e->kind <= 1) {
      if (attached) {
        errors += "Option " + e->name + " does not take an argument\n";
        continue;
      }
      // Help and version end the parse at once, even after mistakes. The messages gathered so far
      // are written first, as they would otherwise be lost with the return.
      if (e->id == 0 || e->id == 1) {
        write_stderr(errors);
        if (e->id == 0) return Help{};
        return Version{};
      }
      set_bool(o, e->id, e->kind == 0);
      continue;
    }
    std::string value;
    if (attached && !attached->empty()) {
      value = *attached;
    } else if (!attached && qi + 1 < args.size()) {
      // The next argument is taken whatever it looks like, so "--label --csv" sets the label to
      // "--csv", and a negative number can be given as a value. An attached but empty value, as in
      // "--label=", is an error instead.
      value = args[++qi];
    } else {
      errors += "Option " + e->name + " requires an argument\n";
      continue;
    }
    std::string_view checked = value;
    if (!checked.empty() && checked.back() == '\n') checked.remove_suffix(1);
    if (e->kind == 3) {
      if (!valid_integer(checked)) {
        errors += "Value \"" + value + "\" invalid for option " + e->name + " (number expected)\n";
        continue;
      }
      o.threads = as_threads(value);
      o.threads_given = true;
    } else if (e->kind == 4) {
      if (!valid_real(checked)) {
        errors += "Value \"" + value + "\" invalid for option " + e->name + " (real number expected)\n";
        continue;
      }
      double d = as_float(value);
      if (e->id == 21)
        o.minid = d;
      else if (e->id == 22)
        o.mincov = d;
      else
        o.minscore = d;
    } else {
      set_text(o, e->id, value);
    }
  }
  // Done after the loop, so that an explicit --lsearchdb or --datadir wins over --mlst-root in
  // whatever order they were given.
  if (o.mlst_root) {
    fs::path root = *o.mlst_root;
    if (o.lsearchdb.empty()) o.lsearchdb = base::utf8::decode_lossy((root / "db/lsearch/mlst.fa").string());
    if (o.datadir.empty()) o.datadir = base::utf8::decode_lossy((root / "db/pubmlst").string());
  }
  if (!errors.empty()) return ParseError{errors};
  return o;
}

// Works on a copy and fills in just the empty paths, so paths set by the user or through
// --mlst-root stay.
Options Options::with_db_defaults() const {
  Options o = *this;
  if (o.datadir.empty()) o.datadir = db_default("pubmlst");
  if (o.lsearchdb.empty()) o.lsearchdb = db_default("lsearch/mlst.fa");
  return o;
}

// Prefers the name of the real executable, which differs from argv0 when the program is started
// through a symbolic link. Where /proc cannot be read it falls back to the last part of argv0,
// then to "mlst".
std::string exe_name(const std::string& argv0) {
  std::error_code ec;
  auto self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && self.has_filename()) return base::utf8::decode_lossy(self.filename().string());
  if (argv0.empty()) return "mlst";
  fs::path p = argv0;
  return p.has_filename() ? p.filename().string() : argv0;
}

// The link leads to the real file, so the database folders are still found when the program is
// started through a symbolic link elsewhere. The current directory is the fallback.
std::string real_bin_dir() {
  std::error_code ec;
  auto self = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !self.has_parent_path()) return ".";
  return self.parent_path().string();
}

// canonical fails for a path that does not exist; the text with its ".." is returned then, so the
// caller still has a path to show.
std::string default_db_path(const std::string& name) {
  fs::path p = fs::path(real_bin_dir()) / ".." / "db" / name;
  std::error_code ec;
  auto canon = fs::canonical(p, ec);
  return ec ? p.string() : canon.string();
}

// Tries in turn the db folder, the bundle folder, the existing parent folder with the name added,
// and last the plain default path. The error_code forms are used so that a missing path leads to
// the next try and not to an exception.
std::string db_default(const std::string& relative) {
  fs::path p = fs::path(real_bin_dir()) / ".." / "db" / relative;
  std::error_code ec;
  // A bundle keeps the typing data in databases/mlst beside its bin folder: used when the
  // db folder does not hold it.
  if (!fs::exists(p, ec)) {
    const fs::path bundled = fs::path(real_bin_dir()) / ".." / "databases" / "mlst" / relative;
    if (fs::exists(bundled, ec)) {
      auto c = fs::canonical(bundled, ec);
      if (!ec) return base::utf8::decode_lossy(c.string());
    }
  }
  if (fs::exists(p, ec)) {
    auto c = fs::canonical(p, ec);
    if (!ec) return base::utf8::decode_lossy(c.string());
  }
  // The name can be a database prefix without a file of exactly that name, so an existing parent
  // folder is enough to give a clean absolute path.
  if (fs::exists(p.parent_path(), ec)) {
    auto c = fs::canonical(p.parent_path(), ec);
    if (!ec) return base::utf8::decode_lossy((c / p.filename()).string());
  }
  return base::utf8::decode_lossy(default_db_path(relative));
}

std::string usage_text(const std::string& program) {
  std::string out = "SYNOPSIS\n  Automatic MLST calling from assembled contigs\nUSAGE\n";
  out += "  % " + program + " --longlist                                        # list known schemes\n";
  out += "  % " + program + " [options] <contigs.{fasta,gbk,embl}[.gz]          # auto-detect scheme\n";
  out += "  % " + program + " --scheme <scheme> <contigs.{fasta,gbk,embl}[.gz]> # force a scheme\n";
  for (auto& s : kSpecs) {
    if (!s.desc) continue;
    if (s.heading) out += std::string(s.heading) + "\n";
    std::string left = s.name;
    if (s.kind == Kind::text) left += " STR";
    if (s.kind == Kind::integer) left += " INT";
    if (s.kind == Kind::real) left += " NUM";
    // Pads to the column of the descriptions but never cuts, since resize is skipped for longer
    // text.
    if (left.size() < 15) left.resize(15, ' ');
    out += "  --" + left + " " + s.desc;
    // A sw prints OFF whatever its def says. A def that starts with '@' is shown as the path
    // db_default finds on this machine, and an empty one as ''.
    if (s.kind == Kind::sw)
      out += " (default OFF)";
    else if (s.def && s.def[0] == '@')
      out += " (default '" + db_default(s.def + 1) + "')";
    else if (s.def)
      out += std::string(" (default '") + s.def + "')";
    out += "\n";
  }
  out += "HOMEPAGE\n  ORVAN ARG VIVADURIR - seqtyper, sequence typing of assembled genomes\n";
  return out;
}

}  // namespace orvan::seqtyper::cli
