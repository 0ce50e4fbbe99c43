// The detection models and the result assembly, on hand-made search records.
#include "orvan/cardmatch/models.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "orvan/base/error.hpp"
#include "orvan/cardmatch/pyjson.hpp"
#include "orvan/cardmatch/result_map.hpp"
#include "orvan/cardmatch/seq_map.hpp"

namespace orvan::cardmatch {
namespace {
namespace fs = std::filesystem;

// Each model carries just the fields its tests lean on. 1001 has no ARO_category, which comes out
// as an empty object, while 1002 holds a plain string there, which is passed on unchanged. 1006
// lists S3I twice, under param_value and under WHO-R. 1008 has only a DNA sequence, ten bases
// long. The ids join up with the search titles: "1001_11" means model 1001 with its sequence entry
// 11, so renaming a key here breaks every title that names it.
const char* kCard = R"({
 "1001": {"model_id": "1001", "model_name": "REF", "model_type": "protein homolog model", "model_type_id": "40292",
          "ARO_accession": "3000001", "ARO_name": "REF",
          "model_sequences": {"sequence": {"11": {"protein_sequence": {"sequence": "MAKLVW"},
              "dna_sequence": {"sequence": "ATGGCTAAACTGGTTTGGTAA", "partial": "0"},
              "NCBI_taxonomy": {"NCBI_taxonomy_cvterm_id": "35915"}}}}},
 "1002": {"model_name": "CAT", "ARO_category": "a string",
          "model_sequences": {"sequence": {"12": {"protein_sequence": {"sequence": "KLV"},
              "dna_sequence": {"sequence": "ATGAAACTGGTTTAA", "partial": "0"}}}}},
 "1006": {"model_name": "VAR", "model_type": "protein variant model",
          "model_param": {"snp": {"param_value": {"1": "S3I"}, "WHO-R": {"1": "S3I"}}},
          "model_sequences": {"sequence": {"16": {"protein_sequence": {"sequence": "MASLKKW"}}}}},
 "1007": {"model_name": "OVER", "model_sequences": {"sequence": {"17": {"protein_sequence": {"sequence": "MASLKKW"}}}}},
 "1008": {"model_name": "16S", "model_type": "rRNA gene variant model",
          "model_sequences": {"sequence": {"18": {"dna_sequence": {"sequence": "ACGTACGTAC"}}}}}
})";

// Ends are worked out from the string lengths, gaps included: "MA-SLKKW" from residue 1 ends at 8
// although it holds 7 residues. The identity count is taken as given and not checked against the
// strings, so a test can set the two apart. An ungapped "KLVW" with hfrom 3 ends at 3 + 4 - 1 = 6.
LsearchHsp hsp(double bits, std::string q, std::string h, std::int64_t qfrom, std::int64_t hfrom,
               std::uint64_t identity) {
  LsearchHsp x;
  x.bit_score = bits;
  x.evalue = 1e-30;
  x.qseq = q;
  x.hseq = h;
  // Not a true midline: unequal strings get a row of plus signs, so expectations should not rest
  // on it.
  x.midline = q == h ? q : std::string(q.size(), '+');
  x.identity = identity;
  x.query_from = qfrom;
  x.query_to = qfrom + static_cast<std::int64_t>(q.size()) - 1;
  x.hit_from = hfrom;
  x.hit_to = hfrom + static_cast<std::int64_t>(h.size()) - 1;
  return x;
}

LsearchAlignment aln(int ord, std::string def, std::vector<LsearchHsp> hsps) {
  LsearchAlignment a;
  // The hit id becomes the start of each entry key in the output, as in
  // "gnl|LS_ORD_ID|0|hsp_num:0".
  a.hit_id = "gnl|LS_ORD_ID|" + std::to_string(ord);
  a.hit_def = std::move(def);
  a.hsps = std::move(hsps);
  return a;
}

// The whole title is the key of the query in the output, while its first word is what finds the
// sequence: "P1 full" is stored under "P1 full" but looked up as "P1".
LsearchRecord rec(std::string def, std::vector<LsearchAlignment> alignments) {
  LsearchRecord r;
  r.query_def = std::move(def);
  r.alignments = std::move(alignments);
  return r;
}

// Returns the keys in the order the object holds them. The key order tests depend on Json keeping
// insertion order, since the expected lists are not alphabetical.
std::vector<std::string> keys_of(const Json& o) {
  std::vector<std::string> k;
  for (const auto& [key, v] : o.items()) k.push_back(key);
  return k;
}

// Owns everything a run reads. The context from ctx() holds bare pointers to these members, so the
// fixture must outlive it and must not be moved or copied while the context is in use.
struct Fixture {
  InMemoryCard card = InMemoryCard::from_json(kCard);
  std::vector<LsearchRecord> records;
  SeqMap nt, prot, input;
  ModelContext ctx(bool contig) {
    ModelContext c;
    c.records = &records;
    c.card = &card;
    c.orf_nucleotides = &nt;
    c.orf_proteins = &prot;
    c.input_proteins = &input;
    c.contig_input = contig;
    return c;
  }
};

// The cut-off used by the homolog tests comes from this title, not from the card: 500 bits.
const std::string kHomolog = "1001_11 | model_type_id: 40292 | pass_bitscore: 500 | REF";

