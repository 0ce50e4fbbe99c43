#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "orvan/asmqual/ca/align_contigs.hpp"
#include "orvan/asmqual/fasta.hpp"
#include "orvan/base/error.hpp"

namespace orvan::asmqual::ca {

namespace {

std::string paf(const std::string& qname, int qstart, int qend, char strand, const std::string& tname, int tstart,
                int matches, int block, const std::string& cigar, const std::string& cs) {
  std::string s = qname + "\t1000\t" + std::to_string(qstart) + "\t" + std::to_string(qend) + "\t" + strand + "\t" +
                  tname + "\t5000\t" + std::to_string(tstart) + "\t0\t" + std::to_string(matches) + "\t" +
                  std::to_string(block) + "\t60\ttp:A:P\tcg:Z:" + cigar;
  if (!cs.empty()) s += "\tcs:Z:" + cs;
  return s + "\n";
}

std::string subs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "*ag";
  return s;
}

}  // namespace

TEST(ContigAlignment, PresetsAndOptions) {
  CaParams p;
  for (auto [idy, preset] : {std::pair{89.9, "asm20"}, {90.0, "asm10"}, {95.0, "asm10"}, {99.0, "asm5"}}) {
    EXPECT_EQ(preset_for_identity(idy), preset) << idy;
  }
  auto [io, mo] = build_map_opt(p);
  EXPECT_EQ(io.k, 19);
  EXPECT_EQ(io.w, 19);
  EXPECT_EQ(mo.flags & 0x464, 0x464u);
  EXPECT_EQ(mo.mismatch_penalty, 5);
  EXPECT_EQ(mo.gap_open, 4);
  EXPECT_EQ(mo.gap_open2, 16);
  EXPECT_EQ(mo.band_width, 200);
  EXPECT_EQ(mo.max_secondary, 50);
  EXPECT_EQ(mo.min_local_score, 65);
  EXPECT_EQ(mo.zdrop, 200);
  EXPECT_FLOAT_EQ(mo.mask_level, 0.9f);
  EXPECT_EQ(mo.max_seed_occ, 200);
  EXPECT_EQ(mo.max_gap, 2500);
  EXPECT_EQ(mo.ambiguous_penalty, 2);
  p.large_genome = true;
  p.combined_ref = true;
  p.min_identity = 80;
  auto [io2, mo2] = build_map_opt(p);
  EXPECT_EQ(io2.w, 10);
  EXPECT_EQ(mo2.flags & 0x400, 0u);
  EXPECT_NE(mo2.mismatch_penalty, 5);
  EXPECT_FLOAT_EQ(mo2.mask_level, 1.0f);
}

TEST(ContigAlignment, PafLinesBecomeRecords) {
  CaParams p;
  // Reverse strand: the contig start is the query end.
  auto rev = parse_anchormap_output(paf("c", 10, 110, '-', "r", 500, 100, 100, "100M", ":100"), p);
  ASSERT_EQ(rev.size(), 1u);
  EXPECT_EQ(rev[0].coords_str(), "501 600 | 110 11 | 100 100 | 100.0 | r c | cs:Z::100");
  // Spans from the CIGAR; identity rounded to two decimals.
  auto fwd =
      parse_anchormap_output(paf("c", 0, 203, '+', "r", 0, 191, 200, "100M3I90M7D7M", ":100+acg:90-aaaaaaa:7"), p);
  ASSERT_EQ(fwd.size(), 1u);
  EXPECT_EQ(fwd[0].s2, 1);
  EXPECT_EQ(fwd[0].e2, 200);
  EXPECT_EQ(fwd[0].len1, 204);
  EXPECT_EQ(fwd[0].len2, 200);
  EXPECT_EQ(fwd[0].idy, 95.5);
  // Skipped: unmapped target, too few fields, a zero block, a bad start; CRLF line ends.
  std::string skipped = paf("c", 0, 100, '+', "*", 0, 100, 100, "100M", ":100") + "a\tb\tc\td\te\tf\tg\th\ti\tj\n" +
                        paf("c", 0, 100, '+', "r", 0, 100, 0, "100M", ":100") +
                        paf("c", 0, 100, '+', "r", 0, 100, 100, "100M", ":100").replace(7, 1, "x");
  EXPECT_TRUE(parse_anchormap_output(skipped, p).empty());
  std::string crlf = paf("c", 0, 100, '+', "r", 0, 100, 100, "100M", ":100");
  crlf.insert(crlf.size() - 1, "\r");
  ASSERT_EQ(parse_anchormap_output(crlf, p).size(), 1u);
  EXPECT_EQ(parse_anchormap_output(crlf, p)[0].cs_tag, std::optional<std::string>("cs:Z::100"));
  // Without a difference tag the CIGAR is the last field and the tag text is empty.
  auto no_cs = parse_anchormap_output(paf("c", 0, 100, '+', "r", 0, 100, 100, "100M", ""), p);
  ASSERT_EQ(no_cs.size(), 1u);
  EXPECT_EQ(no_cs[0].len1, 100);
  EXPECT_EQ(no_cs[0].cs_tag, std::optional<std::string>(""));
}

