#include "orvan/asmqual/fasta.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "orvan/base/atomic_file.hpp"

namespace orvan::asmqual {

namespace fs = std::filesystem;

class FastaFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("asmqual_fasta_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path put(const std::string& name, const std::string& data) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << data;
    return p;
  }
  static std::string gzip(const std::string& data) {
    std::string out(compressBound(data.size()) + 64, '\0');
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
  }
  fs::path dir_;
};

using Recs = std::vector<FastaRecord>;

TEST_F(FastaFiles, RecordRulesOfTheIterator) {
  struct Case {
    const char* what;
    std::string data;
    Recs records;
  };
  const std::vector<Case> cases{
      {"unix", ">a desc\nAC\nGT\n>b\nTT\n", {{"a", "ACGT"}, {"b", "TT"}}},
      {"windows", ">a desc\r\nAC\r\nGT\r\n>b\r\nTT\r\n", {{"a", "ACGT"}, {"b", "TT"}}},
      {"lone carriage returns", ">a desc\rAC\rGT\r>b\rTT", {{"a", "ACGT"}, {"b", "TT"}}},
      {"empty name", ">\nACGT\n", {{"", "ACGT"}}},
      {"header alone", ">\n", {}},
      {"double chevron", ">>x y z\nA\n", {{"x", "A"}}},
      {"sequence before the first header", "GG\n>a\nCC\n", {{"a", "GGCC"}}},
      {"no header", "ACGT\nAC\n", {{"", "ACGTAC"}}},
      {"empty records", ">a\n>b\nACGT\n>c\n", {{"a", ""}, {"b", "ACGT"}, {"c", ""}}},
      {"blanks", ">a\n  AC GT \t\n", {{"a", "ACGT"}}},
      {"tabs and a CR inside lines", ">a\nA\tC\nG\rT\n>b\r\nT T\r\n", {{"a", "ACGT"}, {"b", "TT"}}},
      // Every CR ends a line: the header ends at it, the rest of its line is sequence.
      {"a CR inside a header line", ">a x\ry\nAC\nGT\n>b\nTT\n", {{"a", "yACGT"}, {"b", "TT"}}},
      {"several records on one lone-CR line, then LFs",
       ">a\rAC\r>b\rGT\r>c\nTT\n",
       {{"a", "AC"}, {"b", "GT"}, {"c", "TT"}}},
      {"indented chevron", ">a\n >b\nAC\n", {{"a", ">bAC"}}},
      {"no final line feed", ">a\nAC", {{"a", "AC"}}},
      {"case kept", ">a\nacgtNn\n", {{"a", "acgtNn"}}},
      {"empty file", "", {}},
  };
  for (const auto& c : cases) {
    auto p = put("x.fa", c.data);
    EXPECT_EQ(read_fasta_one_time(p), c.records) << c.what;
  }
}

TEST_F(FastaFiles, LengthTableAndGenomeFigures) {
  auto p = put("g.fa", "GG\n>a\n>b\nACGT\n>c\n");
  auto lens = get_chr_lengths_from_fastafile(p);
  ASSERT_EQ(lens.size(), 2u);
  EXPECT_EQ(lens.begin()->first, "b");
  EXPECT_EQ(lens.begin()->second, 4u);
  EXPECT_EQ(*lens.find("c"), 0u);
  EXPECT_EQ(lens.find("a"), nullptr);
  EXPECT_EQ(get_chr_lengths_from_fastafile(put("n.fa", "ACGT\n")).size(), 0u);
  // An indented chevron is sequence; its inner blank is no base.
  EXPECT_EQ(*get_chr_lengths_from_fastafile(put("i.fa", ">a\n >x y\n")).find("a"), 3u);

  auto stats = get_genome_stats(put("s.fa", ">x\nNNACGTn\n>y\nAC\n>x\nNA\n"));
  EXPECT_EQ(stats.total_non_n, 4u + 2u + 1u);
  ASSERT_EQ(stats.record_lengths.size(), 2u);
  EXPECT_EQ(stats.record_lengths.begin()->first, "x");
  EXPECT_EQ(*stats.record_lengths.find("x"), 2u);  // the last record of a repeated name
  EXPECT_EQ(*stats.n_positions.find("x"), (std::vector<std::uint64_t>{1}));
  auto one = get_genome_stats(put("t.fa", ">x\nNNACGTn\n"));
  EXPECT_EQ(*one.n_positions.find("x"), (std::vector<std::uint64_t>{1, 2, 7}));
  EXPECT_EQ(one.total_non_n, 4u);
}

