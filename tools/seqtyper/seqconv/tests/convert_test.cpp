/*
 * Tests the sequence-file converter at two levels: the line parsers fed from strings, and whole
 * files written to a scratch directory. At the lower level convert_with picks the parser from the
 * first line, so a table row needs just the input, the expected text and the record count. At the
 * upper level the Files fixture goes through convert_file_verbose, which adds containers, line-end
 * handling and messages that name the path. Gzip, bzip2 and zip inputs are built in memory by
 * small helpers. Messages and outputs are compared whole, so rewording an error or a log line
 * fails a test here.
 */
#include "orvan/seqconv/convert.hpp"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::seqconv {
namespace {
namespace fs = std::filesystem;

// Detects the format from the first line and hands all the lines to that format's parser. The text
// must hold at least one line, because lines.front() is read before any check. Errors from
// detection or parsing pass through to the caller, and n then keeps the value it had. The null log
// means alphabet notes are not collected here.
std::string convert_with(const std::string& text, std::size_t& n, ConvertOptions o = {}) {
  Lines lines = split_lines(text);
  Converter c(o, nullptr);
  switch (detect_format_bytes(lines.front())) {
    case Format::fasta:
      n = c.parse_fasta(lines);
      break;
    case Format::fastq:
      n = c.parse_fastq(lines);
      break;
    case Format::genbank:
      n = c.parse_genbank(lines);
      break;
    // Both formats that open with an ID line go through one parser; they differ here just in how
    // they are detected.
    case Format::embl:
    case Format::uniprot:
      n = c.parse_embl(lines);
      break;
    case Format::gff:
      n = c.parse_gff(lines);
      break;
    case Format::gfa:
      n = c.parse_gfa(lines);
      break;
    case Format::clustal:
      n = c.parse_clustal(lines);
      break;
    case Format::stockholm:
      n = c.parse_stockholm(lines);
      break;
    case Format::pdb:
      n = c.parse_pdb(lines);
      break;
  }
  return c.output();
}

// Pairs a first line with the format it must give, where nullopt means that detection must throw.
// The near misses matter most: a space after '>', a bare "ID", and "#STOCKHOLM" without its space
// are all refused.
TEST(Convert, Detection) {
  struct Case {
    std::string line;
    std::optional<Format> f;
  } cases[] = {
      {"LOCUS       x\n", Format::genbank},
      {"ID   X; SV 1\n", Format::embl},
      {"ID   Reviewed; 10 AA.\n", Format::uniprot},
      {"ID\n", std::nullopt},
      {">a\n", Format::fasta},
      {"> a\n", std::nullopt},
      {"@r\n", Format::fastq},
      {"##gff-version 3\n", Format::gff},
      {"CLUSTAL W\n", Format::clustal},
      {"MUSCLE (3.8)\n", Format::clustal},
      {"# STOCKHOLM 1.0\n", Format::stockholm},
      {"#STOCKHOLM 1.0\n", std::nullopt},
      {"H\tVN:Z:1.0\n", Format::gfa},
      {"HEADER    X 1ABC\n", Format::pdb},
      {"hello\n", std::nullopt},
  };
  for (auto& c : cases) {
    if (c.f) {
      EXPECT_EQ(detect_format_bytes(c.line), *c.f) << c.line;
    } else {
      // Detection that returns normally reaches ADD_FAILURE, so a missing error fails the case
      // too. The expected message ends with the input line, its newline included.
      try {
        detect_format_bytes(c.line);
        ADD_FAILURE() << c.line;
      } catch (const base::Error& e) {
        EXPECT_EQ(e.top(), "Unfamilar format with first line: " + c.line);
      }
    }
  }
}

// Some rows fix rules that are easy to break. In "clustal" the second block lists seqC before
// seqB, yet the output order is seqA, seqB, seqC, and the trailing residue count 4 is dropped. In
// "stockholm" dots become dashes and seqC, after the closing "//", is not converted. In "pdb"
// chain A is written before chain B although B comes first, MSE becomes X, TER becomes *, and the
// lower-case "ala" is read as A.
TEST(Convert, Formats) {
  struct Case {
    std::string name, in, out;
    std::size_t n;
  } cases[] = {
      {"fasta kept as is", ">a desc\nACGT\r\n  \nNNAC\n>b\n", ">a desc\nACGT\r\nNNAC\n>b\n", 2},
      {"fastq", "@r1 x\nACGT\n+\nIIII\n@r2\nGG\n+r2\nII\n\n", ">r1 x\nACGT\n>r2\nGG\n", 2},
      {"genbank",
       "LOCUS       pX 12 bp DNA\nVERSION     pX.1\nORIGIN\n        1 acgtacgtac gt\n//\nLOCUS       q\nORIGIN\n       "
       " 1 aa\n//\n",
       ">pX\nacgtacgtacgt\n>q\naa\n", 2},
      {"embl",
       "ID   E1; SV 1; linear\nSQ   Sequence 12 BP;\n     acgtacgtac gt 12\n//\nID   E2; SV 1;\nXX\nSQ   Sequence 2 "
       "BP;\n     tt 2\n//\n",
       ">E1\nacgtacgtacgt\n>E2\ntt\n", 2},
      {"gff", "##gff-version 3\nc\t.\tgene\t1\t4\t.\t+\t.\tID=g\n##FASTA\n>c\nACGT\n", ">c\nACGT\n", 1},
      {"gff without fasta", "##gff-version 3\n", "", 0},
      {"gfa", "H\tVN:Z:1.0\nS\tseg1\tACGT\nS\tseg2\tGG\tLN:i:2\nL\tseg1\t+\tseg2\t+\t0M\n",
       ">seg1\nACGT\n\n>seg2\nGG\n", 2},
      {"clustal",
       "CLUSTAL W (1.83) multiple sequence alignment\n\nseqA    AC-GT 4\nseqB    ACCGT\n        ** **\n\nseqA    "
       "TT\nseqC    GG\nseqB    CC\n",
       ">seqA\nAC-GT\nTT\n>seqB\nACCGT\nCC\n>seqC\nGG\n", 3},
      {"clustal dot line dropped", "CLUSTAL\nseqA    AC.GT\n", "", 0},
      {"stockholm", "# STOCKHOLM 1.0\n#=GF ID x\nseqA  AC..GT\nseqB  ACGTGT\n//\nseqC  AA\n",
       ">seqA\nAC--GT\n>seqB\nACGTGT\n", 2},
      {"pdb",
       "HEADER    HYDROLASE   1ABC\nSEQRES   1 B    2  GLY ala\nSEQRES   1 A    3  MET MSE TER\nSEQRES   2 A    3  "
       "LYS\nATOM      1  N\n",
       ">1ABC-A\nMX*K\n>1ABC-B\nGA\n", 2},
  };
  for (auto& c : cases) {
    // No case expects 99, so a count that is not set shows up as a failure, also in the rows that
    // expect 0.
    std::size_t n = 99;
    EXPECT_EQ(convert_with(c.in, n), c.out) << c.name;
    EXPECT_EQ(n, c.n) << c.name;
  }
}

// Every record of a multi-record file is converted, and a record cut short or out of shape is an
// error naming the record and its first line, never a quiet conversion of the records before it.
TEST(Convert, DamagedRecordsAreErrors) {
  const std::string gb = "LOCUS       a 4 bp DNA\nFEATURES\nORIGIN\n        1 acgt\n//\n";
  const std::string embl = "ID   E1; SV 1;\nSQ   Sequence 4 BP;\n     acgt 4\n//\n";
  const std::pair<std::string, std::string> cases[] = {
      {"@r1\nACGT\n+\nIIII\n@r2\nGG\n", "record 2 (line 5): truncated record (fewer than four lines)"},
      {"@r1\n", "record 1 (line 1): truncated record (fewer than four lines)"},
      {"@r1\nACGT\n+\nIII\n", "record 1 (line 1): quality length 3 differs from sequence length 4"},
      {"@r1\nACGT\n+\nIIII\nr2\nAC\n+\nII\n", "record 2 (line 5): FASTQ header does not begin with '@'"},
      {"@r1\nACGT\nIIII\n@r2\n", "record 1 (line 1): missing '+' separator line"},
      {gb + "LOCUS       b 4 bp DNA\nORIGIN\n        1 ac",
       "record 2 (line 6): truncated record (no closing '//' line)"},
      {gb + gb + "LOCUS       c\n", "record 3 (line 11): truncated record (no closing '//' line)"},
      {embl + "ID   E2;\nSQ   Sequence 4 BP;\n     ac", "record 2 (line 5): truncated record (no closing '//' line)"},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    std::size_t n = 0;
    try {
      convert_with(text, n);
      ADD_FAILURE() << "no error";
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), want);
    }
  }
  // Trailing blank lines close nothing and open nothing.
  std::size_t n = 0;
  EXPECT_EQ(convert_with(gb + gb + "\n\n", n), ">a\nacgt\n>a\nacgt\n");
  EXPECT_EQ(n, 2u);
}