// Three queries, one for each level. P1 scores only 100 against a cut-off of 500 and is still
// Perfect, because its whole protein equals the reference. P2 sits exactly on the cut-off. P3 has
// 20 bits and is kept only because include_loose is set.
TEST(HomologModel, TypesAndKeyOrders) {
  Fixture f;
  f.input.set("P1", Json("MAKLVW"));
  f.input.set("P2", Json("MAKLV"));
  f.input.set("P3", Json("MAKLA"));
  f.records = {rec("P1 full", {aln(0, kHomolog, {hsp(100, "MAKLVW", "MAKLVW", 1, 1, 6)})}),
               rec("P2", {aln(0, kHomolog, {hsp(500, "MAKLV", "MAKLV", 1, 1, 5), hsp(499.9, "AKL", "AKL", 2, 2, 3)})}),
               rec("P3", {aln(0, kHomolog, {hsp(20, "MAKLA", "MAKLV", 1, 1, 4)}),
                          aln(1, "1006_16 | model_type_id: 40293 | pass_bit_score: 1 | SNP: S3I | VAR",
                              {hsp(900, "MA", "MA", 1, 1, 2)})})};
  auto ctx = f.ctx(false);
  ctx.include_loose = true;
  Json out = run_phm(ctx);
  ASSERT_EQ(keys_of(out), (std::vector<std::string>{"P1 full", "P2", "P3"}));
  const Json& perfect = out["P1 full"]["gnl|LS_ORD_ID|0|hsp_num:0"];
  EXPECT_EQ(perfect["type_match"], "Perfect");
  EXPECT_EQ(keys_of(perfect), (std::vector<std::string>{"type_match",
                                                        "ast_source",
                                                        "model_id",
                                                        "orf_strand",
                                                        "orf_start",
                                                        "orf_end",
                                                        "orf_from",
                                                        "model_name",
                                                        "model_type",
                                                        "model_type_id",
                                                        "pass_evalue",
                                                        "pass_bitscore",
                                                        "ARO_accession",
                                                        "ARO_name",
                                                        "ARO_category",
                                                        "evalue",
                                                        "bit_score",
                                                        "max_identities",
                                                        "cvterm_id",
                                                        "query",
                                                        "match",
                                                        "sequence_from_db",
                                                        "sequence_from_broadstreet",
                                                        "dna_sequence_from_broadstreet",
                                                        "partial",
                                                        "query_start",
                                                        "query_end",
                                                        "query_from",
                                                        "orf_prot_sequence",
                                                        "hit_start",
                                                        "hit_end",
                                                        "perc_identity"}));
  // The HSP covers residues 1 to 6; for protein input the reported end is one more than that.
  EXPECT_EQ(perfect["query_end"], 7);
  EXPECT_EQ(perfect["query_from"], "P1 full");
  EXPECT_EQ(perfect["hit_start"], "");
  EXPECT_EQ(perfect["ARO_category"], Json::object());
  EXPECT_EQ(perfect["cvterm_id"], "35915");
  // Bit score equal to the cut-off is Strict; the second HSP continues the count.
  const Json& p2 = out["P2"];
  // The second HSP has 499.9 bits, under 500, so it is Loose, and a query that has a Strict set
  // does not store its Loose one. Hence a single key.
  ASSERT_EQ(keys_of(p2), (std::vector<std::string>{"gnl|LS_ORD_ID|0|hsp_num:0"}));
  EXPECT_EQ(p2["gnl|LS_ORD_ID|0|hsp_num:0"]["type_match"], "Strict");
  auto strict_keys = keys_of(p2["gnl|LS_ORD_ID|0|hsp_num:0"]);
  // The order of keys depends on the level: model_id stands at index 2 in a Perfect entry, at 9 in
  // a Strict one and at 11 in a Loose one. Consumers comparing text would notice a change.
  EXPECT_EQ(strict_keys[2], "orf_strand");
  EXPECT_EQ(strict_keys[9], "model_id");
  // Loose: model_id after pass_bitscore, max_identities before bit_score; the variant alignment is ignored.
  const Json& loose = out["P3"]["gnl|LS_ORD_ID|0|hsp_num:0"];
  EXPECT_EQ(loose["type_match"], "Loose");
  auto loose_keys = keys_of(loose);
  EXPECT_EQ(loose_keys[11], "model_id");
  EXPECT_EQ(loose_keys[16], "max_identities");
  EXPECT_EQ(loose_keys[17], "bit_score");
  // 4 identities over the 5 aligned letters. Dividing by the 6 residues of the reference would
  // give about 66.7 instead.
  EXPECT_EQ(loose["perc_identity"], 80.0);
  EXPECT_EQ(out["P3"].size(), 1u);
  // The protein is compared with the reference whatever the letter case: a low-scoring HSP of a
  // protein that is the reference in small letters is Perfect; one letter off, Loose.
  f.input.set("P4", Json("maklvw"));
  f.input.set("P5", Json("maklva"));
  // ctx points at f.records, so assigning a new list is enough and the same context can be run
  // again. Both records carry the same HSP; only the stored proteins differ, which shows that the
  // level is decided by the protein and not by the aligned strings.
  f.records = {rec("P4", {aln(0, kHomolog, {hsp(10, "MAKLVA", "MAKLVW", 1, 1, 5)})}),
               rec("P5", {aln(0, kHomolog, {hsp(10, "MAKLVA", "MAKLVW", 1, 1, 5)})})};
  Json cased = run_phm(ctx);
  EXPECT_EQ(cased["P4"]["gnl|LS_ORD_ID|0|hsp_num:0"]["type_match"], "Perfect") << dumps(cased);
  EXPECT_EQ(cased["P5"]["gnl|LS_ORD_ID|0|hsp_num:0"]["type_match"], "Loose") << dumps(cased);
}

