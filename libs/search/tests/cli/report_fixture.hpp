// Small hand-made reports for the writer tests.
#pragma once

#include <optional>
#include <string>

#include "orvan/search/cli/report.hpp"
#include "orvan/search/cli/sink.hpp"

namespace orvan::search::cli::testing {

// Coordinates are stored as given, so a minus-strand subject is passed with hf greater than ht.
// Frames and aligned strings keep their defaults and are up to the caller.
inline HspEntry hsp(std::int32_t qf, std::int32_t qt, std::int32_t hf, std::int32_t ht, double bits, double evalue,
                    std::int32_t identity, std::int32_t align_len, std::int32_t gaps = 0, std::int32_t gap_opens = 0) {
  HspEntry h;
  h.query_from = qf;
  h.query_to = qt;
  h.hit_from = hf;
  h.hit_to = ht;
  h.bit_score = bits;
  h.evalue = evalue;
  h.identity = identity;
  h.align_len = align_len;
  h.gaps = gaps;
  h.gap_opens = gap_opens;
  // Twice the bit score, with the fraction dropped: 20.1 gives 40 and 150.9 gives 301.
  h.score = static_cast<std::int32_t>(bits * 2);
  return h;
}

// Two queries: q1 with two subjects (the first with two HSPs, one on the minus strand),
// q2 without hits.
inline LsearchResults nucleotide_report() {
  LsearchResults r;
  r.version = "2.17.0+";
  r.program = 0;
  // The name and the title differ on purpose for the tests: the pairwise report prints the title,
  // the tabular and XML reports the name.
  r.db_name = "/data/genes";
  r.db_title = "genes";
  r.db_num_seqs = 1234;
  r.db_len = 1234567;
  r.filter = "L;";
  r.expect = 10;
  r.reward = 1;
  r.penalty = -2;
  QueryResults q1;
  q1.query_id = "contig_1";
  q1.query_def = "contig_1 len=100";
  q1.query_len = 100;
  q1.lambda = 1.28;
  q1.kappa = 0.46;
  q1.entropy = 0.85;
  q1.eff_space = 123456;
  q1.hsp_len = 12;
  HitEntry a;
  a.id = "blaTEM-1";
  a.xml_id = "gnl|LS_ORD_ID|0";
  a.title = "blaTEM-1 beta-lactamase";
  a.len = 861;
  HspEntry h1 = hsp(1, 10, 5, 14, 20.1, 3.456e-20, 10, 10);
  h1.qseq = "ACGTACGTAC";
  h1.hseq = "ACGTACGTAC";
  h1.midline = "||||||||||";
  // The minus-strand HSP: the subject runs down from 30 to 21. The one mismatch is in the fifth
  // column, hence 9 identities of 10.
  HspEntry h2 = hsp(21, 30, 30, 21, 15.0, 0.5, 9, 10);
  h2.qseq = "ACGTTCGTAC";
  h2.hseq = "ACGTACGTAC";
  h2.midline = "|||| |||||";
  h2.query_frame = -1;
  h2.hit_frame = -1;
  a.hsps = {h1, h2};
  HitEntry b;
  b.id = "sul1";
  b.title = "";
  b.len = 840;
  // Query 40 to 48 is nine letters over ten columns, because one column is a gap. The large
  // e-value and the score above 100 exercise other number forms than h1 does.
  HspEntry h3 = hsp(40, 48, 1, 10, 150.9, 123456, 8, 10, 1, 1);
  h3.qseq = "ACGTA-GTAC";
  h3.hseq = "ACGTACGTAC";
  h3.midline = "|||||  |||";
  b.hsps = {h3};
  q1.hits = {a, b};
  // The statistics stay at their defaults, which the XML test expects to be printed as zeros.
  QueryResults q2;
  q2.query_id = "contig_2";
  q2.query_def = "contig_2";
  q2.query_len = 50;
  r.queries = {q1, q2};
  return r;
}

// A sink that refuses every write after the first `accepted` ones.
class FailingSink : public OutputSink {
 public:
  explicit FailingSink(int accepted) : left_(accepted) {}
  std::optional<std::string> write(std::string_view bytes) override {
    // The count drops with each call: with 3 accepted, the calls see 3, 2 and 1 and pass, and the
    // fourth sees 0 and is refused. A refused write adds nothing to the text.
    if (left_-- <= 0) return std::string("disque plein");
    text.append(bytes);
    return std::nullopt;
  }
  std::string text;

 private:
  int left_;
};

}  // namespace orvan::search::cli::testing