TEST(Convert, CleanUpAndOptions) {
  ConvertOptions clean;
  clean.clean = true;
  // The nucleotide alphabet keeps A, C, G, T, N in either case, the dash and the line end. Here U,
  // R, the dot, the space and x each become N, so the length of the line does not change.
  EXPECT_EQ(Converter::purify(clean, false, "ACGTURn-. x\n"), "ACGTNNn-NNN\n");
  // With the protein flag the replacement letter is X instead of N. B, Z and * stay, while J, j,
  // the digit and the space are replaced.
  EXPECT_EQ(Converter::purify(clean, true, "BZJj*1 \n"), "BZXX*XX\n");
  ConvertOptions upper = clean;
  // With both case options set, upper case wins.
  upper.lowercase = upper.uppercase = true;
  EXPECT_EQ(Converter::purify(upper, false, "acgt"), "ACGT");
  // The name is cut at the first space, but the line end is kept as it was, CR included.
  EXPECT_EQ(Converter::purify_id(true, ">id some words\r\n"), ">id\r\n");
  EXPECT_EQ(Converter::purify_id(true, ">id\n"), ">id\n");
  EXPECT_TRUE(has_aa_marker("LOCUS  x  120 aa  linear", " aa"));
  EXPECT_FALSE(has_aa_marker("LOCUS  x  120 bp  DNA", " aa"));
  ConvertOptions versioned;
  versioned.versioned_id = true;
  std::size_t n = 0;
  // The versioned name is the VERSION value for GenBank. For the ID line of the next check it is
  // joined from two fields: AB1 and "SV 1" give AB1.1.
  EXPECT_EQ(convert_with("LOCUS       pX 4 bp\nVERSION     pX.3\nORIGIN\n        1 acgt\n//\n", n, versioned),
            ">pX.3\nacgt\n");
  EXPECT_EQ(convert_with("ID   AB1; SV 1; linear\nSQ   x\n acgt 4\n//\n", n, versioned), ">AB1.1\nacgt\n");
  // A protein-looking first sequence line switches clean-up to the protein alphabet.
  EXPECT_EQ(convert_with(">p\nMKVLJ\n", n, clean), ">p\nMKVLX\n");
}