// Every CR ends a line, whatever the file's other line ends, on every walk: a header holding a CR
// ends there and the rest of its line is sequence (two contigs of 3,000 bases whose first header
// holds a CR before 500 G are 6,500 bases); a file whose first records end in lone CRs and the rest
// in LFs gives all its records; records on one line of lone CRs are each a record.
TEST_F(FastaFiles, EveryCarriageReturnEndsALine) {
  const auto lines = [](const std::string& seq) {
    std::string out;
    for (std::size_t i = 0; i < seq.size(); i += 60) out += seq.substr(i, 60) + "\n";
    return out;
  };
  const auto contig = [](int k, std::size_t n) {
    std::string seq;
    for (std::size_t i = 0; i < n; ++i) seq += "ACGTTAGGCA"[(i * 7 + static_cast<std::size_t>(k)) % 10];
    return seq;
  };
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t bases;
    std::size_t records;
  };
  std::vector<Case> cases;
  {
    const std::string a = contig(1, 3000), b = contig(2, 3000);
    cases.push_back({"a CR inside the first header",
                     ">ctg1 len=3000\r" + std::string(500, 'G') + "\n" + lines(a) + ">ctg2\n" + lines(b), 6500, 2});
  }
  {
    // 40 records of 2,000 bases, the first 20 ending their lines in lone CRs, the others in LFs.
    std::string cr, lf;
    for (int k = 0; k < 40; ++k) (k < 20 ? cr : lf) += ">r" + std::to_string(k) + "\n" + lines(contig(k, 2000));
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    cases.push_back({"lone CRs, then LFs", cr + lf, 80000, 40});
    cases.push_back({"LFs, then lone CRs", lf + cr, 80000, 40});
  }
  cases.push_back({"two records on one lone-CR line",
                   ">x\r" + contig(3, 4000) + "\r>y\r" + contig(4, 4000) + "\n>z\n" + lines(contig(5, 100)), 8100, 3});
  for (const Case& c : cases) {
    for (const fs::path& p : {put("cr.fa", c.text), put("cr.fa.gz", gzip(c.text))}) {
      SCOPED_TRACE(std::string(c.what) + ", " + p.filename().string());
      const auto records = read_fasta_one_time(p);
      std::uint64_t bases = 0;
      for (const auto& r : records) bases += r.seq.size();
      EXPECT_EQ(records.size(), c.records);
      EXPECT_EQ(bases, c.bases);
      const GenomeStats stats = get_genome_stats(p);
      EXPECT_EQ(stats.total_non_n, c.bases);
      EXPECT_EQ(stats.record_lengths.size(), c.records);
      std::uint64_t listed = 0;
      for (const auto& [name, n] : get_chr_lengths_from_fastafile(p)) listed += n;
      EXPECT_EQ(listed, c.bases);
    }
  }
  const auto first = read_fasta_one_time(put("h.fa", cases[0].text));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].name, "ctg1");
  EXPECT_EQ(first[0].seq.substr(0, 500), std::string(500, 'G'));
}

TEST_F(FastaFiles, CompressionByExtension) {
  const std::string text = ">a\nACGT\n>b\nTT\n";
  Recs want{{"a", "ACGT"}, {"b", "TT"}};
  EXPECT_EQ(read_fasta_one_time(put("reads.FA.GZ", gzip(text))), want);
  EXPECT_EQ(read_fasta_one_time(put("r.gzip", gzip(text))), want);
  // Every member is read, as block-compressing tools write them: cut anywhere (inside a line too),
  // with an empty member at the end, or zero padding after the last one.
  {
    std::string many, big_text;
    Recs big;
    for (int k = 0; k < 20; ++k) {
      big.push_back({"c" + std::to_string(k), std::string(3000 + 7 * k, "ACGT"[k % 4])});
      big_text += ">" + big.back().name + "\n" + big.back().seq + "\n";
    }
    for (std::size_t at = 0; at < big_text.size(); at += 4999) many += gzip(big_text.substr(at, 4999));
    const std::string half = big_text.substr(0, big_text.size() / 2), rest = big_text.substr(big_text.size() / 2);
    struct Case {
      const char* name;
      std::string bytes;
    };
    for (const Case& c :
         {Case{"two.gz", gzip(half) + gzip(rest)}, Case{"many.gz", many}, Case{"eof.gz", gzip(big_text) + gzip("")},
          Case{"padded.gz", gzip(half) + gzip(rest) + std::string(700, '\0')}}) {
      EXPECT_EQ(read_fasta_one_time(put(c.name, c.bytes)), big) << c.name;
    }
    // Bytes after the last member that are not gzip are a damaged file, not an end.
    EXPECT_THROW(read_fasta_one_time(put("tail.gz", gzip(half) + "garbage")), FastaError);
    EXPECT_THROW(read_fasta_one_time(put("padtail.gz", gzip(half) + std::string(3, '\0') + gzip(rest))), FastaError);
    // A member cut short is still an error.
    const std::string second = gzip(rest);
    EXPECT_THROW(read_fasta_one_time(put("cut.gz", gzip(half) + second.substr(0, second.size() / 2))), FastaError);
  }
  // The content is never sniffed: gzip bytes under a plain name are text, and not UTF-8.
  EXPECT_THROW(read_fasta_one_time(put("hidden.fa", gzip(text))), FastaError);
  // A binary byte inside a sequence (valid UTF-8, no FASTA text) is a FASTA error on both walks.
  const fs::path binary = put("binary.fa", std::string(">c1\nAC") + '\x01' + "GT\n");
  EXPECT_THROW(read_fasta_one_time(binary), FastaError);
  EXPECT_THROW(get_chr_lengths_from_fastafile(binary), FastaError);
  for (const char* name : {"reads.bz2", "x.BZIP2", "y.zip"}) {
    try {
      read_fasta_one_time(put(name, text));
      ADD_FAILURE() << name;
    } catch (const FastaError& e) {
      EXPECT_EQ(e.kind(), FastaError::Kind::UnsupportedCompression);
      std::string ext = e.extension();
      EXPECT_EQ(std::string(e.what()),
                "Unsupported compression format: " + ext + ". Only .gz/.gzip and plain text are supported in v1.0.");
    }
  }
  EXPECT_EQ(FastaError::unsupported_compression("bz2").extension(), "bz2");
  // A missing file reports the I/O error even under a refused extension.
  try {
    read_fasta_one_time(dir_ / "missing.bz2");
    ADD_FAILURE();
  } catch (const FastaError& e) {
    EXPECT_EQ(e.kind(), FastaError::Kind::Io);
    EXPECT_TRUE(std::string(e.what()).starts_with("I/O error reading FASTA: " + (dir_ / "missing.bz2").string() +
                                                  ": No such file or directory"))
        << e.what();
  }
  // A damaged stream fails on reading, and the iterator then ends.
  std::string broken = gzip(std::string(">a\n") + std::string(50000, 'A') + "\n");
  broken.resize(broken.size() / 2);
  FastaIter it(open_fasta(put("broken.gz", broken)));
  EXPECT_THROW(it.next(), FastaError);
  EXPECT_FALSE(it.next());
}