// With "high" as cut-off no score can reach Strict, so even 9000 bits stay Loose. The run goes on
// and the text is copied to pass_bitscore as it stands. The variant model treats the same
// situation as a failure of the run.
TEST(HomologModel, UnreadableCutOffLeavesOnlyPerfectOrLoose) {
  Fixture f;
  f.records = {rec("Q", {aln(0, "1001_11 | model_type_id: 40292 | pass_bitscore: high | REF",
                             {hsp(9000, "AKLV", "AKLV", 1, 2, 4)})})};
  auto ctx = f.ctx(false);
  ctx.include_loose = true;
  Json out = run_phm(ctx);
  EXPECT_EQ(out["Q"]["gnl|LS_ORD_ID|0|hsp_num:0"]["type_match"], "Loose");
  EXPECT_EQ(out["Q"]["gnl|LS_ORD_ID|0|hsp_num:0"]["pass_bitscore"], "high");
}

// A contig whose ORF misses the first two codons of the reference MAKLVW; the two codons
// upstream translate to VA, which completes the gene once V is read as M.
struct Contig {
  // The directory name holds only the process id, so all Contig objects of one process share one
  // path. Two alive at once would overwrite each other's c.fa, and the first destroyed would
  // remove it for both. The tests therefore keep one at a time, scoped to a loop body or a lambda.
  fs::path dir;
  explicit Contig(const std::string& sequence) {
    dir = fs::temp_directory_path() / ("cardmatch_models_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a model opens it.
    std::ofstream(dir / "c.fa") << ">ctg\n" << sequence << "\n";
  }
  ~Contig() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

std::string revcomp(const std::string& s) { return reverse_complement(s); }

// The HSP starts at reference residue 3, so two residues, or six bases, are missing before the
// ORF. GTGGCT reads as VA; with V taken as M the protein becomes MA + KLVW = MAKLVW, equal to the
// reference, and the Strict hit (600 bits against 500) is raised to Perfect.
TEST(StrictToPerfect, CompletesAMissingNTerminusOnBothStrands) {
  const std::string orf = "AAACTGGTTTGGTAA";  // KLVW*
  struct Case {
    std::string strand;
    std::string contig;
    std::int64_t start, end;
    std::int64_t start_possible, end_possible;
  };
  // The completed gene lies on 4..24 on both strands: its last base, not one past it.
  const Case cases[] = {{"+", "CCCGTGGCT" + orf + "GGG", 10, 24, 4, 24},
                        {"-", "CCC" + revcomp(orf) + revcomp("GTGGCT") + "GGG", 4, 18, 4, 24}};
  for (const auto& c : cases) {
    Contig contig(c.contig);
    Fixture f;
    // Title layout is name, start, end, strand and attributes, split by " # ". The contig name is
    // the first word without its last "_1", so ctg_1 is looked for as "ctg" in the file.
    const std::string def = "ctg_1 # " + std::to_string(c.start) + " # " + std::to_string(c.end) + " # " +
                            (c.strand == "+" ? "1" : "-1") + " # ID=1_1";
    f.nt.set("ctg_1", Json(orf));
    f.prot.set("ctg_1", Json("KLVW*"));
    f.records = {rec(def, {aln(0, kHomolog, {hsp(600, "KLVW", "KLVW", 1, 3, 4)})})};
    auto ctx = f.ctx(true);
    ctx.input = contig.dir / "c.fa";
    Json out = run_phm(ctx);
    const Json& e = out[def]["gnl|LS_ORD_ID|0|hsp_num:0"];
    EXPECT_EQ(e["type_match"], "Perfect") << c.strand;
    EXPECT_EQ(e["nudged"], true);
    EXPECT_EQ(e["note"], "possible complete gene, missing n-terminus");
    EXPECT_EQ(e["orf_start_possible"], c.start_possible) << c.strand;
    EXPECT_EQ(e["orf_end_possible"], c.end_possible) << c.strand;
    EXPECT_EQ(e["orf_prot_sequence_possible"], "MAKLVW");
    EXPECT_EQ(e["orf_strand"], c.strand);
    EXPECT_EQ(e["orf_from"], "ctg");
    EXPECT_EQ(e["query_start"], c.start);
    // Four aligned residues cover 12 bases, so the end is start + 11 and leaves out the stop
    // codon: 10..21 on plus. On minus the same sum is used from the lower coordinate, giving
    // 4..15.
    EXPECT_EQ(e["query_end"], c.start + 11);
    // Reference residues 3 to 6 turned into base positions: (3 - 1) * 3 = 6 for the start and 6 *
    // 3 = 18 for the end.
    EXPECT_EQ(e["hit_start"], 6);
    EXPECT_EQ(e["hit_end"], 18);
    auto k = keys_of(e);
    auto pos = [&](const char* key) { return std::find(k.begin(), k.end(), key) - k.begin(); };
    // The two keys are written in opposite order on the two strands, and the order is part of the
    // output text.
    if (c.strand == "-")
      EXPECT_LT(pos("orf_end_possible"), pos("orf_start_possible"));
    else
      EXPECT_LT(pos("orf_start_possible"), pos("orf_end_possible"));
    // Missed bases are given as they stand on the contig, not in reading direction, so the minus
    // strand shows AGCCAC.
    EXPECT_EQ(e["missed_bases_by_genecall"], c.strand == "+" ? "GTGGCT" : revcomp("GTGGCT"));
  }
}

TEST(StrictToPerfect, TheContigIsReadWhateverTheWidthOfItsLines) {
  // A contig whose lines were not all as wide as its first (one a base longer, the next a base
  // shorter) had its Strict hit dropped, with the run reported done: the check read the contig
  // through an index of fixed line width. Every layout now gives the hit the one-line contig
  // gives it; a contig file it cannot read ends the run, naming the file and the line.
  const std::string orf = "AAACTGGTTTGGTAA";  // KLVW*
  const std::string contig = "CCCGTGGCT" + orf + "GGG";
  const std::string def = "ctg_1 # 10 # 24 # 1 # ID=1_1";
  // Runs the model on a contig file with exactly these bytes and returns the whole document as
  // text, so any difference in a value or in key order shows up.
  const auto run_on = [&](const std::string& file) {
    Contig c("");
    // Replaces the file the constructor wrote. Binary mode keeps the CR LF of one layout from
    // being altered on the way to disk.
    std::ofstream(c.dir / "c.fa", std::ios::binary | std::ios::trunc) << file;
    Fixture f;
    f.nt.set("ctg_1", Json(orf));
    f.prot.set("ctg_1", Json("KLVW*"));
    f.records = {rec(def, {aln(0, kHomolog, {hsp(600, "KLVW", "KLVW", 1, 3, 4)})})};
    auto ctx = f.ctx(true);
    ctx.input = c.dir / "c.fa";
    return dumps(run_phm(ctx));
  };
  const std::string one_line = run_on(">ctg\n" + contig + "\n");
  // Needed before the comparisons: if the hit were dropped for every layout, all the documents
  // would still be equal and the loop would prove nothing.
  ASSERT_NE(one_line.find("\"type_match\": \"Perfect\""), std::string::npos) << one_line;
  // Each layout spells the same 27 bases for ctg. The third also has a description after the name,
  // and the last puts another contig first and blank lines between.
  const std::string layouts[] = {
      ">ctg\nCCCGTG\nGCTAAA\nCTGGTT\nTGGTAA\nGGG\n",      // even
      ">ctg\nCCCGTGG\nCTAAA\nCTGGTT\nTGGTAA\nGGG\n",      // one a base longer, the next shorter
      ">ctg x\r\nCC\r\nCGTGGCTAAACT\r\nGGTTTGGTAAGG\r\nG",  // CR LF, no final line end
      ">other\nACGT\n\n>ctg\nCCCGTGGCTA\n\nAACTGGTTTGGTAAGGG\n\n",
  };
  for (const std::string& layout : layouts) EXPECT_EQ(run_on(layout), one_line) << layout;
  // The first ctg is complete and would give the usual Perfect hit, so silently taking the first
  // of the two would be caught here.
  const std::string twice = ">ctg\nCCCGTG\nGCTAAACTGGTTTGGTAAGGG\n>ctg\nACGT\n";
  try {
    run_on(twice);
    ADD_FAILURE() << "a contig named twice read without a failure";
  } catch (const base::Error& e) {
    // The match stops at the opening bracket; what follows inside it is not checked.
    EXPECT_NE(e.chain().find("Duplicate key \"ctg\" ("), std::string::npos) << e.chain();
  }
}

TEST(HomologModel, RecordsSideBySideGiveTheSameDocument) {
  // More records than one window of every thread count, query names repeated far apart (a
  // later record of a name meets the earlier one's entries in the map) and all three levels.
  Fixture f;
  const char* proteins[] = {"MAKLVW", "MAKLV", "MAKLA", "KLVW"};
  // Proteins repeat with a period of four. Only MAKLVW equals the reference, so only those queries
  // are Perfect by their sequence; the others depend on their scores.
  for (int p = 0; p < 40; ++p) f.input.set("P" + std::to_string(p), Json(proteins[p % 4]));
  for (int r = 0; r < 1000; ++r) {
    // Steps of 7 walk through the 40 protein names out of order, each name coming back after 40
    // records.
    const std::string name = "P" + std::to_string((r * 7) % 40) + " r" + std::to_string(r);
    // The first score runs from 400 to 599 and the second from 450 to 539, so both cross the
    // cut-off of 500 and the HSPs of one record may fall on different levels.
    f.records.push_back(rec(name, {aln(r % 3, kHomolog,
                                       {hsp(400 + r % 200, "MAKLVW", r % 5 ? "MAKLVW" : "MAKLAW", 1, 1, 6 - r % 2),
                                        hsp(450 + r % 90, "AKL", "AKL", 2, 2, 3)})}));
  }
  auto ctx = f.ctx(false);
  ctx.include_loose = true;
  // Baseline with the context's default thread count. Comparing dumped text makes the order of
  // queries and keys count, so results must be merged in record order however the work is shared
  // out.
  const std::string one = dumps(run_phm(ctx));
  for (std::uint32_t threads : {2u, 3u, 16u}) {
    ctx.threads = threads;
    EXPECT_EQ(dumps(run_phm(ctx)), one) << threads << " threads";
  }
}

TEST(StrictToPerfect, ReferenceInsideTheOrfAndUnknownContig) {
  // The ORF MKLV* holds the reference KLV; the reference gene's own span at the ORF's end is
  // taken from the contig and translated.
  const std::string gene = "ATGAAACTGGTTTAA";
  // Two bases come first, so the ORF of 18 bases is at 3..20. The reference gene of model 1002 has
  // 15 bases, and counted back from the ORF's end it starts at 20 - 15 + 1 = 6.
  Contig contig("GG" + std::string("ATG") + gene + "CC");  // ORF = ATG + gene at 3..20
  Fixture f;
  const std::string def = "ctg_2 # 3 # 20 # 1 # ID=1_2";
  f.nt.set("ctg_2", Json("ATG" + gene));
  f.prot.set("ctg_2", Json("MMKLV"));
  f.records = {
      rec(def, {aln(0, "1002_12 | model_type_id: 40292 | pass_bitscore: 1 | CAT", {hsp(50, "KL", "KL", 3, 1, 2)})}),
      rec("other_1 # 1 # 9 # 1 # x", {aln(0, kHomolog, {hsp(600, "KLVW", "KLVW", 1, 3, 4)})})};
  // 600 bits make this hit Strict, and its HSP starts at reference residue 3, so completing it
  // needs the contig "other", which c.fa does not hold.
  f.nt.set("other_1", Json("AAACTGGTTTGG"));
  f.prot.set("other_1", Json("KLVW"));
  auto ctx = f.ctx(true);
  ctx.input = contig.dir / "c.fa";
  // Capture has to start before the run and end right after it. The later check compares the whole
  // of stderr, so any additional message would fail the test.
  testing::internal::CaptureStderr();
  Json out = run_phm(ctx);
  const std::string err = testing::internal::GetCapturedStderr();
  const Json& e = out[def]["gnl|LS_ORD_ID|0|hsp_num:0"];
  EXPECT_EQ(e["type_match"], "Strict");  // MKLV is not KLV: not promoted, but the region is reported
  EXPECT_EQ(e["note"], "possible complete gene, reference contained within open reading frame");
  EXPECT_EQ(e["orf_start_possible"], 6);
  EXPECT_EQ(e["orf_end_possible"], 20);
  EXPECT_EQ(e["orf_dna_sequence_possible"], gene);
  EXPECT_EQ(e["orf_prot_sequence_possible"], "MKLV");
  EXPECT_EQ(e["nudged"], false);
  EXPECT_EQ(e["ARO_category"], "a string");
  // The second query's contig is not in the file: its whole entry is dropped with a message.
  EXPECT_FALSE(out.contains("other_1 # 1 # 9 # 1 # x"));
  EXPECT_EQ(err, "ERROR : Requested rname other does not exist! Please check your FASTA file.\n");
}

TEST(Results, ChoosesOneSetAndNudges) {
  // A hit aligned over `aligned` residues (gaps of the reference excluded) of a 100-residue
  // reference.
  auto entry = [](const char* type, Json pid, std::size_t aligned = 100) {
    // Coverage is counted from the letters of sequence_from_db without the two gap signs, against
    // the length of sequence_from_broadstreet. The identity is a Json so that a case can pass text
    // instead of a number.
    Json e = Json::object();
    e["type_match"] = type;
    e["perc_identity"] = std::move(pid);
    e["sequence_from_db"] = std::string(aligned, 'A') + "--";
    e["sequence_from_broadstreet"] = std::string(100, 'A');
    return e;
  };
  auto set_of = [](std::initializer_list<Json> entries) {
    Json s = Json::object();
    int i = 0;
    for (const auto& e : entries) s["k" + std::to_string(i++)] = e;
    return s;
  };
  struct Case {
    Json perfect, strict, loose;
    bool include_loose, nudge;
    std::string stored;  // "" none, else the first entry's type after the call
  };
  // Perfect wins over Strict, and Strict over Loose. A Loose set is stored only if include_loose
  // is set or a nudge has raised one of its hits. Both limits are inclusive: 95.0 passes and 94.99
  // does not, 80 of 100 residues pass and 79 do not. An identity held as the text "100" is not
  // nudged.
  const Case cases[] = {
      {Json::object(), Json::object(), Json::object(), true, true, ""},
      {set_of({entry("Perfect", 100.0)}), set_of({entry("Strict", 90.0)}), Json::object(), false, false, "Perfect"},
      {Json::object(), set_of({entry("Strict", 90.0)}), set_of({entry("Loose", 99.0)}), true, true, "Strict"},
      {Json::object(), Json::object(), set_of({entry("Loose", 95.0), entry("Loose", 50.0)}), false, true, "Strict"},
      {Json::object(), Json::object(), set_of({entry("Loose", 94.99)}), false, true, ""},
      {Json::object(), Json::object(), set_of({entry("Loose", 99.0)}), true, false, "Loose"},
      {Json::object(), Json::object(), set_of({entry("Loose", "100")}), false, true, ""},
      // Identity over a few residues is chance, not the gene: only hits over at least 80 % of
      // the reference are nudged.
      {Json::object(), Json::object(), set_of({entry("Loose", 100.0, 6)}), false, true, ""},
      {Json::object(), Json::object(), set_of({entry("Loose", 100.0, 79)}), false, true, ""},
      {Json::object(), Json::object(), set_of({entry("Loose", 96.0, 80)}), false, true, "Strict"},
  };
  for (const auto& c : cases) {
    // A fresh map for each case, since results() adds to what the map already holds.
    ResultMap map;
    results(map, "q", c.perfect, c.strict, c.loose, c.include_loose, c.nudge);
    Json out = map.take();
    if (c.stored.empty()) {
      EXPECT_TRUE(out.empty()) << dumps(c.loose);
      continue;
    }
    ASSERT_TRUE(out.contains("q")) << dumps(c.loose);
    EXPECT_EQ(out["q"]["k0"]["type_match"], c.stored);
  }
  Json loose = set_of({entry("Loose", 95.0), entry("Loose", 50.0)});
  // Works on the set in place and returns true when at least one hit was raised. k1, at 50
  // percent, keeps its type and gains no key, so a set can hold both levels afterwards. In k0 the
  // new keys are added at the end and the type changes where it stands.
  ASSERT_TRUE(nudge_loose_to_strict(loose));
  const std::string ref = std::string(100, 'A'), aligned = ref + "--";
  EXPECT_EQ(dumps(loose["k0"]), R"({"type_match": "Strict", "perc_identity": 95.0, "sequence_from_db": ")" + aligned +
                                    R"(", "sequence_from_broadstreet": ")" + ref +
                                    R"(", "nudged": true, "note": "loose hit with at least 95 )"
                                    R"(percent identity pushed strict"})");
  EXPECT_EQ(dumps(loose["k1"]), R"({"type_match": "Loose", "perc_identity": 50.0, "sequence_from_db": ")" + aligned +
                                    R"(", "sequence_from_broadstreet": ")" + ref + R"("})");
  // An rRNA hit holds its aligned reference in "sbjct" and its reference gene alone.
  Json rrna = set_of({entry("Loose", 99.0)});
  rrna["k0"].erase("sequence_from_broadstreet");
  rrna["k0"]["dna_sequence_from_broadstreet"] = ref;
  // Copied before sequence_from_db is emptied in the next step. With that field empty, the
  // coverage can only come from sbjct: 100 letters against the 100 of the reference gene.
  rrna["k0"]["sbjct"] = rrna["k0"]["sequence_from_db"];
  rrna["k0"]["sequence_from_db"] = "";
  EXPECT_TRUE(nudge_loose_to_strict(rrna));
  // The same query handed over twice keeps its first place.
  ResultMap map;
  results(map, "a", set_of({entry("Perfect", 1.0)}), Json::object(), Json::object(), false, false);
  results(map, "b", set_of({entry("Perfect", 2.0)}), Json::object(), Json::object(), false, false);
  results(map, "a", set_of({entry("Perfect", 3.0)}), Json::object(), Json::object(), false, false);
  Json out = map.take();
  EXPECT_EQ(keys_of(out), (std::vector<std::string>{"a", "b"}));
  // The later call's k0 replaces the earlier one, 1.0 giving way to 3.0, although "a" stays ahead
  // of "b".
  EXPECT_EQ(out["a"]["k0"]["perc_identity"], 3.0);
}

