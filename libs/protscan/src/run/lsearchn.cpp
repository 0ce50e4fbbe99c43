// The nucleotide search command: every query of the node's share against every subject with the
// banded nucleotide kernel, filtered by identity and e-value.
#include "orvan/protscan/lsearchn.hpp"

#include <algorithm>
#include <cmath>

#include "orvan/base/fastx.hpp"
#include "orvan/base/numfmt.hpp"
#include "orvan/protscan/dp.hpp"
#include "orvan/protscan/pipeline.hpp"
#include "run/output_sink.hpp"
#include "run/text_input.hpp"

namespace orvan::protscan {

namespace {
// Searches nucleotide queries by aligning each query this node owns with every subject, without a
// seeding step, and returns counts beside the tabular text. Both files are loaded whole and turned
// into small base codes; masking works on a copy of the query, and the subjects stay unmasked.
// Hits must pass the identity floor, then the e-value limit, and are sorted and cut per query.
// These two constants are the Karlin-Altschul lambda and K behind both the e-value and the bit
// score.
constexpr double kLambda = 0.625, kK = 0.41;

// Sets the high bit on runs of six or more equal codes and keeps the code in the low three bits,
// so AAAAAA becomes six bytes of 0x80 while AAAAA is left to the dust pass. Runs of the unknown
// code 4 are marked too.
void mask_query(std::vector<std::int8_t>& q) {
  for (std::size_t i = 0; i < q.size();) {
    std::size_t j = i;
    while (j < q.size() && (q[j] & 7) == (q[i] & 7)) ++j;
    if (j - i >= 6)
      for (std::size_t k = i; k < j; ++k) q[k] = static_cast<std::int8_t>(static_cast<std::uint8_t>(q[k]) | 0x80);
    i = j;
  }
  dust_mask_window(q, 32, 2);
}
}  // namespace

// Yields one code per byte, so positions in the result match those in the input; any other byte, N
// or a space included, becomes 4.
std::vector<std::int8_t> fasta_bytes_to_dna(std::string_view bytes) {
  std::vector<std::int8_t> out(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    switch (bytes[i]) {
      case 'A':
      case 'a':
        out[i] = 0;
        break;
      case 'C':
      case 'c':
        out[i] = 1;
        break;
      case 'G':
      case 'g':
        out[i] = 2;
        break;
      case 'T':
      case 't':
      case 'U':
      case 'u':
        out[i] = 3;
        break;
      default:
        out[i] = 4;
    }
  }
  return out;
}

std::vector<DnaRecord> read_dna_fasta(const std::string& path) {
  const std::string text = read_utf8_text(path);
  std::vector<DnaRecord> records;
  std::string seq;
  auto close = [&] {
    // Sequence lines before the first header have no record to go to and are dropped here.
    if (!records.empty()) records.back().sequence = fasta_bytes_to_dna(seq);
    seq.clear();
  };
  std::size_t number = 0;
  // Lines end at an LF, a CR LF or a lone CR (old Mac files).
  base::TextLines lines(text);
  lines.refuse_joined_line_ends(path);
  for (std::string_view line; lines.next(line);) {
    ++number;
    if (line.empty()) continue;
    if (line[0] == '>') {
      // The gathered bases belong to the previous record, so they are stored before the new one is
      // pushed.
      close();
      records.push_back({std::string(line.substr(1)), {}});
    } else {
      // Every other byte would be read as an unknown base, and a file of zeros as no sequence.
      refuse_binary_line(path, number, line, "FASTA text");
      seq += line;
    }
  }
  close();
  return records;
}

LsearchnCounts run_lsearchn_command(const LsearchnArgs& args) {
  if (!args.query) throw IoError(IoError::Kind::Format, "Missing --query/-q");
  const auto queries = read_dna_fasta(*args.query);
  const auto subjects = read_dna_fasta(args.db);
  if (subjects.empty()) throw empty_database_error(args.db);
  DnaScoring scoring;
  for (const auto& s : subjects) scoring.db_length += s.sequence.size();
  scoring.reward = args.reward;
  scoring.penalty = args.penalty;
  scoring.gap_open = args.gapopen;
  scoring.gap_extend = args.gapextend;
  std::optional<NodeAssignment> nodes;
  try {
    nodes = NodeAssignment::create(args.general.node_id, args.general.total_nodes);
  } catch (const base::Error& e) {
    throw IoError(IoError::Kind::Format, e.what());
  }
  const bool masking = !(args.dust == "no" || args.dust == "off" || args.dust == "no-dust");

  LsearchnCounts counts;
  std::string out;
  for (std::size_t qi = 0; qi < queries.size(); ++qi) {
    // Ownership goes by position in the whole query file, so nodes given the same file agree on
    // the split.
    if (!nodes->owns(qi)) continue;
    std::vector<std::int8_t> q = queries[qi].sequence;
    if (masking) mask_query(q);
    std::vector<std::pair<const std::string*, Hsp>> hits;
    for (const auto& s : subjects) {
      // Half the longer sequence, held within 8 to 64: lengths 100 and 40 give 50, 12 and 10 give
      // 8, and 128 or more gives 64.
      const std::size_t band = std::clamp<std::size_t>(std::max(q.size(), s.sequence.size()) / 2, 8, 64);
      auto h = args.both_strands
                   ? align_dna_with_strand(q, s.sequence, scoring, q.size() / 2, s.sequence.size() / 2, band)
                   : dna_banded_sw_traceback(q, s.sequence, scoring, q.size() / 2, s.sequence.size() / 2, band);
      if (!h) continue;
      // Kept only when the identity reaches the floor (an alignment of no column when the floor is
      // at most 0): a floor that is not a number keeps nothing.
      if (h->length >= 1 ? !(static_cast<double>(h->identities) * 100 / h->length >= args.min_id) : !(args.min_id <= 0))
        continue;
      const double n =
          scoring.db_length != 0 ? static_cast<double>(scoring.db_length) : static_cast<double>(s.sequence.size());
      // With a query of 100 bases, a database of 1,000,000 and a score of 40, this is 0.41 * 1e8 *
      // exp(-25), about 0.00057.
      const double e = kK * static_cast<double>(q.size()) * n * std::exp(-kLambda * h->score);
      if (!(e <= args.evalue)) continue;
      h->evalue = e;
      // The added term is -ln(kK) and the divisor is ln 2, so a change to kK must be carried into
      // this line; a score of 40 gives about 37.35 bits.
      h->bit_score = (kLambda * h->score + 0.8915981192837836) / 0.6931471805599453;
      hits.emplace_back(&s.title, std::move(*h));
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
      if (a.second.evalue != b.second.evalue) return a.second.evalue < b.second.evalue;
      return a.second.bit_score > b.second.bit_score;
    });
    // Cut after sorting so the best hits stay; a limit of 0 leaves none, and the query then does
    // not count as one with hits.
    if (hits.size() > args.max_target_seqs) hits.resize(static_cast<std::size_t>(args.max_target_seqs));
    if (!hits.empty()) ++counts.queries_with_hits;
    counts.lines += hits.size();
    const std::string qid = first_word(queries[qi].title);
    for (const auto& [title, h] : hits) {
      const double pident = static_cast<double>(h.identities) * 100 / std::max(h.length, 1);
      out += qid + "\t" + first_word(*title) + "\t" + base::format_fixed(pident, 2) + "\t" + std::to_string(h.length) +
             "\t" + std::to_string(h.mismatches) + "\t" + std::to_string(h.gap_openings) + "\t" +
             std::to_string(h.query_range.begin + 1) + "\t" + std::to_string(h.query_range.end) + "\t" +
             std::to_string(h.subject_range.begin + 1) + "\t" + std::to_string(h.subject_range.end) + "\t" +
             format_g_lsearch(h.evalue) + "\t" + base::format_fixed(h.bit_score, 1) + "\n";
    }
  }
  refuse_output_over_inputs(args.out, {*args.query, args.db});
  OutputSink sink(args.out);
  sink.write(out);
  sink.commit();
  return counts;
}

}  // namespace orvan::protscan