// The undefined-value warnings go to standard error with the program's path and the input line;
// the alphabet note goes to the log.
TEST(Convert, WarningsAndNotes) {
  // The warnings quote the path the program was started with, so the expected text takes it from
  // glibc at run time instead of fixing a name.
  const std::string program = program_invocation_name;
  auto warning = [&](const char* what, int script_line, int line) {
    return "Use of uninitialized value " + std::string(what) + " at " + program + " line " +
           std::to_string(script_line) + ", <GEN0> line " + std::to_string(line) + ".\n";
  };
  ConvertOptions clean;
  clean.clean = true;
  struct Case {
    const char* what;
    std::string in;
    ConvertOptions options;
    std::string out, err;
  } cases[] = {
      {"a segment without sequence", "H\tVN:Z:1.0\nS\tseg1\n", {}, ">seg1\n\n\n", warning("in print", 690, 2)},
      {"the same under clean-up", "H\tVN:Z:1.0\nS\tseg1\n", clean, ">seg1\n\n\n",
       warning("$seq in substitution (s///)", 681, 2) + warning("in print", 690, 2)},
      {"a segment with its sequence", "S\tseg1\tACGT\n", {}, ">seg1\nACGT\n\n", ""},
      {"a SEQRES line of two fields", "HEADER    X   1ABC\nSEQRES   1\nSEQRES   1 A    1  GLY\n", {},
       ">1ABC-\n\n>1ABC-A\nG\n", warning("in concatenation (.) or string", 752, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t n = 0;
    ::testing::internal::CaptureStderr();
    // The conversion has to run while stderr is being captured. Reading the capture below also
    // ends it, so it is read once per case.
    const std::string out = convert_with(c.in, n, c.options);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(out, c.out);
  }
  // The share of bytes other than A, C, G and T in the first sequence line (its line end
  // counted) decides: above 0.666 is protein, N counting as another byte.
  const std::pair<std::string, std::string> guesses[] = {
      {">p\nMKVLWEAC\n>q\nACGT\n", "Auto-detected alphabet: PROT\n"},  // 7 of 9
      {">n\nNNNNNNNA\n", "Auto-detected alphabet: PROT\n"},              // 8 of 9
      {">q\nACGTNN\n>p\nMKVLWE\n", ""},                                 // 3 of 7, the first line only
  };
  for (const auto& [text, note] : guesses) {
    SCOPED_TRACE(text);
    std::string log;
    // Built directly instead of through convert_with, which passes no log, because the note under
    // test is written to the log.
    Converter c({}, &log);
    const Lines lines = split_lines(text);
    c.parse_fasta(lines);
    EXPECT_EQ(log, note);
  }
}

// --- whole files: containers and failures ------------------------------------------------

class Files : public ::testing::Test {
 protected:
  // Gives each test a directory of its own. The random suffix keeps test processes that run at the
  // same time from sharing one, and TearDown removes the whole tree.
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("seqconv_test_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The stream is a temporary, so it is flushed and closed at the end of its statement, before the
  // path is returned to a caller that reads the file. Binary mode keeps CR, LF and zero bytes
  // exactly as given.
  fs::path put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  std::string convert(const fs::path& p) {
    std::string out, log;
    convert_file_verbose(p, out, &log, {});
    return out;
  }
  // Returns the top message of the error, or a marker text when the conversion succeeds, so that
  // an unexpected success shows up as a readable mismatch. Exceptions of other types are not
  // caught and fail the test by themselves.
  std::string failure(const fs::path& p) {
    try {
      convert(p);
    } catch (const base::Error& e) {
      return e.top();
    }
    return "<no failure>";
  }
  fs::path dir_;
};

// Makes one complete gzip member, so joining two results gives a file with two members.
std::string gzip(const std::string& text) {
  std::string out;
  base::gzip_member(text, 6, out);
  return out;
}

TEST_F(Files, Containers) {
  // Two gzip members.
  EXPECT_EQ(convert(put("two.gz", gzip(">a\nAC\n") + gzip(">b\nGT\n"))), ">a\nAC\n>b\nGT\n");
  // Truncated or damaged gzip: an error naming the file, not the lines before the damage.
  std::string big;
  // Roughly 470 KB of records, so that damage halfway through the compressed data comes after many
  // lines that could already have been converted.
  for (int i = 0; i < 20000; ++i) big += ">s" + std::to_string(i) + "\nACGTACGTTTGACCA\n";
  std::string gz = gzip(big);
  std::string flipped = gz;
  // XOR with a value other than zero is sure to change the byte.
  flipped[gz.size() / 2] = static_cast<char>(flipped[gz.size() / 2] ^ 0x55);
  // The four files fail at different points: halfway through the data, inside the eight-byte
  // trailer, just after the header, and at a changed byte with the length intact. "tail.gz" still
  // has all its compressed data, so nothing but the check of the trailer can reveal the cut.
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"cut.gz", gz.substr(0, gz.size() / 2)},
                                    {"tail.gz", gz.substr(0, gz.size() - 3)},
                                    {"tiny.gz", gz.substr(0, 12)},
                                    {"flipped.gz", flipped}}) {
    const auto path = put(name, bytes);
    EXPECT_EQ(failure(path), "'" + path.string() + "': truncated or corrupt gzip data");
  }
  // After the last member, zero bytes (a copy padded to a block size) are no data; any other byte,
  // after them or not, is refused.
  EXPECT_EQ(convert(put("padded.gz", gzip(">a\nAC\n") + gzip(">b\nGT\n") + std::string(4096, '\0'))),
            ">a\nAC\n>b\nGT\n");
  for (const auto& [name, tail] :
       {std::pair<std::string, std::string>{"junk.gz", "junk\n"}, {"padded-junk.gz", std::string(512, '\0') + "x"}}) {
    const auto path = put(name, gzip(">a\nAC\n") + tail);
    EXPECT_EQ(failure(path), "'" + path.string() + "': trailing data after gzip member is not gzip");
  }
  // bzip2 with two streams.
  auto bz = [](const std::string& text) {
    // The spare 1000 bytes exceed what bzip2 can add to texts this short. The length goes in as
    // the capacity and comes back as the size used, to which the buffer is then cut. The cast is
    // there because the C function takes a non-const source.
    std::string out(text.size() + 1000, '\0');
    unsigned len = static_cast<unsigned>(out.size());
    BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()), 9, 0,
                             0);
    out.resize(len);
    return out;
  };
  EXPECT_EQ(convert(put("two.bz2", bz(">a\nAC\n") + bz(">q\ngg\n"))), ">a\nAC\n>q\ngg\n");
  // A bzip2 header carries a block size digit from 1 to 9, so the 0 makes this one invalid.
  const auto badbz = put("bad.bz2", "BZh0garbage");
  EXPECT_EQ(failure(badbz), "'" + badbz.string() + "': truncated or corrupt bzip2 data");
  const std::string twobz = bz(">a\nAC\n") + bz(">q\ngg\n");
  // The cut falls in the second stream. The first one is whole, and the file must still fail
  // instead of giving record a alone.
  const auto cutbz = put("cut.bz2", twobz.substr(0, twobz.size() - 5));
  EXPECT_EQ(failure(cutbz), "'" + cutbz.string() + "': truncated or corrupt bzip2 data");
}