TEST_F(FastaFiles, InvalidTextIsAnIoErrorAndEndsTheIterator) {
  FastaIter it(open_fasta(put("bad.fa", ">a\nAC\n>b\n\xff\xfe\n>c\nGG\n")));
  auto first = it.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "a");
  try {
    it.next();
    ADD_FAILURE();
  } catch (const FastaError& e) {
    EXPECT_EQ(e.kind(), FastaError::Kind::Io);
    EXPECT_TRUE(std::string(e.what()).starts_with("I/O error reading FASTA: "));
  }
  EXPECT_FALSE(it.next());
  // A multi-byte character across the reader's 8 KiB blocks is still valid.
  std::string seq(8190, 'A');
  auto ok = read_fasta_one_time(put("wide.fa", ">\xC3\xA9" + std::string("\n") + seq + "\xC3\xA9\n"));
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].seq.size(), 8192u);
}

// A file that cannot be read is named in the message, with the cause: a run reads the contigs and
// the references, and "I/O error reading FASTA" alone left the user to guess which and why.
TEST_F(FastaFiles, AReadFailureNamesTheFileAndTheCause) {
  std::string cut = gzip(std::string(">a\n") + std::string(50000, 'A') + "\n");
  cut.resize(cut.size() / 2);
  struct Case {
    fs::path path;
    std::string cause;
  };
  const Case cases[] = {
      {dir_ / "nosuch.fa", "No such file or directory (os error 2)"},
      {put("cut.fa.gz", cut), "unexpected end of file in gzip stream"},
      {put("text.fa", ">a\nAC\n\xff\n"), "stream did not contain valid UTF-8"},
      {dir_, "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    try {
      read_fasta_one_time(c.path);
      ADD_FAILURE() << c.path;
    } catch (const FastaError& e) {
      EXPECT_EQ(e.kind(), FastaError::Kind::Io);
      EXPECT_EQ(std::string(e.what()), "I/O error reading FASTA: " + c.path.string() + ": " + c.cause);
    }
  }
  // The valid twin: the same record, whole, plain and compressed.
  EXPECT_EQ(read_fasta_one_time(put("whole.fa", ">a\nAC\n")).size(), 1u);
  EXPECT_EQ(read_fasta_one_time(put("whole.fa.gz", gzip(">a\nAC\n"))).size(), 1u);
}

TEST_F(FastaFiles, WritingWrapsAtSixtyAndReadsBack) {
  Recs recs{{"long", std::string(130, 'C')}, {"empty", ""}, {"x", "ACGT"}};
  auto p = dir_ / "out.fa";
  write_fasta(p, recs);
  std::string text = base::read_file(p);
  EXPECT_EQ(text, ">long\n" + std::string(60, 'C') + "\n" + std::string(60, 'C') + "\n" + std::string(10, 'C') +
                      "\n>empty\n>x\nACGT\n");
  EXPECT_EQ(read_fasta_one_time(p), recs);
  // An unwritable place fails and leaves nothing under the name.
  EXPECT_THROW(write_fasta(dir_ / "no" / "such" / "dir.fa", recs), base::Error);
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

}  // namespace orvan::asmqual
