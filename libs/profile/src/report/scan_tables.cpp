/*
 * Writes the whitespace-separated hit and domain tables of a profile search, their trailer, and
 * the pipeline statistics block, all appended to the caller's string. Column widths are computed
 * first from a query's hits, and the same widths must be passed to the header and row writers or
 * the columns won't line up. Rows follow the ranking in TopHits and stop at its reported count.
 * Both domain tables share one row writer and differ in how they fill the two length columns and
 * the query accession.
 */
#include "orvan/profile/scan_tables.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "orvan/profile/numfmt.hpp"

namespace orvan::profile {

namespace {

// 1 / ln 2. Domain biases are stored in nats and scaled with it, while hit biases are printed as
// they are.
constexpr double kInvLn2 = 1.4426950408889634;

std::string dashes(std::size_t n) { return std::string(n, '-'); }
// The dash is static because a reference to it is returned. Only a missing value becomes a dash; a
// present but empty string is returned unchanged.
const std::string& or_dash(const std::optional<std::string>& s) {
  static const std::string dash = "-";
  return s ? *s : dash;
}

}  // namespace

// Considers hits flagged reportable when found, not just those finally reported. The floors of 10
// and 20 match the dash rules in the headers. Without a query accession, query_acc keeps the
// default from TableWidths.
TableWidths table_widths(const TopHits& th, const std::string& query_name,
                         const std::optional<std::string>& query_accession) {
  TableWidths w;
  std::size_t acc = 0;
  for (const auto& h : th.hits) {
    if (!h.reportable_when_found) continue;
    w.target = std::max(w.target, h.name.size());
    if (h.accession) acc = std::max(acc, h.accession->size());
  }
  w.target_acc = std::max<std::size_t>(10, acc);
  w.query = std::max<std::size_t>(20, query_name.size());
  if (query_accession) w.query_acc = std::max<std::size_t>(10, query_accession->size());
  return w;
}

void write_tblout_header(std::string& out, const TableWidths& w) {
  auto o = std::back_inserter(out);
  out += '#';
  // Moves the group titles over the score columns. With the "#" and the space that follows, 12
  // becomes 14: a ten-character query accession plus four separators.
  out.append(w.target + w.target_acc + w.query + 12, ' ');
  fmt::format_to(o, " {:>22} {:>22} {:>33}\n", "--- full sequence ----", "--- best 1 domain ----",
                 "--- domain number estimation ----");
  // The "#" occupies the first character of the target column, so the title gets one less; rows
  // use the full width.
  fmt::format_to(o,
                 "#{:<{}} {:<{}} {:<{}} {:<{}} {:>9} {:>6} {:>5} {:>9} {:>6} {:>5} {:>5} {:>3} {:>3} {:>3} {:>3} "
                 "{:>3} {:>3} {:>3} description of target\n",
                 " target name", w.target - 1, "accession", w.target_acc, "query name", w.query, "accession",
                 w.query_acc, "  E-value", " score", " bias", "  E-value", " score", " bias", "exp", "reg", "clu",
                 " ov", "env", "dom", "rep", "inc");
  fmt::format_to(o,
                 "#{:>{}} {:>{}} {:>{}} {:>{}} {:>9} {:>6} {:>5} {:>9} {:>6} {:>5} {:>5} {:>3} {:>3} {:>3} {:>3} "
                 "{:>3} {:>3} {:>3} ---------------------\n",
                 dashes(19), w.target - 1, dashes(10), w.target_acc, dashes(20), w.query, dashes(10), w.query_acc,
                 dashes(9), dashes(6), dashes(5), dashes(9), dashes(6), dashes(5), "---", "---", "---", "---", "---",
                 "---", "---", "---");
}

void write_domtblout_header(std::string& out, const TableWidths& w) {
  auto o = std::back_inserter(out);
  out += '#';
  // Here 14 stands for two length columns of 5 and six separators, less the "#" and the space
  // before the first title. The title widths equal the columns below them, such as 11 for two
  // coordinates of 5 and a space.
  out.append(w.target + w.target_acc + w.query + w.query_acc + 14, ' ');
  fmt::format_to(o, " {:>22} {:>40} {:>11} {:>11} {:>11}\n", "--- full sequence ---",
                 "-------------- this domain -------------", "hmm coord", "ali coord", "env coord");
  fmt::format_to(o,
                 "#{:<{}} {:<{}} {:>5} {:<{}} {:<{}} {:>5} {:>9} {:>6} {:>5} {:>3} {:>3} {:>9} {:>9} {:>6} {:>5} "
                 "{:>5} {:>5} {:>5} {:>5} {:>5} {:>5} {:>4} description of target\n",
                 " target name", w.target - 1, "accession", w.target_acc, "tlen", "query name", w.query, "accession",
                 w.query_acc, "qlen", "E-value", "score", "bias", "#", "of", "c-Evalue", "i-Evalue", "score", "bias",
                 "from", "to", "from", "to", "from", "to", "acc");
  fmt::format_to(o,
                 "#{:>{}} {:>{}} {:>5} {:>{}} {:>{}} {:>5} {:>9} {:>6} {:>5} {:>3} {:>3} {:>9} {:>9} {:>6} {:>5} "
                 "{:>5} {:>5} {:>5} {:>5} {:>5} {:>5} {:>4} ---------------------\n",
                 dashes(19), w.target - 1, dashes(10), w.target_acc, dashes(5), dashes(20), w.query, dashes(10),
                 w.query_acc, dashes(5), dashes(9), dashes(6), dashes(5), dashes(3), dashes(3), dashes(9), dashes(9),
                 dashes(6), dashes(5), dashes(5), dashes(5), dashes(5), dashes(5), dashes(5), dashes(5), dashes(4));
}

// Writes one row per reported hit, with the whole-sequence scores followed by those of its best
// domain. The nexpected value is printed as stored; unlike the ranked list in the text report,
// there is no fallback to ndom when it is 0.
void write_tblout_rows(std::string& out, const TopHits& th, const std::string& query_name, const TableWidths& w,
                       const std::string& query_accession) {
  auto o = std::back_inserter(out);
  for (std::uint64_t r = 0; r < th.nreported && r < th.order.size(); ++r) {
    const Hit& h = th.hits[th.order[r]];
    const auto [be, bs, bb] = best_domain_values(h);
    fmt::format_to(o,
                   "{:<{}} {:<{}} {:<{}} {:<{}} {} {:>6.1f} {:>5.1f} {} {:>6.1f} {:>5.1f} {:>5.1f} {:>3} {:>3} {:>3} "
                   "{:>3} {:>3} {:>3} {:>3} {}\n",
                   h.name, w.target, or_dash(h.accession), w.target_acc, query_name, w.query, query_accession,
                   w.query_acc, format_g2(h.evalue), h.score, h.bias, format_g2(be), bs, bb, h.nexpected, h.nregions,
                   h.nclustered, h.noverlaps, h.nenvelopes, h.ndom, h.nreported_domains, h.nincluded_domains,
                   or_dash(h.description));
  }
}

namespace {

// One row per reported domain of every reported hit; `lengths` gives the target and query
// length columns of a domain.
template <class Lengths>
void domain_rows(std::string& out, const TopHits& th, const std::string& query_name, const std::string& query_accession,
                 const TableWidths& w, Lengths lengths) {
  auto o = std::back_inserter(out);
  for (std::uint64_t r = 0; r < th.nreported && r < th.order.size(); ++r) {
    const Hit& h = th.hits[th.order[r]];
    // Numbers the reported domains only, so that it runs up to nreported_domains: "2 3" in the "#"
    // and "of" columns means the second of three.
    int n = 0;
    for (const auto& d : h.domains) {
      if (!d.is_reported) continue;
      ++n;
      const auto& a = d.alignment;
      // The callable returns the target length first and the query length second; the binding goes
      // by position, not by name.
      const auto [tlen, qlen] = lengths(h, d);
      // Prefers the alignment's coordinates and falls back to those kept in the domain when it has
      // no alignment.
      const int hf = a ? a->model_from : d.ihmm, ht = a ? a->model_to : d.jhmm;
      const long long af = a ? static_cast<long long>(a->target_from) : d.iali;
      const long long at = a ? static_cast<long long>(a->target_to) : d.jali;
      // Mean accuracy per residue of the envelope, both ends included: oasc 45 over 101..150 gives
      // 45 / 50 = 0.90.
      const float acc = d.oasc / (1.0f + static_cast<float>(std::abs(d.jenv - d.ienv)));
      fmt::format_to(o,
                     "{:<{}} {:<{}} {:>5} {:<{}} {:<{}} {:>5} {} {:>6.1f} {:>5.1f} {:>3} {:>3} {} {} {:>6.1f} "
                     "{:>5.1f} {:>5} {:>5} {:>5} {:>5} {:>5} {:>5} {:>4.2f} {}\n",
                     h.name, w.target, or_dash(h.accession), w.target_acc, tlen, query_name, w.query, query_accession,
                     w.query_acc, qlen, format_g2(h.evalue), h.score, h.bias, n, h.nreported_domains,
                     format_g2(d.c_evalue), format_g2(d.i_evalue), d.bitscore, static_cast<float>(d.dombias * kInvLn2),
                     hf, ht, af, at, d.ienv, d.jenv, acc, or_dash(h.description));
    }
  }
}

// Member order matters, because domain_rows unpacks it by position. Both are long long so that
// sequence and model lengths fit the same type.
struct Lengths {
  long long target, query;
};

}  // namespace

// Here the targets are models and the query is a sequence of length L. The model length is known
// only through the alignment, so a domain without one shows 0. The query accession is written as
// "-".
void write_domtblout_rows(std::string& out, const TopHits& th, const std::string& query_name, int L,
                          const TableWidths& w) {
  domain_rows(out, th, query_name, "-", w, [L](const Hit&, const Domain& d) {
    return Lengths{d.alignment ? d.alignment->model_length : 0, L};
  });
}

// The roles are swapped: the model is the query and the targets are sequences. Without an
// alignment the target length comes from the hit itself, so it does not drop to 0.
void write_model_domtblout_rows(std::string& out, const TopHits& th, const std::string& model_name,
                                const std::string& model_accession, int model_length, const TableWidths& w) {
  domain_rows(out, th, model_name, model_accession, w, [model_length](const Hit& h, const Domain& d) {
    return Lengths{d.alignment ? static_cast<long long>(d.alignment->target_length) : h.target_length, model_length};
  });
}

void write_pipeline_stats(std::string& out, const ScanStats& s) {
  auto o = std::back_inserter(out);
  out += "Internal pipeline statistics summary:\n";
  out += "-------------------------------------\n";
  fmt::format_to(o, "Query sequence(s):           {:>15}  ({} residues searched)\n", 1, s.L);
  fmt::format_to(o, "Target model(s):             {:>15}  ({} nodes)\n", s.models, s.nodes);
  const double n = static_cast<double>(s.models);
  // The widths 29 and 15 continue the label and count columns of the two lines above. The
  // fractions are per model, so n is the number of models.
  write_filter_passes(out, 29, 15, {s.past_msv, s.past_bias, s.past_vit, s.past_fwd}, n, s.f1, s.f2, s.f3);
  write_search_spaces(out, s.z, n, s.domz, static_cast<double>(s.reported));
}

// Prints, for each filter, how many targets passed, their share of n, and what the threshold
// predicts. With n = 1000, f1 = 0.02 and 25 passed, the first line shows 25 (0.025) and expects
// 20.0 (0.02). With n = 0 and nothing passed, the share is 0 / 0 and prints as "nan".
void write_filter_passes(std::string& out, int label_width, int count_width, const std::array<std::uint64_t, 4>& passed,
                         double n, double f1, double f2, double f3) {
  static constexpr const char* labels[4] = {
      "Passed MSV filter:", "Passed bias filter:", "Passed Vit filter:", "Passed Fwd filter:"};
  // The first two filters share f1. The entries must stay in the order of labels and passed, since
  // all three are read by one index.
  const double f[4] = {f1, f1, f2, f3};
  for (int i = 0; i < 4; ++i) {
    fmt::format_to(std::back_inserter(out), "{:<{}}{:>{}}  ({}); expected {:.1f} ({})\n", labels[i], label_width,
                   passed[i], count_width, format_g(static_cast<double>(passed[i]) / n, 6), n * f[i],
                   format_g(f[i], 6));
  }
}

// A value given for z or domz is printed as the user's setting. Otherwise Z is the number of
// targets and domZ the number of reported targets, each with a note saying where it came from.
void write_search_spaces(std::string& out, std::optional<double> z, double targets, std::optional<double> domz,
                         double reported) {
  auto o = std::back_inserter(out);
  if (z) {
    fmt::format_to(o, "Initial search space (Z):    {:>15.0f}  {}\n", *z, "[as set by --Z on cmdline]");
  } else {
    fmt::format_to(o, "Initial search space (Z):    {:>15.0f}  {}\n", targets, "[actual number of targets]");
  }
  if (domz) {
    fmt::format_to(o, "Domain search space  (domZ): {:>15.0f}  {}\n", *domz, "[as set by --domZ on cmdline]");
  } else {
    fmt::format_to(o, "Domain search space  (domZ): {:>15.0f}  {}\n", reported,
                   "[number of targets reported over threshold]");
  }
  // The timing lines are constant text; nothing is measured here.
  out += "# CPU time: 0.00u 0.00s 00:00:00.00 Elapsed: 00:00:00.00\n";
  out += "# Mc/sec: 0.00\n";
}

void write_table_trailer(std::string& out, const std::string& query_file, const std::string& target_file,
                         const std::vector<std::string>& arguments, const std::optional<std::string>& current_dir) {
  auto o = std::back_inserter(out);
  std::string joined;
  // Joins the arguments with single spaces and no quoting: "-E" and "5" become "-E 5", and an
  // argument that contains a space can't be told from two.
  for (std::size_t i = 0; i < arguments.size(); ++i) joined += (i ? " " : "") + arguments[i];
  out += "#\n";
  out += "# Program:         profprobe\n";
  out += "# Version:         0.5.1 (profile search library, striped vector filters)\n";
  out += "# Pipeline mode:   SCAN\n";
  fmt::format_to(o, "# Query file:      {}\n", query_file);
  fmt::format_to(o, "# Target file:     {}\n", target_file);
  fmt::format_to(o, "# Option settings: {}\n", joined);
  fmt::format_to(o, "# Current dir:     {}\n", current_dir ? *current_dir : std::string("-"));
  out += "# Date:            -\n";
  out += "# [ok]\n";
}

}  // namespace orvan::profile