// A stored (uncompressed) zip archive of the given files, written by hand.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& files) {
  // One pass fills both parts: headers and data go to out, directory entries to central, which is
  // appended at the end because it has to follow all the data.
  std::string out, central;
  // Zip fields are little-endian, so the low byte goes first; u32 builds on this by writing the
  // low half first.
  auto u16 = [](std::string& s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto u32 = [&](std::string& s, unsigned long v) {
    u16(s, static_cast<unsigned>(v & 0xFFFF));
    u16(s, static_cast<unsigned>(v >> 16));
  };
  for (auto& [name, data] : files) {
    unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    // Taken before the local header is written, since the directory entry must point at the
    // header's first byte. With a.fa holding six bytes, the first entry takes 30 + 4 + 6 = 40
    // bytes, so the second has offset 40.
    unsigned long offset = out.size();
    u32(out, 0x04034b50);
    u16(out, 10);
    u16(out, 0);
    u16(out, 0);
    u16(out, 0);
    u16(out, 0);
    u32(out, crc);
    // The compressed and the plain size are the same number, because the data is stored unchanged.
    u32(out, data.size());
    u32(out, data.size());
    u16(out, static_cast<unsigned>(name.size()));
    u16(out, 0);
    out += name + data;
    u32(central, 0x02014b50);
    u16(central, 20);
    u16(central, 10);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u32(central, crc);
    u32(central, data.size());
    u32(central, data.size());
    u16(central, static_cast<unsigned>(name.size()));
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u32(central, 0);
    u32(central, offset);
    central += name;
  }
  // Read before the directory is appended, as this is where the directory starts.
  unsigned long cd_offset = out.size();
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  // The entry count is written twice, for this disk and for the whole archive, which are the same
  // here. Each is 16 bits wide, so the helper suits small archives.
  u16(out, static_cast<unsigned>(files.size()));
  u16(out, static_cast<unsigned>(files.size()));
  u32(out, central.size());
  u32(out, cd_offset);
  u16(out, 0);
  return out;
}