// Variant model: reference MASLKKW, listed S3I, aligned from reference residue `hfrom`.
Json run_variant(const std::string& snps, std::vector<LsearchHsp> hsps, bool include_loose = true) {
  Fixture f;
  f.input.set("P", Json("MAILKKW*"));
  f.records = {
      rec("P desc", {aln(4, "1006_16 | model_type_id: 40293 | pass_bit_score: 100 | SNP: " + snps + " | VAR", hsps)})};
  auto ctx = f.ctx(false);
  ctx.include_loose = include_loose;
  return run_pvm(ctx);
}

// A listed position is turned into an offset d = position - hit_from, then moved right past gaps
// in the reference. L4I on "MA-SLKKW" has d = 3, and the gap moves it to index 4, where the query
// has I. The observed letter must equal the listed one with the same case, so S3i does not match
// I; "Var" accepts any letter other than the reference's.
TEST(VariantModel, ListedMutationsAtAlignedPositions) {
  struct Case {
    std::string snps;
    LsearchHsp hsp;
    std::string expect;  // "" no entry, else type and observed position
  };
  const Case cases[] = {
      {"S3I", hsp(100, "MAILKKW", "MASLKKW", 1, 1, 6), "Strict 3"},
      {"S3I", hsp(99.9, "MAILKKW", "MASLKKW", 1, 1, 6), "Loose 3"},
      {"S3L", hsp(100, "MAILKKW", "MASLKKW", 1, 1, 6), ""},
      {"M1I", hsp(100, "MAILKKW", "MASLKKW", 1, 1, 6), ""},          // the first aligned residue is never checked
      {"S3I", hsp(100, "ILKKW", "SLKKW", 3, 3, 4), ""},              // d = 0
      {"W7R", hsp(100, "MASLKKR", "MASLKKW", 1, 1, 6), "Strict 7"},  // the last residue is checked
      {"L4I", hsp(100, "MAQSIKKW", "MA-SLKKW", 1, 1, 6), "Strict 4"},
      {"S3Var", hsp(100, "MAILKKW", "MASLKKW", 1, 1, 6), "Strict 3"},
      {"S3Var", hsp(100, "MASLKKW", "MASLKKW", 1, 1, 7), ""},
      {"S3i", hsp(100, "MAILKKW", "MASLKKW", 1, 1, 6), ""},
  };
  for (const auto& c : cases) {
    Json out = run_variant(c.snps, {c.hsp});
    if (c.expect.empty()) {
      EXPECT_TRUE(out.empty()) << c.snps << " " << dumps(out);
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.snps;
    const Json& e = out["P desc"]["gnl|LS_ORD_ID|4|hsp_num:0"];
    EXPECT_EQ(e["type_match"].get<std::string>() + " " + std::to_string(e["query_snp"]["position"].get<int>()),
              c.expect)
        << c.snps;
    // A number here; the rRNA model reports the same field as text.
    EXPECT_EQ(e["pass_bitscore"], 100);
  }
  // All three HSPs differ from S at position 3, showing I, D and I. The third repeats the change
  // of the first and leaves no hsp_num:2. The stored change is the observed letter, not "Var".
  Json var = run_variant("S3Var", {hsp(100, "MAILKKW", "MASLKKW", 1, 1, 6), hsp(100, "MADLKKW", "MASLKKW", 1, 1, 6),
                                   hsp(100, "MAILKKW", "MASLKKW", 1, 1, 6)});
  const Json& set = var["P desc"];
  EXPECT_EQ(keys_of(set), (std::vector<std::string>{"gnl|LS_ORD_ID|4|hsp_num:0", "gnl|LS_ORD_ID|4|hsp_num:1"}));
  EXPECT_EQ(dumps(set["gnl|LS_ORD_ID|4|hsp_num:0"]["snp"]), R"({"original": "S", "change": "I", "position": 3})");
  // The card lists S3I under both param_value and WHO-R; the entry names WHO-R as its source.
  EXPECT_EQ(set["gnl|LS_ORD_ID|4|hsp_num:0"]["ast_source"], "WHO-R");
  // The full input protein, trailing star included, not just the aligned part.
  EXPECT_EQ(set["gnl|LS_ORD_ID|4|hsp_num:0"]["orf_prot_sequence"], "MAILKKW*");
  auto k = keys_of(set["gnl|LS_ORD_ID|4|hsp_num:0"]);
  EXPECT_EQ((std::vector<std::string>(k.begin(), k.begin() + 4)),
            (std::vector<std::string>{"type_match", "snp", "ast_source", "query_snp"}));
}

// Both failures end the run with an exception instead of dropping the hit. The message text is
// compared in full, so it counts as part of the behaviour.
TEST(VariantModel, RunFailures) {
  try {
    Fixture f;
    // The alignment has no HSPs, so the cut-off is read for the alignment itself, before any HSP
    // is looked at.
    f.records = {rec("P", {aln(0, "9999_1 | model_type_id: 40293 | pass_bit_score: abc | SNP: S3I | X", {})})};
    run_pvm(f.ctx(false));
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "PVM : seuil illisible « abc » pour le modèle 9999");
  }
  try {
    // Position 6 from residue 1 gives index 5, beyond the three letters of the query string. The
    // length in the message, 7, is that of the reference string.
    run_variant("K6E", {hsp(100, "MAS", "MASLKKW", 1, 1, 3)});
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "PVM : position 6 hors de l'alignement du modèle 1006 (indice 5, longueur 7)");
  }
  // Items are split at commas and not trimmed, so " S3I" has the original " S". The digits of an
  // item are joined into the position, which makes A1B2C position 12. An item without digits keeps
  // an empty slot, so indices still follow the list.
  auto slots = pvm_parse_snp_list("S80I,G81Var, S3I,80I,S80,S,A1B2C");
  ASSERT_EQ(slots.size(), 7u);
  EXPECT_EQ(slots[1]->change, "Var");
  EXPECT_EQ(slots[2]->original, " S");
  EXPECT_EQ(slots[3]->original, "");
  EXPECT_EQ(slots[4]->change, "");
  EXPECT_FALSE(slots[5]);
  EXPECT_EQ(slots[6]->original, "A1B2C");
  EXPECT_EQ(slots[6]->position, 12);
}