TEST(ContigAlignment, LowIdentityAlignmentsAreCutAtLongEvents) {
  CaParams p;
  // 94.99 %: a 30-base deletion between two clean halves gives two records, its bases in neither.
  auto cut = parse_anchormap_output(
      paf("c", 0, 200, '+', "r", 1000, 9499, 10000, "100M30D100M", ":100-" + std::string(30, 'a') + ":100"), p);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].coords_str(), "1001 1100 | 1 100 | 100 100 | 100.0 | r c | :100");
  EXPECT_EQ(cut[1].coords_str(), "1131 1230 | 101 200 | 100 100 | 100.0 | r c | :100");
  // On the reverse strand the contig positions count down.
  auto rcut = parse_anchormap_output(
      paf("c", 0, 230, '-', "r", 0, 9499, 10000, "100M30I100M", ":100+" + std::string(30, 'c') + ":100"), p);
  ASSERT_EQ(rcut.size(), 2u);
  EXPECT_EQ(rcut[0].s2, 230);
  EXPECT_EQ(rcut[0].e2, 131);
  EXPECT_EQ(rcut[1].s2, 100);
  EXPECT_EQ(rcut[1].e2, 1);
  EXPECT_EQ(rcut[1].s1, 101);
  // Twenty substitutions in a row stay in the piece (and its identity then fails); twenty-one cut.
  auto twenty = parse_anchormap_output(paf("c", 0, 420, '+', "r", 0, 1, 1000, "420M", ":200" + subs(20) + ":200"), p);
  ASSERT_EQ(twenty.size(), 1u);  // 400 matches over 420: 95.24 %
  EXPECT_EQ(twenty[0].len1, 420);
  EXPECT_EQ(twenty[0].idy, 95.24);
  auto twenty_one =
      parse_anchormap_output(paf("c", 0, 421, '+', "r", 0, 1, 1000, "421M", ":200" + subs(21) + ":200"), p);
  ASSERT_EQ(twenty_one.size(), 2u);
  EXPECT_EQ(twenty_one[1].s1, 222);
  EXPECT_EQ(twenty_one[1].s2, 222);
  // Pieces shorter than the minimal alignment, and a run of substitutions left open at the end.
  auto short_piece = parse_anchormap_output(
      paf("c", 0, 200, '+', "r", 0, 1, 1000, "200M", ":60-" + std::string(25, 'g') + ":100" + subs(3)), p);
  ASSERT_EQ(short_piece.size(), 1u);
  EXPECT_EQ(short_piece[0].len2, 100);
  EXPECT_EQ(short_piece[0].cs_tag, std::optional<std::string>(":100"));
}

namespace {

namespace fs = std::filesystem;

fs::path scratch_dir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("asmqual_ca_" + std::to_string(::getpid()) + "_" + name);
  fs::create_directories(d);
  return d;
}

}  // namespace

TEST(ContigAlignment, BadInputs) {
  const fs::path dir = scratch_dir("bad");
  const std::string seq =
      "ATGCGTACGTTAGCCGATCGATCGGATCCTAGGCTAGCTAGGCTTACGATCGATCGTAGCTAGCTAGCATCGATCGACTGACTAGCTAGCATCGACTAC";
  write_fasta(dir / "ref.fa", {{"r", seq + seq}});
  std::ofstream(dir / "empty.fa").flush();
  std::ofstream(dir / "text.fa") << "this is not a FASTA file\n";
  std::ofstream(dir / "bin.fa") << "\x01\x02\xff\xfe";
  CaParams p;
  EXPECT_EQ(align_contigs_native(dir / "a.coords", dir / "empty.fa", dir / "ref.fa", p), AlignOutcome::NoReference);
  EXPECT_FALSE(fs::exists(dir / "a.coords"));
  EXPECT_EQ(align_contigs_native(dir / "a.coords", dir / "ref.fa", dir / "empty.fa", p), AlignOutcome::NoAlignments);
  EXPECT_EQ(align_contigs_native(dir / "a.coords", dir / "ref.fa", dir / "text.fa", p), AlignOutcome::NoAlignments);
  try {
    align_contigs_native(dir / "a.coords", dir / "bin.fa", dir / "ref.fa", p);
    ADD_FAILURE();
  } catch (const FastaError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("I/O error reading FASTA: "));
  }
  try {
    align_contigs_native(dir / "a.coords", dir / "ref.fa", dir / "contigs.bz2", p);
    ADD_FAILURE();
  } catch (const FastaError& e) {
    EXPECT_EQ(e.kind(), FastaError::Kind::Io);  // missing: the open fails before the extension counts
  }
  EXPECT_FALSE(fs::exists(dir / "a.coords"));
  // A protein reference places nothing; duplicate contig names are refused before any mapping.
  write_fasta(dir / "protein.fa", {{"p", "MKVLAAGIVGLLLAQHEWRSTYFPKDMKVLAAGIVGLLLAQHEWRSTYFPKD"}});
  write_fasta(dir / "dups.fa", {{"c", seq + seq}, {"d", seq}, {"c", seq}});
  EXPECT_EQ(align_contigs_native(dir / "a.coords", dir / "protein.fa", dir / "ref.fa", p), AlignOutcome::NoAlignments);
  // Also when the second "c" is below the minimum length and left out of the alignment: the
  // length tables keep one record per name.
  CaParams short_out = p;
  short_out.min_contig = seq.size() + 1;
  for (const CaParams& params : {p, short_out}) {
    try {
      align_contigs_native(dir / "a.coords", dir / "ref.fa", dir / "dups.fa", params);
      ADD_FAILURE();
    } catch (const base::Error& e) {
      EXPECT_EQ(e.root(), "duplicate contig name 'c' in " + (dir / "dups.fa").string());
    }
  }
  EXPECT_FALSE(fs::exists(dir / "a.coords"));
  // A folder that cannot hold the file: the error, and nothing under the name.
  write_fasta(dir / "contigs.fa", {{"c", seq + seq}});
  EXPECT_EQ(align_contigs_native(dir / "a.coords", dir / "ref.fa", dir / "contigs.fa", p), AlignOutcome::Written);
  EXPECT_THROW(align_contigs_native(dir / "missing" / "a.coords", dir / "ref.fa", dir / "contigs.fa", p), base::Error);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  fs::remove_all(dir);
}

}  // namespace orvan::asmqual::ca
