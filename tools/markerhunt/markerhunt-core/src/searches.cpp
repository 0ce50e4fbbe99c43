// Sequence searches through the search library's in-process entries.
#include "searches.hpp"

#include <unistd.h>

#include <cstdlib>

#include "core_error.hpp"
#include "file_text.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/search/cli/entries.hpp"
#include "scratch_file.hpp"
#include "tsv_reader.hpp"

namespace orvan::markerhunt {
namespace {

namespace fs = std::filesystem;
namespace cli = search::cli;

// parse_hits reads these fifteen columns by position, from qseqid as field 0 to slen as field 14,
// so a column added, dropped or moved here needs the same change there.
const char* const kHitFormat =
    "6 qseqid sseqid stitle pident length mismatch gapopen qstart qend sstart send evalue "
    "bitscore qlen slen";
// Eleven columns that run_raw hands on as unparsed lines, so whoever decodes those lines depends
// on this order.
const char* const kRawFormat = "6 qseqid stitle qstart qend qlen sstart send slen qseq sseq score";

cli::CommonArgs common(const fs::path& query, const fs::path& database, const fs::path& out, const char* format,
                       double evalue, unsigned threads) {
  cli::CommonArgs c;
  c.query = base::utf8::decode_lossy(query.string());
  c.db = base::utf8::decode_lossy(database.string());
  c.out = out.string();
  c.outfmt = format;
  c.evalue = evalue;
  // A thread count of 0 becomes 1; other counts pass unchanged.
  c.num_threads = threads == 0 ? 1 : threads;
  c.max_target_seqs = 10000;
  return c;
}

// The dust text is the one search setting left to the caller: run passes "20 64 1" and run_raw
// passes "no".
cli::LsearchnArgs nucleotide_args(cli::CommonArgs c, const char* dust) {
  cli::LsearchnArgs a;
  a.common = std::move(c);
  a.strand = "both";
  a.dust = dust;
  // One point per match and minus two per mismatch: 20 matches with 2 mismatches give 20 - 4 = 16
  // before gap costs.
  a.reward = 1;
  a.penalty = -2;
  a.mask_lookup_only = true;
  a.ungapped = false;
  return a;
}

// run asks for genetic code 1 and run_raw for 11, so the two can translate the same query
// differently.
cli::LsearchxArgs translated_args(cli::CommonArgs c, std::uint32_t gencode) {
  cli::LsearchxArgs a;
  a.common = std::move(c);
  a.matrix = "BLOSUM62";
  a.seg = "no";
  a.strand = "both";
  a.query_gencode = gencode;
  return a;
}

// Runs the search, then loads the file it wrote into memory. The failures handled here call keep()
// before throwing, because the caller's ScratchFile is destroyed while the exception unwinds and
// would otherwise delete the output. On success the file goes away when the caller returns, by
// which time its text is held in memory.
template <class F>
std::string run_into(ScratchFile& out, SearchKind kind, F&& search) {
  try {
    search();
  } catch (const std::exception& e) {
    out.keep();
    throw CoreError(CoreErrorKind::Lsearch, std::string(kind_text(kind)) + " lib call failed: " + e.what());
  }
  std::string error;
  auto text = read_whole_file(out.path(), error);
  if (!text) {
    out.keep();
    throw CoreError(CoreErrorKind::Io, error);
  }
  if (!base::utf8::is_valid(*text)) {
    out.keep();
    throw CoreError(CoreErrorKind::Io, "stream did not contain valid UTF-8");
  }
  // The string sits inside a named optional, so it has to be moved out explicitly to avoid copying
  // the whole report.
  return std::move(*text);
}

// The report's numbers: decimal floating-point text (an exponent, inf and nan allowed, no
// hexadecimal form, no blank) and signed 32-bit decimal integers.
template <class T>
bool parse_number(std::string_view s, T& out) {
  if constexpr (std::is_same_v<T, double>) {
    std::string reason;
    const auto v = tsv::parse_float(s, reason);
    if (!v) return false;
    out = *v;
    return true;
  } else {
    std::string t(s);
    std::size_t i = (t.size() > 0 && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i == t.size()) return false;
    // The digits are checked first because strtoll by itself skips leading blanks and stops
    // quietly at trailing text such as "12x".
    for (std::size_t k = i; k < t.size(); ++k) {
      if (t[k] < '0' || t[k] > '9') return false;
    }
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    // errno catches values too large for long long, and the range test catches the rest:
    // "2147483648" converts without error but is refused.
    if (errno || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<T>(v);
    return true;
  }
}

}  // namespace

const char* kind_text(SearchKind kind) {
  switch (kind) {
    case SearchKind::Lsearchp:
      return "Lsearchp";
    case SearchKind::Lsearchn:
      return "Lsearchn";
    case SearchKind::Lsearchx:
      break;
  }
  return "Lsearchx";
}

namespace lsearch {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string_view line : text_lines(text)) lines.emplace_back(line);
  return lines;
}

std::vector<LsearchHit> parse_hits(const std::string& text, SearchKind program) {
  std::vector<LsearchHit> hits;
  for (const std::string& line : split_lines(text)) {
    const std::vector<std::string_view> f = split_fields(line, '\t');
    // Extra fields are tolerated; a line with fewer than fifteen is skipped without an error.
    if (f.size() < 15) continue;
    LsearchHit h;
    h.qseqid = f[0];
    h.sseqid = f[1];
    h.stitle = f[2];
    // One unreadable number drops the whole hit, so no record gets through with some of its fields
    // still at their zero defaults.
    const bool ok = parse_number(f[3], h.pident) && parse_number(f[4], h.length) && parse_number(f[5], h.mismatch) &&
                    parse_number(f[6], h.gapopen) && parse_number(f[7], h.qstart) && parse_number(f[8], h.qend) &&
                    parse_number(f[9], h.sstart) && parse_number(f[10], h.send) && parse_number(f[11], h.evalue) &&
                    parse_number(f[12], h.bitscore) && parse_number(f[13], h.qlen) && parse_number(f[14], h.slen);
    if (!ok) continue;
    h.program = program;
    hits.push_back(std::move(h));
  }
  return hits;
}

std::vector<LsearchHit> run(SearchKind program, const fs::path& query, const fs::path& database, unsigned threads) {
  ScratchFile out("markerhunt-lsearch-" + std::to_string(::getpid()) + "-" + kind_text(program) + ".tsv");
  // The e-value limit is fixed at 10.0 here, whereas run_raw takes it from its caller.
  const cli::CommonArgs c = common(query, database, out.path(), kHitFormat, 10.0, threads);
  const std::string text = run_into(out, program, [&] {
    if (program == SearchKind::Lsearchp) {
      cli::LsearchpArgs a;
      a.common = c;
      a.matrix = "BLOSUM62";
      a.seg = "12 2.2 2.5";
      a.comp_based_stats = 2;
      cli::lsearchp::run(std::move(a));
    } else if (program == SearchKind::Lsearchn) {
      cli::lsearchn::run(nucleotide_args(c, "20 64 1"));
    } else {
      cli::lsearchx::run_restricted(translated_args(c, 1), std::nullopt);
    }
  });
  return parse_hits(text, program);
}

std::vector<std::string> run_raw(SearchKind program, const fs::path& query, const fs::path& database, unsigned threads,
                                 double evalue, const std::optional<FrameSelection>& restriction) {
  // Refused before the scratch folder is created, so there is nothing to clean up.
  if (program == SearchKind::Lsearchp) throw base::Error("erreur interne : run_raw : lsearchp non utilisé");
  ScratchFile out("markerhunt-raw-" + std::to_string(::getpid()) + "-" + kind_text(program) + ".tsv");
  cli::CommonArgs c = common(query, database, out.path(), kRawFormat, evalue, threads);
  const std::string text = run_into(out, program, [&] {
    if (program == SearchKind::Lsearchn) {
      cli::lsearchn::run(nucleotide_args(c, "no"));
    } else {
      // Has to be set before translated_args copies c; the nucleotide branch leaves the word size
      // at its default.
      c.word_size = 3;
      cli::lsearchx::run_restricted(translated_args(c, 11), restriction);
    }
  });
  std::vector<std::string> lines;
  for (std::string& line : split_lines(text)) {
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace lsearch
}  // namespace orvan::markerhunt
