/*
 * Appends the report on one query to the caller's string: a ranked hit list, then for each hit a
 * domain table and its alignments. The annotation step configures a profile for the sequence
 * length, lets the aligner store displays and coordinates in the hit, and only then prints from
 * them. That order matters, because the printing code computes no alignments: a domain without a
 * display is shown with the coordinates it already holds.
 */
#include "scan_report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "orvan/base/utf8.hpp"
#include "orvan/profile/numfmt.hpp"

namespace orvan::profile {

namespace {

// 1 / ln 2, which turns a domain bias in nats into bits.
constexpr double kInvLn2 = 1.4426950408889634;

// Falls back to the name when the accession is missing or empty. The result refers into the hit,
// so the hit must outlive it.
const std::string& display_name(const Hit& h, bool acc) {
  return acc && h.accession && !h.accession->empty() ? *h.accession : h.name;
}

// At most `n` bytes of a text, never cutting a character.
std::string cut(const std::string& s, std::size_t n) {
  if (s.size() <= n) return s;
  std::size_t at = 0, keep = 0;
  // Steps one character at a time and stops at the first that would end beyond n. For "aé" and n =
  // 2, "a" ends at 1 and is kept, while "é" would end at 3 and is dropped.
  while (at < s.size()) {
    std::size_t next = at;
    base::utf8::next_code_point(s, next);
    if (next > n) break;
    keep = at = next;
  }
  return s.substr(0, keep);
}

}  // namespace

void align_hit_domains(Hit& hit, const Profile& configured, const Hmm& hmm, std::span<const std::uint8_t> dsq, int L,
                       const std::string& name) {
  // Works on a copy so that the caller's profile keeps its settings. Its length is that of the
  // whole sequence, not of each envelope, so one copy serves all domains.
  Profile uni = configured;
  uni.reconfig_unihit(L);
  const int M = hmm.m;
  for (auto& d : hit.domains) {
    if (!(1 <= d.ienv && d.ienv <= d.jenv && d.jenv <= L)) continue;
    const int n = d.jenv - d.ienv + 1;
    if (n < 3) continue;
    // Residues sit at 1..n, with a sentinel left at 0 and n + 1. An envelope of 11..15 gives n = 5
    // and copies dsq[11..15] to env[1..5], so dsq is indexed from 1 as well.
    DigitalSequence env(n + 2, kSentinel);
    for (int p = 1; p <= n; ++p) env[p] = dsq[d.ienv + p - 1];
    ForwardPart fp = VectorProfile::fill_forward_part(uni);
    VectorDpMatrix f(M, n, fp.segments), b(M, n, fp.segments);
    forward_filter(env, n, fp, f);
    // Backward reuses the scale factors of the forward pass, so forward must run first; decoding
    // then needs both matrices.
    backward_filter(env, n, fp, f.scales, b);
    DpMatrix pp(M, n), gx(M, n);
    posterior_decoding_generic(n, M, f, b, fp, pp);
    generic_optimal_accuracy(n, uni, pp, gx);
    Trace tr = Trace::from_oa_matrix(uni, pp, gx);
    if (std::none_of(tr.steps.begin(), tr.steps.end(), [](auto& s) { return s.state == TraceState::M; })) {
      DpMatrix vx(M, n);
      tr = generic_viterbi(env, n, uni, vx).trace;
    }
    auto disp = AlignmentDisplay::build(tr.steps, uni, hmm, env, name);
    if (!disp) continue;
    // The display counts from the start of the envelope. Adding ienv - 1 maps it to the sequence:
    // position 3 in an envelope starting at 11 becomes 13.
    disp->target_from += static_cast<std::uint64_t>(d.ienv - 1);
    disp->target_to += static_cast<std::uint64_t>(d.ienv - 1);
    disp->target_length = static_cast<std::uint64_t>(L);
    disp->posterior_line = posterior_annotation_line(tr, pp);
    d.ihmm = disp->model_from;
    d.jhmm = disp->model_to;
    d.iali = static_cast<int>(disp->target_from);
    d.jali = static_cast<int>(disp->target_to);
    // Moved last, since the coordinates above are still read from it.
    d.alignment = std::move(disp);
  }
}

void write_target_list(std::string& out, const TopHits& th, const ReportSettings& s) {
  auto o = std::back_inserter(out);
  std::size_t namew = 8;
  // Measures every hit flagged reportable when found, which may include hits that are not listed
  // in the end.
  for (const auto& h : th.hits) {
    if (h.reportable_when_found) namew = std::max(namew, display_name(h, s.prefer_accession).size());
  }
  fmt::format_to(o, "  {:>22}  {:>22}  {:>8}\n", " --- full sequence ---", " --- best 1 domain ---", "-#dom-");
  fmt::format_to(o, "  {:>9} {:>6} {:>5}  {:>9} {:>6} {:>5}  {:>5} {:>2}  {:<{}} Description\n", "E-value", " score",
                 " bias", "E-value", " score", " bias", "  exp", "N", s.target_title, namew);
  fmt::format_to(o, "  {:>9} {:>6} {:>5}  {:>9} {:>6} {:>5}  {:>5} {:>2}  {:<{}} -----------\n", "-------", "------",
                 "-----", "-------", "------", "-----", " ----", "--", "--------", namew);
  if (th.nreported == 0) {
    out += "\n   [No hits detected that satisfy reporting thresholds]\n";
    return;
  }
  std::size_t descw = std::string::npos;
  if (s.width != 0) {
    // With namew 8 and width 120, used is 69 and 51 bytes are left for the description; the floor
    // is 32. Width 0 skips this and leaves descw unlimited.
    const std::size_t used = namew + 61;
    descw = std::max<std::size_t>(32, s.width > used ? s.width - used : 0);
  }
  bool threshold_shown = false;
  // The order vector holds indexes into hits by rank, and the first nreported of them are listed.
  for (std::uint64_t r = 0; r < th.nreported && r < th.order.size(); ++r) {
    const Hit& h = th.hits[th.order[r]];
    const auto [be, bs, bb] = best_domain_values(h);
    const float expected = h.nexpected > 0 ? h.nexpected : static_cast<float>(h.ndom);
    // The divider is printed once, before the first hit that is not included. It separates the two
    // groups only if included hits rank first.
    if (!(h.flags & kHitIncluded) && !threshold_shown) {
      out += "  ------ inclusion threshold ------\n";
      threshold_shown = true;
    }
    const std::string desc = h.description ? cut(*h.description, descw) : std::string();
    fmt::format_to(o, "  {} {:>6.1f} {:>5.1f}  {} {:>6.1f} {:>5.1f}  {:>5.1f} {:>2}  {:<{}}  {}\n", format_g2(h.evalue),
                   h.score, h.bias, format_g2(be), bs, bb, expected, h.nreported_domains,
                   display_name(h, s.prefer_accession), namew, desc);
  }
}

void write_domain_annotation(std::string& out, Hit& hit, const Hmm& hmm, std::span<const std::uint8_t> dsq, int L,
                             const std::string& query_name, const ReportSettings& s) {
  const std::string& name = display_name(hit, s.prefer_accession);
  std::string desc = hit.description ? *hit.description : std::string();
  // The 5 counts ">> " and the two spaces after the name: a 10-byte name at width 120 leaves 105
  // bytes.
  if (s.width != 0)
    desc = cut(desc, std::max<std::size_t>(32, s.width > name.size() + 5 ? s.width - (name.size() + 5) : 0));
  fmt::format_to(std::back_inserter(out), ">> {}  {}\n", name, desc);
  // An empty sequence gets its heading line only, as there is nothing to align.
  if (L == 0) return;
  // An alphabet of 20 letters selects the amino acid background; any other size selects the DNA
  // one.
  const NullModel bg = hmm.alphabet.K == 20 ? NullModel::amino() : NullModel::dna();
  Profile gm(hmm);
  gm.configure(hmm, bg, ProfileMode::local, L);
  align_hit_domains(hit, gm, hmm, dsq, L, query_name);
  write_hit_domains(out, hit, hmm.m, L, s);
}

std::string cut_description(const std::string& text, std::size_t width) { return cut(text, width); }

void write_hit_domains(std::string& out, const Hit& hit, int model_length, int L, const ReportSettings& s) {
  auto o = std::back_inserter(out);
  if (hit.nreported_domains == 0) {
    out += "   [No individual domains that satisfy reporting thresholds (although complete target did)]\n\n";
    return;
  }
  fmt::format_to(o, " {:>3}   {:>6} {:>5} {:>9} {:>9} {:>7} {:>7} {:>2} {:>7} {:>7} {:>2} {:>7} {:>7} {:>2} {:>4}\n",
                 "#", "score", "bias", "c-Evalue", "i-Evalue", "hmmfrom", "hmm to", "  ", "alifrom", "ali to", "  ",
                 "envfrom", "env to", "  ", "acc");
  fmt::format_to(o, " {:>3}   {:>6} {:>5} {:>9} {:>9} {:>7} {:>7} {:>2} {:>7} {:>7} {:>2} {:>7} {:>7} {:>2} {:>4}\n",
                 "---", "------", "-----", "---------", "---------", "-------", "-------", "  ", "-------", "-------",
                 "  ", "-------", "-------", "  ", "----");
  int number = 0;
  for (const auto& d : hit.domains) {
    if (!d.is_reported) continue;
    ++number;
    const auto& a = d.alignment;
    // Coordinates and lengths come from the alignment when there is one, otherwise from the domain
    // and the arguments.
    const long long hf = a ? a->model_from : d.ihmm, ht = a ? a->model_to : d.jhmm;
    const long long af = a ? static_cast<long long>(a->target_from) : d.iali;
    const long long at = a ? static_cast<long long>(a->target_to) : d.jali;
    const long long M = a ? a->model_length : model_length;
    const long long seqlen = a ? static_cast<long long>(a->target_length) : L;
    // The last column is the expected accuracy per envelope residue: oasc 18 over 11..30 is 18 /
    // 20 = 0.90.
    fmt::format_to(o, " {:>3} {} {:>6.1f} {:>5.1f} {} {} {:>7} {:>7} {}{} {:>7} {:>7} {}{} {:>7} {:>7} {}{} {:>4.2f}\n",
                   number, d.is_included ? "!" : "?", d.bitscore, d.dombias * kInvLn2, format_g2(d.c_evalue),
                   format_g2(d.i_evalue), hf, ht, hf == 1 ? "[" : ".", ht == M ? "]" : ".", af, at, af == 1 ? "[" : ".",
                   at == seqlen ? "]" : ".", d.ienv, d.jenv, d.ienv == 1 ? "[" : ".", d.jenv == seqlen ? "]" : ".",
                   d.oasc / (1.0f + static_cast<float>(std::abs(d.jenv - d.ienv))));
  }
  out += '\n';
  if (!s.show_alignments) return;
  out += "  Alignments for each domain:\n";
  number = 0;
  for (const auto& d : hit.domains) {
    if (!d.is_reported) continue;
    // Counted before the alignment check, so that a domain without an alignment does not shift
    // later numbers away from those in the table above.
    ++number;
    if (!d.alignment) continue;
    fmt::format_to(o, "  == domain {}  score: {:.1f} bits;  conditional E-value: {}\n", number, d.bitscore,
                   format_g(d.c_evalue, 2));
    write_alignment_display(out, *d.alignment, s.width, s.prefer_accession);
    out += '\n';
  }
}

}  // namespace orvan::profile