// A hit at or above the cut-off gives one Strict entry for each listed mutation found, in list
// order, or a single entry without snp when none is found. A Loose hit reports none, even with
// both mutations in its alignment. The type id is compared as written, so "41091.0" yields no
// entry, and an unreadable cut-off leaves even 9e9 bits Loose.
TEST(OverexpressionModel, TypingAndMutations) {
  const std::string title = "1007_17 | model_type_id: 41091 | pass_bit_score: 100 | SNP: S3I,L4V | OVER";
  struct Case {
    std::string title;
    std::vector<LsearchHsp> hsps;
    bool protein;
    std::string expect;  // types and snp texts of the stored entries
  };
  const Case cases[] = {
      {title, {hsp(100, "MAIVKKW", "MASLKKW", 1, 1, 5)}, true, "Strict:S3I Strict:L4V"},
      {title, {hsp(99, "MAIVKKW", "MASLKKW", 1, 1, 5)}, true, "Loose:-"},
      {title, {hsp(100, "MASLKKW", "MASLKKW", 1, 1, 7)}, true, "Strict:-"},
      {title, {hsp(100, "MAiLKKW", "MASLKKW", 1, 1, 6)}, true, "Strict:-"},
      {title, {hsp(100, "IVKKW", "SLKKW", 3, 3, 3)}, true, "Strict:L4V"},  // S3 at hit_from is never found
      {title, {hsp(1, "MAIVKKW", "MASLKKW", 1, 1, 5)}, false, "Perfect:-"},
      {"1007_17 | model_type_id: 41091.0 | pass_bit_score: 1 | SNP: S3I | OVER",
       {hsp(100, "MAIV", "MASL", 1, 1, 2)},
       true,
       ""},
      {"1007_17 | model_type_id: 41091 | pass_bit_score: x | SNP: S3I | OVER",
       {hsp(9e9, "MAIV", "MASL", 1, 1, 2)},
       true,
       "Loose:-"},
  };
  for (const auto& c : cases) {
    Fixture f;
    if (c.protein)
      f.input.set("P", Json("MAIVKKW"));
    else
      f.input.set("other", Json("M"));
    // The alignment is the same for every case; the `protein` flag decides only whether P can be
    // found among the input proteins.
    f.records = {rec("P", {aln(2, c.title, c.hsps)})};
    auto ctx = f.ctx(false);
    ctx.include_loose = true;
    Json out = run_pom(ctx);
    std::string got;
    if (out.contains("P")) {
      for (const auto& [k, e] : out["P"].items()) {
        if (!got.empty()) got += ' ';
        // The position is a string in this model's snp, while the variant model stores a number.
        got += e["type_match"].get<std::string>() + ":" +
               (e.contains("snp") ? e["snp"]["original"].get<std::string>() + e["snp"]["position"].get<std::string>() +
                                        e["snp"]["change"].get<std::string>()
                                  : std::string("-"));
      }
    }
    EXPECT_EQ(got, c.expect) << c.title << " " << c.hsps[0].qseq;
  }
  // This parser goes by place: first character, last character and whatever lies between. A
  // leading space therefore becomes the original and pushes S into the position, a lone "A" is
  // both original and change, and an empty item still takes a slot.
  auto snps = pom_parse_snp_list("S83L,D87N, S83L,A,,+83");
  ASSERT_EQ(snps.size(), 6u);
  EXPECT_EQ(snps[1].position, "87");
  EXPECT_EQ(snps[2].original, " ");
  EXPECT_EQ(snps[2].position, "S83");
  EXPECT_EQ(snps[3].original, "A");
  EXPECT_EQ(snps[3].change, "A");
  EXPECT_EQ(snps[4].original, "");
}

