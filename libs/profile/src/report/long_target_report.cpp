/*
 * Builds the text report and the per-hit table of a long-target nucleotide search, both returned
 * as strings. The report is a run header followed by one section per model; each section picks its
 * hits out of the shared list by query name, so hits of several models may be mixed in one vector.
 * The table walks the same list once. Neither sorts, and both print hits in the order given,
 * guided by the reported flag, so ranking and thresholds must be settled before the call.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "orvan/profile/nucleotide_search.hpp"
#include "orvan/profile/numfmt.hpp"

namespace orvan::profile {
namespace {

const char* const kSeparator = "# - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -\n";

// Counts the digits of the magnitude only, without a minus sign: 0 gives 1 and 12345 gives 5.
std::size_t digits(std::int64_t v) { return fmt::formatted_size("{}", v < 0 ? -v : v); }

// NaN and infinities get fixed spellings here, whatever the number of decimals; callers pad the
// text themselves.
std::string fixed(double x, int decimals) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  return fmt::format("{:.{}f}", x, decimals);
}

// The stored bias is in nats; dividing by ln 2 gives bits, so 0.693 prints as 1.0.
double bias_bits(const LongTargetHit& h) { return static_cast<double>(h.bias) / std::log(2.0); }

// The description cut to `width` bytes, backed off to the start of a UTF-8 character.
std::string cut_description(const std::string& d, std::size_t width) {
  if (d.size() <= width) return d;
  // The byte at this index is the first one dropped. If it is a continuation byte, the cut falls
  // inside a character and moves back to its lead byte. For "aé" (bytes 61 C3 A9) and width 2, the
  // index goes from 2 to 1 and "a" is returned.
  std::size_t at = width;
  while (at > 0 && (static_cast<unsigned char>(d[at]) & 0xC0) == 0x80) --at;
  return d.substr(0, at);
}

// Hits and counters are both looked up by the model's name, so two models with the same name would
// show the same hits and figures. R is the number of residues searched, counted over both strands
// when both were scanned.
void model_section(std::string& out, const Hmm& hmm, const NprofengArgs& args, const std::vector<LongTargetHit>& hits,
                   std::uint64_t ntargets, std::uint64_t R, const std::map<std::string, LongTargetCounters>& counters) {
  std::vector<const LongTargetHit*> mine, reported;
  std::size_t namew = 8, posw = 6;
  // Widths are taken over all hits of this model, reported or not, so a long name that is never
  // printed can still widen the column.
  for (const auto& h : hits) {
    if (h.query_name != hmm.name) continue;
    mine.push_back(&h);
    if (h.reported) reported.push_back(&h);
    namew = std::max(namew, h.target_name.size());
    posw = std::max({posw, digits(h.ali_start), digits(h.ali_end)});
  }
  // What remains of the line goes to the description, but at least 32 bytes. With namew 8, posw 6
  // and textw 120, used is 52 and descw 68. The comparison comes before the subtraction so that a
  // narrow textw yields 0, not a wrapped value.
  const std::size_t used = namew + 2 * posw + 32;
  const std::size_t descw =
      args.notextw ? SIZE_MAX : std::max<std::size_t>(32, args.textw > used ? args.textw - used : 0);
  out += fmt::format("Query:       {}  [M={}]\n", hmm.name, hmm.m);
  if (hmm.accession && !hmm.accession->empty()) out += fmt::format("Accession:   {}\n", *hmm.accession);
  if (hmm.description && !hmm.description->empty()) out += fmt::format("Description: {}\n", *hmm.description);
  out += "Scores for complete hits:\n";
  out += fmt::format("  {:>9} {:>6} {:>5}  {:<{}} {:>{}} {:>{}}  Description\n", "E-value", " score", " bias",
                     "Sequence", namew, "start", posw, "end", posw);
  out += fmt::format("  {:>9} {:>6} {:>5}  {:<{}} {:>{}} {:>{}}  -----------\n", "-------", "------", "-----",
                     "--------", namew, "-----", posw, "-----", posw);
  if (reported.empty()) out += "\n   [No hits detected that satisfy reporting thresholds]\n";
  for (const auto* h : reported) {
    out += fmt::format("  {} {:>6} {:>5}  {:<{}} {:>{}} {:>{}} {}\n", format_g2(h->evalue), fixed(h->score, 1),
                       fixed(bias_bits(*h), 1), h->target_name, namew, h->ali_start, posw, h->ali_end, posw,
                       cut_description(h->target_description, descw));
  }
  out += "\n\n";
  out += fmt::format("Annotation for each hit {}:\n", args.noali ? "" : " (and alignments)");
  if (reported.empty()) out += "\n   [No targets detected that satisfy reporting thresholds]\n";
  for (const auto* h : reported) {
    out += fmt::format(">> {}  {}\n", h->target_name, h->target_description);
    out +=
        "    score  bias    Evalue   hmmfrom    hmm to     alifrom    ali to      envfrom    env to       sq len      "
        "acc\n";
    out +=
        "   ------ ----- ---------   -------   -------    --------- ---------    --------- ---------    ---------    "
        "----\n";
    const auto L = static_cast<std::int64_t>(h->target_length);
    // A bracket shows that the span touches the end of the target, a dot that it stops short: with
    // L 1000, 1 to 1000 gives "[]" and 5 to 1000 gives ".]".
    auto marks = [&](std::int64_t from, std::int64_t to) {
      return std::string(1, from == 1 ? '[' : '.') + (to == L ? ']' : '.');
    };
    // The inclusion mark is derived here from the E-value, and a value equal to inc_e still counts
    // as included.
    const char mark = h->evalue <= args.inc_e ? '!' : '?';
    out += fmt::format(" {} {:>6} {:>5} {} {:>9} {:>9} {}{} {:>9} {:>9} {} {:>9} {:>9} {} {:>9}    {:>4}\n", mark,
                       fixed(h->score, 1), fixed(bias_bits(*h), 1), format_g2(h->evalue), h->model_from, h->model_to,
                       h->model_from == 1 ? '[' : '.', h->model_to == hmm.m ? ']' : '.', h->ali_start, h->ali_end,
                       marks(h->ali_start, h->ali_end), h->env_start, h->env_end, marks(h->env_start, h->env_end),
                       h->target_length, fixed(h->mean_posterior, 2));
    if (args.noali) {
      out += "\n";
      continue;
    }
    out += fmt::format("\n  Alignment:\n  score: {} bits\n", fixed(h->score, 1));
    // Width 0 stands for unlimited lines, as in ReportSettings. A hit without a stored alignment
    // gets just the score line above.
    if (h->alignment) write_alignment_display(out, *h->alignment, args.notextw ? 0 : args.textw, args.acc);
    out += "\n";
  }
  out += "\n\n";
  LongTargetCounters c;
  if (auto it = counters.find(hmm.name); it != counters.end()) c = it->second;
  // With no residues the divisor becomes 1, which avoids dividing by zero; the fractions below
  // then equal the raw counts.
  const double D = R ? static_cast<double>(R) : 1.0;
  out += "Internal pipeline statistics summary:\n-------------------------------------\n";
  out += fmt::format("Query model(s):              {:>15}  ({} nodes)\n", 1, hmm.m);
  out += fmt::format("Target sequences:            {:>15}  ({} residues searched)\n", ntargets, R);
  const std::pair<const char*, std::uint64_t> rows[] = {{"Residues passing SSV filter: ", c.past_msv},
                                                        {"Residues passing bias filter:", c.past_bias},
                                                        {"Residues passing Vit filter: ", c.past_viterbi},
                                                        {"Residues passing Fwd filter: ", c.past_forward}};
  // Matched to rows by index, so both arrays must keep the same order. These are fixed figures,
  // not read from the arguments.
  const double expected[] = {0.02, 0.02, 0.003, 0.00003};
  for (int i = 0; i < 4; ++i) {
    out += fmt::format("{}{:>15}  ({}); expected ({})\n", rows[i].first, rows[i].second,
                       format_g(static_cast<double>(rows[i].second) / D, 3), format_g(expected[i], 3));
  }
  // Both ends are inclusive and may come in either order: 500 to 401 covers 100 residues, which is
  // 0.05 of an R of 2000. Overlapping hits are each counted in full.
  double covered = 0;
  for (const auto* h : reported) covered += static_cast<double>(std::llabs(h->ali_end - h->ali_start) + 1);
  out += fmt::format("Total number of hits:        {:>15}  ({})\n", reported.size(), format_g(covered / D, 3));
  out += "# CPU time: 0.00u 0.00s 00:00:00.00 Elapsed: 00:00:00.00\n# Mc/sec: 0.00\n//\n";
}

// The defaults are the minimum widths and match the dash rules of the table header. The tacc
// column keeps its default because rows print only "-" there.
struct TableWidths {
  std::size_t tname = 20, tacc = 10, qname = 20, qacc = 10, pos = 7;
};

// Measures only the hits of one query, including those not reported, and never goes below the
// defaults.
TableWidths table_widths(const std::vector<LongTargetHit>& hits, const std::string& query) {
  TableWidths w;
  w.qname = std::max<std::size_t>(20, query.size());
  for (const auto& h : hits) {
    if (h.query_name != query) continue;
    w.tname = std::max(w.tname, h.target_name.size());
    w.qacc = std::max(w.qacc, h.query_accession.size());
    w.pos = std::max({w.pos, digits(h.ali_start), digits(h.ali_end)});
  }
  return w;
}

}  // namespace

std::string long_target_report(const std::vector<Hmm>& models, const NprofengArgs& args,
                               const std::vector<LongTargetHit>& hits, std::uint64_t ntargets,
                               std::uint64_t total_residues, const std::map<std::string, LongTargetCounters>& counters,
                               bool both_strands) {
  std::string out;
  out += "# nprofeng :: search a DNA model, alignment, or sequence against a DNA database\n";
  out += "# PROFENG 3 profile search, long-target nucleotide scan\n";
  out += "# Part of ORVAN ARG VIVADURIR\n";
  out += "# Distributed with ORVAN ARG VIVADURIR under its licence\n";
  out += kSeparator;
  out += fmt::format("# query file:                      {}\n", args.hmmfile.string());
  out += fmt::format("# target sequence database:        {}\n", args.seqdb.string());
  if (args.output) out += fmt::format("# output directed to file:         {}\n", args.output->string());
  if (args.tblout) out += fmt::format("# hits tabular output:             {}\n", args.tblout->string());
  if (args.noali) out += "# show alignments in output:       no\n";
  // Prints the threshold only when it differs from 10. Neighbouring doubles near 10 lie further
  // apart than DBL_EPSILON, so this amounts to an exact comparison.
  if (std::fabs(args.e_value - 10.0) > DBL_EPSILON) {
    out += fmt::format("# sequence reporting threshold:    E-value <= {}\n", format_g(args.e_value, 6));
  }
  if (args.w_length > 0) out += fmt::format("# window length :                  {}\n", args.w_length);
  out += fmt::format("# number of worker threads:        {}\n", static_cast<std::uint32_t>(args.cpu));
  out += kSeparator;
  out += "\n";
  // Scanning both strands reads each residue twice: 1500 residues give an R of 3000, which is also
  // the divisor of the fractions in every model section.
  const std::uint64_t R = total_residues * (both_strands ? 2 : 1);
  for (const Hmm& hmm : models) model_section(out, hmm, args, hits, ntargets, R, counters);
  out += "[ok]\n";
  return out;
}

std::string long_target_hits_table(const std::vector<LongTargetHit>& hits, const NprofengArgs& args) {
  std::string out;
  // The header is laid out once, for the query of the first hit; without hits the default widths
  // stay.
  const TableWidths hw = table_widths(hits, hits.empty() ? std::string() : hits.front().query_name);
  out += fmt::format(
      "#{:<{}} {:<{}} {:<{}} {:<{}} hmmfrom hmm to {:>{}} {:>{}} {:>{}} {:>{}} {:>{}} {:>6} {:>9} {:>6} {:>5}  "
      "description of target\n",
      " target name", hw.tname - 1, "accession", hw.tacc, "query name", hw.qname, "accession", hw.qacc, "alifrom",
      hw.pos, "ali to", hw.pos, "envfrom", hw.pos, "env to", hw.pos, "sq len", hw.pos, "strand", "  E-value", " score",
      " bias");
  // In the header lines the leading "#" takes one column of the target name, hence tname - 1 and
  // 19 dashes for a width of 20.
  const std::string d7(7, '-');
  out += fmt::format(
      "#{:>{}} {:>{}} {:>{}} {:>{}} ------- ------- {:>{}} {:>{}} {:>{}} {:>{}} {:>{}} {:>6} {:>9} "
      "{:>6} {:>5} ---------------------\n",
      std::string(19, '-'), hw.tname - 1, std::string(10, '-'), hw.tacc, std::string(20, '-'), hw.qname,
      std::string(10, '-'), hw.qacc, d7, hw.pos, d7, hw.pos, d7, hw.pos, d7, hw.pos, d7, hw.pos, std::string(6, '-'),
      std::string(9, '-'), std::string(6, '-'), std::string(5, '-'));
  for (const auto& h : hits) {
    if (!h.reported) continue;
    // Each row uses the widths of its own query, so with several queries the rows of a later one
    // may be spaced differently from the header.
    const TableWidths w = table_widths(hits, h.query_name);
    // A dash stands in for the target accession and for an empty description, so those fields
    // never vanish from a row.
    out += fmt::format(
        "{:<{}} {:<{}} {:<{}} {:<{}} {:>7} {:>7} {:>{}} {:>{}} {:>{}} {:>{}} {:>{}} {} {} {:>6} {:>5}  {}\n",
        h.target_name, w.tname, "-", w.tacc, h.query_name, w.qname, h.query_accession, w.qacc, h.model_from, h.model_to,
        h.ali_start, w.pos, h.ali_end, w.pos, h.env_start, w.pos, h.env_end, w.pos, h.target_length, w.pos,
        h.reverse ? "   -  " : "   +  ", format_g2(h.evalue), fixed(h.score, 1), fixed(bias_bits(h), 1),
        h.target_description.empty() ? std::string("-") : h.target_description);
  }
  out += "#\n# Program:         nprofeng\n# Version:         PROFENG 3 (ORVAN ARG VIVADURIR long-target scan)\n";
  out += "# Pipeline mode:   SEARCH\n";
  out +=
      fmt::format("# Query file:      {}\n# Target file:     {}\n# [ok]\n", args.hmmfile.string(), args.seqdb.string());
  return out;
}

}  // namespace orvan::profile
