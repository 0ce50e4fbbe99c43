// The road for contigs alone: prefiltered translated search, the e-value oracle, the
// organism's nucleotide search and the contig report.
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <sstream>

#include "core_error.hpp"
#include "driver.hpp"
#include "file_text.hpp"
#include "log.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/search/stat/gumbel.hpp"
#include "prefilter.hpp"
#include "report.hpp"
#include "searches.hpp"

namespace orvan::markerhunt {
namespace {

namespace fs = std::filesystem;
namespace utf8 = base::utf8;

const char* const kLogTarget = "markerhunt";

// Takes the whole file into memory, so the text is checked as UTF-8 once, before any caller splits
// it. An unreadable file and one that is not UTF-8 both end in a thrown base::Error; neither
// yields partial text.
std::string read_text_or_fail(const fs::path& path) {
  std::string error;
  auto text = read_whole_file(path, error);
  if (!text) throw base::Error(error);
  if (!utf8::is_valid(*text)) throw base::Error("stream did not contain valid UTF-8");
  // The move is needed: the text sits inside an optional, so returning it by plain dereference
  // would copy the whole file.
  return std::move(*text);
}

// Blank lines are dropped here, so a table given by the user may hold some without yielding hits
// that have no fields.
std::vector<std::string> non_empty_lines(const fs::path& path) {
  std::vector<std::string> out;
  for (std::string& line : lsearch::split_lines(read_text_or_fail(path))) {
    if (!line.empty()) out.push_back(std::move(line));
  }
  return out;
}

// Strict reading of column i, counted from 0. A missing column, an empty or sign-only field, any
// character other than a digit after the sign, and a value beyond 64 bits all give nullopt: "+12"
// reads as 12, "1e5" and "12.0" are refused.
std::optional<std::int64_t> field_as_integer(const std::vector<std::string_view>& f, std::size_t i) {
  if (i >= f.size()) return std::nullopt;
  std::string t(utf8::trim(f[i]));
  if (t.empty() || t == "+" || t == "-") return std::nullopt;
  std::size_t k = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  for (; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return std::nullopt;
  }
  errno = 0;
  const long long v = std::strtoll(t.c_str(), nullptr, 10);
  // On overflow strtoll returns the nearest limit, which would pass for a real value; errno is the
  // only sign of it, hence its reset before the call.
  if (errno == ERANGE) return std::nullopt;
  return v;
}

std::string quoted_path(const fs::path& p) {
  std::string out = "\"";
  for (char c : utf8::decode_lossy(p.string())) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Each line gets its LF back, the last one too, so a dump written from this text can be read again
// through non_empty_lines.
std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::string table_text(const std::vector<ReportRow>& rows) {
  std::ostringstream out;
  report::write_table(rows, out);
  return out.str();
}

}  // namespace

// One length per header, in file order. A header with no sequence under it counts as 0, and text
// before the first header is ignored because there is no entry to add it to.
std::vector<std::uint64_t> fasta_sequence_lengths(const fs::path& path) {
  std::vector<std::uint64_t> lengths;
  const std::string text = read_text_or_fail(path);
  // Lines end at an LF, a CR LF or a lone CR (old Mac files).
  base::TextLines lines(text);
  lines.refuse_joined_line_ends(path.string());
  for (std::string_view line; lines.next(line);) {
    if (!line.empty() && line[0] == '>') {
      lengths.push_back(0);
    } else if (!lengths.empty()) {
      lengths.back() += base::base_count(utf8::trim(line));  // blanks inside a line are no bases
    }
  }
  return lengths;
}

// A single contig above 100,000 bases switches the whole run to the long form; one of exactly
// 100,000 is still short. The reference file is read only in the short form.
OracleLengths oracle_lengths(const fs::path& nucleotide, const fs::path& references) {
  OracleLengths out;
  std::uint64_t total = 0;
  for (std::uint64_t l : fasta_sequence_lengths(nucleotide)) {
    total += l;
    if (l > 100000) out.short_queries = false;
  }
  if (out.short_queries) {
    for (std::uint64_t l : fasta_sequence_lengths(references)) out.database_length += static_cast<double>(l);
  } else {
    // Whole-number division over the sum of all contigs, not contig by contig: 100,001 and 50
    // bases give 100,051 / 3 = 33,350.
    out.database_length = static_cast<double>(total / 3);
  }
  return out;
}

// Recomputes each hit's e-value from its raw score and the two sequence lengths, with a correction
// for alignments that run off a sequence's end, and keeps the lines under the cutoff unchanged and
// in order. The two arguments must come from the same oracle_lengths call, since the flag decides
// which sequence database_length is measured against.
std::vector<std::string> evalue_oracle(const std::vector<std::string>& lines, bool short_queries,
                                       double database_length) {
  auto block = search::gumbel_blk_calc(11, 1, "BLOSUM62");
  if (!block) throw base::Error(block.error().message());
  const search::GumbelBlk& g = *block;
  // The block's slopes belong to its own lambda; this ratio brings them to the 0.267 used in the
  // exponent below. The intercepts g.b, g.beta and g.tau are used as they are.
  const double scale = 0.267 / g.lambda;
  const double a = g.a * scale, alpha = g.alpha * scale, sigma = g.sigma * scale;
  const double vmin = 2 * alpha / 0.267, cmin = 2 * sigma / 0.267;
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    const std::vector<std::string_view> f = split_fields(line, '\t');
    auto qstart = field_as_integer(f, 2), qend = field_as_integer(f, 3), qlen = field_as_integer(f, 4),
         slen = field_as_integer(f, 7), score = field_as_integer(f, 10);
    // A line whose numbers cannot be read is kept, not dropped: the filter removes only hits it
    // has scored.
    if (!qstart || !qend || !qlen || !slen || !score) {
      kept.push_back(line);
      continue;
    }
    double m, n;
    if (short_queries) {
      // Bases skipped before the reading frame starts, counted from the strand's own first base; a
      // start greater than the end marks the reverse strand. With qlen 1000, a hit from 5 to 304
      // has offset 4, so 4 % 3 = 1 base is left out and m = 999 / 3 = 333 codons.
      const std::int64_t offset = *qstart > *qend ? *qlen - *qstart : *qstart - 1;
      m = static_cast<double>((*qlen - offset % 3) / 3);
      n = static_cast<double>(*slen);
    } else {
      // The roles swap for long contigs: n must be the length on the side that database_length
      // counts, here contig bases / 3, because the factor below divides one by the other.
      m = static_cast<double>(*slen);
      n = static_cast<double>(*qlen / 3);
    }
    const double y = static_cast<double>(*score);
    const double mu = a * y + g.b;
    double v = alpha * y + g.beta;
    v = std::isnan(v) ? vmin : std::max(vmin, v);
    const double s = std::sqrt(v);
    // For a normal variable with mean mu and deviation s, P is the probability that it stays below
    // x and p the mean amount by which it does. At x = mu, P is 0.5 and p about 0.4 s.
    auto tail = [&](double x, double& P, double& p) {
      const double F = (x - mu) / s;
      P = std::erfc(-F / std::sqrt(2.0)) / 2;
      p = (x - mu) * P + s * std::exp(-F * F / 2) / std::sqrt(2 * M_PI);
    };
    double Pm, pm, Pn, pn;
    tail(m, Pm, pm);
    tail(n, Pn, pn);
    double c = sigma * y + g.tau;
    c = std::isnan(c) ? cmin : std::max(cmin, c);
    // Stands in for the plain product m * n: the start positions that still leave room for an
    // alignment of this score, with c adding the covariance of the two lengths.
    const double area = pm * pn + c * Pm * Pn;
    const double factor = database_length != 0 ? database_length / n : 1;
    double e = area * 0.041 * std::exp(-0.267 * y) * factor;
    // Written as a negation so that NaN is caught along with negative values; both become 0, and
    // the line is then kept.
    if (!(e >= 0)) e = 0;
    // The division makes the limit stricter than it looks: e must be at most 9e-11, so a hit at
    // 9.5e-11 is dropped.
    if (e / 0.9 <= 1e-10) kept.push_back(line);
  }
  return kept;
}

void run_nucleotide_only(const Cli& cli, const fs::path& nucleotide, const fs::path& folder) {
  base::OutputSet outputs;
  outputs.add_input(nucleotide);
  for (const auto* in : {&cli.lsearchx_tsv, &cli.lsearchn_tsv}) {
    if (*in) outputs.add_input(**in);
  }
  // Without -o the table goes to the standard output: declared as "-", one stream with /dev/stdout.
  add_output_file(outputs, cli.output ? *cli.output : fs::path("-"));
  if (cli.mutation_all) add_output_file(outputs, *cli.mutation_all);
  if (cli.dump_lsearchx) add_output_file(outputs, *cli.dump_lsearchx);

  std::optional<std::string> key;
  // The key becomes part of a file name below, so " Klebsiella pneumoniae " turns into
  // "Klebsiella_pneumoniae".
  if (cli.organism) key = report::replace_byte(utf8::trim(*cli.organism), ' ', '_');
  ReportSettings settings{key, cli.ident_min, cli.coverage_min, cli.plus};
  const unsigned threads = static_cast<unsigned>(cli.threads);

  std::vector<std::string> translated;
  // A table given in replaces the search, the prefilter and the e-value filter together: its lines
  // are used as they stand.
  if (cli.lsearchx_tsv) {
    translated = non_empty_lines(*cli.lsearchx_tsv);
  } else {
    const fs::path base = search_volume_base(folder, "AMRProt");
    const fs::path references = path_present(folder / "AMRProt.fa") ? folder / "AMRProt.fa" : folder / "AMRProt";
    std::optional<FrameSelection> selection;
    // The variable's presence alone turns the prefilter off, even with an empty value; the search
    // then receives no selection.
    if (!std::getenv("MARKERHUNT_SANS_PREFILTRE")) {
      selection = prefilter::run(nucleotide, references, folder, settings, cli.threads);
    }
    log::info(kLogTarget, "Running lsearchx on " + quoted_path(nucleotide) + " vs " + quoted_path(base) + " ...");
    const std::vector<std::string> lines =
        lsearch::run_raw(SearchKind::Lsearchx, nucleotide, base, threads, 0.001, selection);
    const OracleLengths lengths = oracle_lengths(nucleotide, references);
    translated = evalue_oracle(lines, lengths.short_queries, lengths.database_length);
    log::info(kLogTarget, "e-value de l'oracle : " + std::to_string(translated.size()) + " HSP gardés sur " +
                              std::to_string(lines.size()));
  }
  log::info(kLogTarget, "lsearchx : " + std::to_string(translated.size()) + " HSP");
  if (cli.dump_lsearchx) write_output_file(outputs, *cli.dump_lsearchx, joined_lines(translated));

  // Stays unset when there is no organism, or no table and no nucleotide file for it; a search
  // that ran and found nothing gives an empty list instead. A given lsearchn table is read only
  // when an organism is named.
  std::optional<std::vector<std::string>> nucleotide_lines;
  if (key) {
    if (cli.lsearchn_tsv) {
      nucleotide_lines = non_empty_lines(*cli.lsearchn_tsv);
    } else {
      const fs::path dna = folder / ("AMR_DNA-" + *key + ".fa");
      if (path_present(dna)) {
        // The update indexes the file under its name without ".fa"; the search is given that
        // database, or the one built under the whole name when there is one.
        const fs::path dna_base = search_volume_base(folder, "AMR_DNA-" + *key);
        log::info(kLogTarget, "Running lsearchn on " + quoted_path(nucleotide) + " vs " + quoted_path(dna) + " ...");
        nucleotide_lines = lsearch::run_raw(SearchKind::Lsearchn, nucleotide, dna_base, threads, 1e-20, std::nullopt);
      }
    }
    if (*key == "Escherichia" && cli.plus) {
      log::warn(kLogTarget, "--plus -O Escherichia : Calloxen n'est pas porté, gènes stx non rapportés");
    }
  }
  auto [rows, mutation_rows] =
      report::build_rows(folder, settings, translated, nucleotide_lines, cli.mutation_all.has_value());
  const std::string report_text = table_text(rows);
  if (cli.output) {
    write_output_file(outputs, *cli.output, report_text);
  } else {
    write_standard_output(report_text);
  }
  if (cli.mutation_all) write_output_file(outputs, *cli.mutation_all, table_text(mutation_rows));
  // Must come after the last write_output_file. A failure earlier throws past it, so the set is
  // not committed, though a report already sent to standard output cannot be taken back.
  outputs.commit();
  log::info(kLogTarget, "TSV written (" + std::to_string(rows.size()) + " rows)");
}

}  // namespace orvan::markerhunt
