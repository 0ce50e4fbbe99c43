// Real sequences: the demo plasmids in both modes, checked for internal consistency, and
// well-known resistance genes planted into a plasmid, which must be found.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "../src/main/run_detail.hpp"
#include "helpers.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/genecall/genecall.hpp"
#include "orvan/genecall/model.hpp"
#include "orvan/genecall/training_info.hpp"

namespace orvan::genecall {
namespace {

namespace fs = std::filesystem;

const fs::path kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";
const fs::path kGenes = "/usr/share/resfinder/db";

using Records = std::vector<std::pair<std::string, std::string>>;

Records read_fasta(const std::string& text) {
  Records out;
  base::FastxReader reader(base::memory_input(text), "text");
  base::SeqRecord r;
  while (reader.next(r)) out.emplace_back(r.name, r.seq);
  return out;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The standard code, written out here independently of the library's tables.
char translate(const std::string& codon) {
  static const std::string kAa = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
  static const std::string kOrder = "TCAG";
  int idx = 0;
  for (char c : codon) {
    const auto p = kOrder.find(c);
    if (p == std::string::npos) return 'X';
    idx = idx * 4 + static_cast<int>(p);
  }
  return kAa[idx];
}

struct Predicted {
  std::string contig;
  int begin, end, strand;
  std::string info, protein, nucleotides;
};

std::vector<Predicted> read_predictions(const fs::path& faa, const fs::path& fna) {
  const Records p = read_fasta(test::slurp(faa));
  const Records n = read_fasta(test::slurp(fna));
  EXPECT_EQ(p.size(), n.size());
  std::vector<Predicted> out;
  for (std::size_t i = 0; i < p.size() && i < n.size(); ++i) {
    EXPECT_EQ(p[i].first, n[i].first);
    Predicted g;
    std::vector<std::string> f;
    std::string head = p[i].first;
    for (std::size_t pos; (pos = head.find(" # ")) != std::string::npos; head.erase(0, pos + 3)) {
      f.push_back(head.substr(0, pos));
    }
    f.push_back(head);
    EXPECT_EQ(f.size(), 5u) << p[i].first;
    if (f.size() != 5) continue;
    g.contig = f[0].substr(0, f[0].rfind('_'));
    g.begin = std::stoi(f[1]);
    g.end = std::stoi(f[2]);
    g.strand = std::stoi(f[3]);
    g.info = f[4];
    g.protein = p[i].second;
    g.nucleotides = n[i].second;
    out.push_back(g);
  }
  return out;
}

// Every gene lies where it says, starts with a start codon of table 11 unless it runs off the
// sequence, ends at a stop unless it runs off, and translates to its protein.
void check_consistency(const std::vector<Predicted>& genes, const std::map<std::string, std::string>& contigs) {
  ASSERT_FALSE(genes.empty());
  for (const auto& g : genes) {
    SCOPED_TRACE(g.contig + " " + std::to_string(g.begin) + ".." + std::to_string(g.end));
    const auto it = contigs.find(g.contig);
    ASSERT_NE(it, contigs.end());
    ASSERT_LT(g.begin, g.end);
    ASSERT_LE(g.end, static_cast<int>(it->second.size()));
    std::string seg = it->second.substr(g.begin - 1, g.end - g.begin + 1);
    if (g.strand == -1) seg = test::revcomp(seg);
    EXPECT_EQ(seg, g.nucleotides);
    ASSERT_EQ(seg.size() % 3, 0u);
    const std::string partial = g.info.substr(g.info.find("partial=") + 8, 2);
    const bool open_start = partial[g.strand == 1 ? 0 : 1] == '1';
    const bool open_end = partial[g.strand == 1 ? 1 : 0] == '1';
    EXPECT_EQ(open_start, g.info.find("start_type=Edge") != std::string::npos);
    const std::string first = seg.substr(0, 3);
    if (!open_start) {
      EXPECT_TRUE(first == "ATG" || first == "GTG" || first == "TTG") << first;
      EXPECT_NE(g.info.find("start_type=" + first), std::string::npos);
    }
    std::string protein;
    for (std::size_t i = 0; i + 2 < seg.size(); i += 3) protein += translate(seg.substr(i, 3));
    if (!open_start) protein[0] = 'M';
    EXPECT_EQ(protein, g.protein);
    if (!open_end) {
      EXPECT_EQ(protein.back(), '*');
      EXPECT_EQ(protein.find('*'), protein.size() - 1);
    } else {
      EXPECT_EQ(protein.find('*'), std::string::npos);
    }
  }
}

std::map<std::string, std::string> contigs_of(const std::string& text) {
  std::map<std::string, std::string> out;
  for (const auto& [h, s] : read_fasta(text)) out[h.substr(0, h.find(' '))] = upper(s);
  return out;
}

void predict(const fs::path& input, const std::string& mode, const test::TempDir& dir) {
  Args a = Args::for_lib_call();
  a.input = input;
  a.mode = mode;
  a.output = dir / "genes.gff";
  a.aa_file = dir / "genes.faa";
  a.nuc_file = dir / "genes.fna";
  run(a);
}

class RealData : public testing::TestWithParam<std::string> {};

// The gene chain that takes a node's distant left nodes at once gives every node of the demo
// plasmids the score, trace and overlap frame of the loop that weighs them one by one, in both
// modes and under several built-in models.
TEST(RealDataChain, DistantLeftNodesTakenAtOnceAsOneByOne) {
  const auto bins = load_metagenomic_bins();
  const Records records = read_fasta(test::slurp(kReference));
  ASSERT_FALSE(records.empty());
  int distant = 0, flat = 0, overlapped = 0, rev_start_overlaps = 0;
  for (const auto& [name, seq] : records) {
    const test::PackedText p = test::pack(upper(seq));
    for (const std::size_t b : {std::size_t{5}, std::size_t{23}, std::size_t{40}}) {
      const TrainingInfo& t = bins[b].info;
      std::vector<Node> nodes;
      build_nodes(p.fwd(), p.rev(), p.len, nodes, false, p.masks, t);
      score_nodes(p.fwd(), p.rev(), p.len, nodes, t, false, true);
      record_overlapping_starts(nodes, t, 1);
      for (const int mode : {0, 1}) {
        auto fast = nodes, plain = nodes;
        ASSERT_EQ(dprog(fast, t, mode), dprog_plain(plain, t, mode)) << name;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
          ASSERT_EQ(fast[i].score, plain[i].score) << name << " " << i;
          ASSERT_EQ(fast[i].trace_back, plain[i].trace_back) << name << " " << i;
          ASSERT_EQ(fast[i].trace_forward, plain[i].trace_forward) << name << " " << i;
          ASSERT_EQ(fast[i].overlap_frame, plain[i].overlap_frame) << name << " " << i;
          const int tb = fast[i].trace_back;
          distant += tb >= 0 && !fast[i].is_stop() && fast[i].strand == 1 && fast[i].pos - fast[tb].pos > 180;
          // A reverse node after a forward stop: the overlaps weighed one by one and the flat weight.
          const bool after_fwd_stop = tb >= 0 && fast[tb].is_stop() && fast[tb].strand == 1 && fast[i].strand == -1;
          if (after_fwd_stop && fast[i].is_stop()) ++(fast[i].overlap_frame == -1 ? flat : overlapped);
          rev_start_overlaps += after_fwd_stop && !fast[i].is_stop();
        }
      }
    }
  }
  EXPECT_GT(distant, 0) << "no forward start took a distant left node";
  EXPECT_GT(flat, 0) << "no reverse stop took a forward stop at the flat weight";
  EXPECT_GT(overlapped, 0) << "no reverse stop took a forward stop through an overlapping start";
  EXPECT_GT(rev_start_overlaps, 0) << "no reverse start took an overlapping forward stop";
}

// Meta mode leaves each record's nodes as the chosen model scores them, field for field as a
// fresh build and scoring with that model gives them (what the start file, the gene lines and the
// translations read): on the demo plasmids, on a short piece of one, and on a record read after a
// longer one in the same work space.
TEST(RealDataChain, MetaModeLeavesTheChosenModelsScoredNodes) {
  const auto bins = load_metagenomic_bins();
  Records records = read_fasta(test::slurp(kReference));
  ASSERT_FALSE(records.empty());
  records.emplace_back("piece", records.front().second.substr(20000, 3000));
  Workspace w;
  std::vector<Gene> genes;
  for (const auto& [name, seq] : records) {
    w.clear_for_read();
    std::string text = ">" + name + "\n";
    for (std::size_t at = 0; at < seq.size(); at += 80) text += upper(seq.substr(at, 80)) + "\n";
    LineReader in(text);
    std::int32_t counter = 0;
    const auto rec = next_seq_multi(in, w.seq.data(), w.unk.data(), counter, false, w.masks, "");
    ASSERT_TRUE(rec) << name;
    const std::int64_t len = rec->length;
    w.used = std::max<std::int64_t>(w.used, len);
    w.reverse(len);
    const std::size_t best = find_genes_meta(w, len, rec->gc, bins, false, genes, counter);
    ASSERT_FALSE(genes.empty()) << name;
    std::vector<Node> fresh;
    build_nodes(w.fwd(), w.rev(), len, fresh, false, w.masks, bins[best].info);
    score_nodes(w.fwd(), w.rev(), len, fresh, bins[best].info, false, true);
    ASSERT_EQ(w.nodes.size(), fresh.size()) << name;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      const Node &a = w.nodes[i], &b = fresh[i];
      SCOPED_TRACE(name + " node " + std::to_string(i));
      ASSERT_EQ(a.codon_type, b.codon_type);
      ASSERT_EQ(a.edge, b.edge);
      ASSERT_EQ(a.pos, b.pos);
      ASSERT_EQ(a.strand, b.strand);
      ASSERT_EQ(a.orf_bound, b.orf_bound);
      ASSERT_EQ(a.near_starts, b.near_starts);
      ASSERT_EQ(a.gc_frame, b.gc_frame);
      ASSERT_EQ(a.gc_frame_scores, b.gc_frame_scores);
      ASSERT_EQ(a.cscore, b.cscore);
      ASSERT_EQ(a.gc_cont, b.gc_cont);
      ASSERT_EQ(a.rbs_bins, b.rbs_bins);
      ASSERT_EQ(a.motif.mer_index, b.motif.mer_index);
      ASSERT_EQ(a.motif.length, b.motif.length);
      ASSERT_EQ(a.motif.spacer, b.motif.spacer);
      ASSERT_EQ(a.motif.spacer_class, b.motif.spacer_class);
      ASSERT_EQ(a.motif.score, b.motif.score);
      ASSERT_EQ(a.uscore, b.uscore);
      ASSERT_EQ(a.tscore, b.tscore);
      ASSERT_EQ(a.rscore, b.rscore);
      ASSERT_EQ(a.sscore, b.sscore);
      ASSERT_EQ(a.score, b.score);
      ASSERT_EQ(a.trace_back, b.trace_back);
      ASSERT_EQ(a.trace_forward, b.trace_forward);
      ASSERT_EQ(a.overlap_frame, b.overlap_frame);
      ASSERT_EQ(a.eliminated, b.eliminated);
    }
  }
}

// The general-motif training on the demo plasmids searches its starts' motifs on several threads:
// the training file it writes is the same bytes for one, two and three threads.
TEST(RealDataTraining, GeneralMotifTrainingIsTheSameOnAnyThreadCount) {
  if (!fs::exists(kReference)) GTEST_SKIP() << "no demo reference";
  test::TempDir dir;
  std::vector<std::string> models;
  for (const std::uint32_t threads : {1u, 2u, 3u}) {
    Args a = Args::for_lib_call();
    a.input = kReference;
    a.force_nonsd = true;
    a.threads = threads;
    a.train_file = dir / ("model" + std::to_string(threads) + ".trn");
    run(a);
    models.push_back(test::slurp(*a.train_file));
  }
  ASSERT_GT(models[0].size(), 500000u);
  EXPECT_TRUE(models[0] == models[1]);
  EXPECT_TRUE(models[0] == models[2]);
}

TEST_P(RealData, DemoPlasmidsGiveConsistentGenes) {
  if (!fs::exists(kReference)) GTEST_SKIP() << "no demo reference";
  test::TempDir dir;
  predict(kReference, GetParam(), dir);
  const auto genes = read_predictions(dir / "genes.faa", dir / "genes.fna");
  check_consistency(genes, contigs_of(test::slurp(kReference)));
  // Plasmids are gene-dense: one gene per 0.6 to 1.5 kb, most of the sequence coding.
  long coding = 0;
  for (const auto& g : genes) coding += g.end - g.begin + 1;
  EXPECT_GT(genes.size(), 150u);
  EXPECT_LT(genes.size(), 400u);
  EXPECT_GT(coding, 0.6 * 229880);
  // The same input gives the same output (checked in one mode: a run keeps nothing between
  // calls in either).
  if (GetParam() == "single") {
    test::TempDir again;
    predict(kReference, GetParam(), again);
    EXPECT_EQ(test::slurp(dir / "genes.gff"), test::slurp(again / "genes.gff"));
  }
}

// Well-known resistance genes, each behind a Shine-Dalgarno motif, planted between stretches
// of the demo plasmid on alternating strands: their stops must all be found, and nearly all
// their starts.
TEST_P(RealData, PlantedKnownGenesAreFound) {
  if (!fs::exists(kReference) || !fs::exists(kGenes)) GTEST_SKIP() << "no data";
  const std::vector<std::string> wanted = {"blaTEM-1B_1_", "tet(A)_1_",      "sul1_2_",      "sul2_1_",     "dfrA1_1_",
                                           "catA1_1_",     "aac(3)-IIa_1_",  "aph(6)-Id_1_", "qnrS1_1_",    "mph(A)_2_",
                                           "floR_1_",      "blaCTX-M-15_1_", "aadA1_2_",     "blaOXA-1_1_", "cmlA1_1_"};
  std::map<std::string, std::string> known;
  for (const auto& entry : fs::directory_iterator(kGenes)) {
    if (entry.path().extension() != ".fsa") continue;
    for (const auto& [h, s] : read_fasta(test::slurp(entry.path()))) {
      for (const auto& w : wanted) {
        if (h.rfind(w, 0) == 0 && !known.count(w)) known[w] = upper(s);
      }
    }
  }
  ASSERT_EQ(known.size(), wanted.size());
  const std::string plasmid = contigs_of(test::slurp(kReference)).at("NC_016833.1");
  std::string contig;
  struct Place {
    std::string name;
    int begin, end, strand;
  };
  std::vector<Place> places;
  std::size_t from = 0;
  int strand = 1;
  for (const auto& w : wanted) {
    contig += plasmid.substr(from, 4000);
    from += 4000;
    const std::string gene = known.at(w);
    // Stops in frame before the motif, so that the reading frame begins here.
    const std::string before = "TAATAATAAAAGGAGGAATTAACT";
    const std::string unit = before + gene + "TAATTTTATAAATCAAT";
    const int at = static_cast<int>(contig.size());
    const int glen = static_cast<int>(gene.size());
    const int blen = static_cast<int>(before.size());
    if (strand == 1) {
      contig += unit;
      places.push_back({w, at + blen + 1, at + blen + glen, 1});
    } else {
      contig += test::revcomp(unit);
      const int b = at + static_cast<int>(unit.size()) - blen - glen + 1;
      places.push_back({w, b, b + glen - 1, -1});
    }
    strand = -strand;
  }
  contig += plasmid.substr(from, 20000);
  test::TempDir dir;
  test::spit(dir / "planted.fasta", ">planted\n" + contig + "\n");
  predict(dir / "planted.fasta", GetParam(), dir);
  const auto genes = read_predictions(dir / "genes.faa", dir / "genes.fna");
  check_consistency(genes, {{"planted", contig}});
  int stops = 0, starts = 0;
  std::string missed;
  for (const auto& p : places) {
    // The planted gene is where it was put.
    const std::string seg = contig.substr(p.begin - 1, p.end - p.begin + 1);
    ASSERT_EQ(p.strand == 1 ? seg : test::revcomp(seg), known.at(p.name)) << p.name;
    for (const auto& g : genes) {
      if (g.strand != p.strand) continue;
      const bool same_stop = p.strand == 1 ? g.end == p.end : g.begin == p.begin;
      const bool same_start = p.strand == 1 ? g.begin == p.begin : g.end == p.end;
      stops += same_stop;
      starts += same_stop && same_start;
      if (same_stop && !same_start) {
        missed += p.name + " " + std::to_string(p.begin) + ".." + std::to_string(p.end) + " predicted " +
                  std::to_string(g.begin) + ".." + std::to_string(g.end) + "\n";
      }
    }
  }
  EXPECT_EQ(stops, static_cast<int>(places.size()));
  EXPECT_GE(starts, static_cast<int>(places.size()) - 2) << missed;
}

INSTANTIATE_TEST_SUITE_P(Modes, RealData, testing::Values("single", "meta"));

}  // namespace
}  // namespace orvan::genecall