// The roles are turned round here: the model is the query and the contig is the hit. The mutation
// list and cut-off thus come from the query title, and the changed base is read from the hit
// string.
TEST(RnaModel, BaseMutationsInContigRegions) {
  Fixture f;
  // C4T matches the contig's small t and G8a its A. T2A fails because the contig has C at 2, and
  // "x" cannot be parsed and is passed over. So the first HSP gives two entries.
  const std::string header = "1008_18 | model_type_id: 40295 | pass_bit_score: 50 | SNP: C4T,G8a,T2A,x | 16S";
  LsearchAlignment a =
      aln(0, "", {hsp(60, "ACGTACGTAC", "ACGtACGAAC", 1, 500, 8), hsp(40, "ACGTACGTAC", "ACGTACGAAC", 1, 30, 9)});
  a.hit_id = "contig7";
  a.hit_def = "contig7 desc";
  // Runs the range backwards, 30 down to 21, as a nucleotide search reports a match on the
  // opposite strand. The ten bases still fit the aligned length.
  a.hsps[1].hit_to = 21;
  f.records = {rec(header, {a}), rec("1008_18 | model_type_id: 40292 | pass_bit_score: 50 | SNP: C4T | 16S", {a}),
               rec("bad header", {a})};
  auto ctx = f.ctx(true);
  ctx.include_loose = true;
  Json out = run_rvm(ctx);
  // One key for three records: the second has another model type id and the third a title without
  // fields, and both are skipped without failing the run. The contig title is joined to the model
  // title because one model may hit several contigs.
  ASSERT_EQ(keys_of(out), (std::vector<std::string>{header + " | QUERY: contig7 desc"}));
  const Json& set = out[header + " | QUERY: contig7 desc"];
  ASSERT_EQ(keys_of(set), (std::vector<std::string>{"contig7|hsp_num:0", "contig7|hsp_num:1"}));
  const Json& e = set["contig7|hsp_num:0"];
  EXPECT_EQ(e["type_match"], "Strict");
  EXPECT_EQ(dumps(e["snp"]), R"({"original": "C", "change": "T", "position": 4})");
  EXPECT_EQ(e["orf_strand"], "+");
  EXPECT_EQ(e["model_id"], "1008");
  EXPECT_EQ(e["pass_bitscore"], "50");
  EXPECT_EQ(keys_of(e).size(), 42u);
  // G8a matches the contig's A whatever the case (the observed original is the reference base
  // T); the weaker second HSP's matches are Loose and give way to the Strict set.
  const Json& l = set["contig7|hsp_num:1"];
  EXPECT_EQ(dumps(l["query_snp"]), R"({"original": "T", "change": "A", "position": 8})");
  // Stricter at the front than the other two parsers: a leading space leaves the slot empty, as
  // does an item without digits. A sign before the number is accepted, so A+5G is position 5.
  auto snps = rvm_parse_snp_list("A123G, A1G,AG,A+5G");
  EXPECT_TRUE(snps[0]);
  EXPECT_FALSE(snps[1]);
  EXPECT_FALSE(snps[2]);
  EXPECT_EQ(snps[3]->position, 5);
}

}  // namespace
}  // namespace orvan::cardmatch