// A file with old Mac line ends (a lone CR ending each line) converts as its LF twin, whatever its
// format; CRs before an LF are left to the format's reading, as in the LF file.
TEST_F(Files, OldMacLineEndsConvertAsTheirLfTwin) {
  const std::pair<const char*, std::string> cases[] = {
      {"a.fa", ">a desc\nACGT\n  \nNNAC\n>b\n"},
      {"a.fq", "@r1 x\nACGT\n+\nIIII\n@r2\nGG\n+r2\nII\n\n"},
      {"a.gbk", "LOCUS       pX 12 bp DNA\nVERSION     pX.1\nORIGIN\n        1 acgtacgtac gt\n//\n"},
      {"a.embl", "ID   E1; SV 1; linear\nSQ   Sequence 12 BP;\n     acgtacgtac gt 12\n//\n"},
      {"a.aln", "CLUSTAL W (1.83) multiple sequence alignment\n\nseqA    AC-GT 4\nseqB    ACCGT\n"},
  };
  for (const auto& [name, lf] : cases) {
    std::string cr = lf;  // every LF that ends a line alone becomes a CR
    // The byte before is looked up in lf, not in cr. After "\n\n" has had its first byte changed,
    // cr would show a CR there and the second LF would wrongly be left alone.
    for (std::size_t at = 0; at < lf.size(); ++at)
      if (lf[at] == '\n' && (at == 0 || lf[at - 1] != '\r')) cr[at] = '\r';
    std::string want, got, want_log, got_log;
    const auto lf_path = put(std::string("lf_") + name, lf), cr_path = put(std::string("cr_") + name, cr);
    const std::uint64_t n = convert_file_verbose(lf_path, want, &want_log, {});
    EXPECT_EQ(convert_file_verbose(cr_path, got, &got_log, {}), n) << name;
    EXPECT_EQ(got, want) << name;
    // The same number of lines read.
    const auto lines_read = [](const std::string& log) { return log.substr(0, log.find(" lines from ")); };
    // The two logs name different paths, so they are compared up to " lines from " only, for
    // example "Detected FASTQ format\nRead 4".
    EXPECT_EQ(lines_read(got_log), lines_read(want_log)) << name;
  }
  // In a file with LFs a CR that no LF follows is a byte of its line, which FASTA keeps.
  std::string got;
  convert_file_verbose(put("inside.fa", ">a x\ry\nAC\rGT\r\n>b\nGG\n"), got, nullptr, {});
  EXPECT_EQ(got, ">a x\ry\nAC\rGT\r\n>b\nGG\n");
}

TEST_F(Files, ZipAndFailures) {
  EXPECT_EQ(convert(put("two.zip", zip_of({{"a.fa", ">a\nAC\n"}, {"b.fa", ">b\nGT\n"}}))), ">a\nAC\n>b\nGT\n");
  EXPECT_EQ(failure(dir_), "'" + dir_.string() + "' is a directory not a file");
  EXPECT_EQ(failure(dir_ / "missing.fa"), "'" + (dir_ / "missing.fa").string() + "' is not readable");
  // This message carries no path, unlike the other failures in this test.
  EXPECT_EQ(failure(put("empty.fa", "")), "The input appears to be empty");
  auto nogb = put("open.gbk", "LOCUS       x\nORIGIN\n        1 acgt\n");
  EXPECT_EQ(failure(nogb), "'" + nogb.string() + "': record 1 (line 1): truncated record (no closing '//' line)");
  // The parser alone accepts such a file and returns 0 records, as the Formats test shows; it is
  // the whole-file call that turns no records into an error.
  auto nothing = put("nothing.gff", "##gff-version 3\n");
  EXPECT_EQ(failure(nothing), "No sequences found in '" + nothing.string() + "'");
  std::string out, log;
  EXPECT_EQ(convert_file_verbose(put("a.fq", "@r\nAC\n+\nII\n"), out, &log, {}), 1u);
  EXPECT_EQ(log, "Detected FASTQ format\nRead 4 lines from '" + (dir_ / "a.fq").string() +
                     "'\nWrote 1 sequences from FASTQ file.\n");
}

}  // namespace
}  // namespace orvan::seqconv
