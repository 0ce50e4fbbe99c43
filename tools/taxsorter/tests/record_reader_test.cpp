#include "orvan/taxsorter/record_reader.hpp"

#include <gtest/gtest.h>

#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/taxsorter/intake.hpp"
#include "orvan/taxsorter/pipeline_types.hpp"
#include "stream_fixture.hpp"

namespace orvan::taxsorter {
namespace {

using namespace testing;

struct Read {
  std::string name, seq;
  bool operator==(const Read&) const = default;
};

// Reads every record of `text` through a Rec into an arena and returns names and sequences.
std::vector<Read> read_all(const std::string& text, std::size_t piece, const std::string& name = "",
                           std::size_t buffer = 7) {
  TempDir dir("reader");
  const Taxonomy taxonomy = small_taxonomy(dir);
  MapLookup hash;
  Ctx ctx;
  ctx.k = 25;
  ctx.l = 15;
  ctx.hash = &hash;
  ctx.taxonomy = &taxonomy;
  ctx.block_bytes = 4096;
  Arena arena;
  arena.capacity = 1 << 22;
  arena.bytes.reset(new std::uint8_t[arena.capacity]);
  Spool names(dir.str(), 64, 1 << 20);
  Spool hits(dir.str(), 64, 1 << 20);
  Spool* slot = &hits;
  Reader reader = text_reader(text, piece, buffer);
  reader.name = name;
  std::vector<Read> out;
  for (;;) {
    Rec rec(ctx, arena, names, slot, 8, 1 << 19);
    if (!read_mate(reader, rec, 0)) {
      rec.drop();
      break;
    }
    const RecordEntry e = rec.entry();
    const auto* b = reinterpret_cast<const char*>(arena.bytes.get());
    out.push_back({std::string(b + e.name_start, e.name_end - e.name_start),
                   std::string(b + e.mate1_start, e.mate1_end - e.mate1_start)});
  }
  return out;
}

TEST(RecordReader, FastaAndFastqRecords) {
  struct Case {
    const char* text;
    std::vector<Read> want;
  };
  const Case cases[] = {
      {">r1 some description\nACGT\nAC\n>r2\nGG\n", {{"r1", "ACGTAC"}, {"r2", "GG"}}},
      {"@r1\nACGT\n+\nIIII\n@r2\nA\n+r2\nI\n", {{"r1", "ACGT"}, {"r2", "A"}}},
      {"@r1\nACGT\n+\n@III\n", {{"r1", "ACGT"}}},          // a quality line may start with "@"
      {"@r1\n\n+\n\n", {{"r1", ""}}},                      // an empty read
      {"@r1\r\nACGT\r\n+\r\nIIII\r\n", {{"r1", "ACGT"}}},  // carriage returns
      {"stray text\n>r1\nAC", {{"r1", "AC"}}},             // stray text, no final line feed
      {">", {}},                                           // a marker alone
      {">r1", {{"r1", ""}}},                               // a header at the very end
      {">a\tb\nAC\n>c d\nGT\n>e\r\nTT\n", {{"a", "AC"}, {"c", "GT"}, {"e", "TT"}}},
      // In a file with no LF (old Mac files) a lone CR ends a line.
      {">r1 x\rACGT\rAC\r>r2\rGG\r", {{"r1", "ACGTAC"}, {"r2", "GG"}}},
      {"@r1 x\rACGT\r+\rIIII\r@r2\r\r+\r\r@r3\rA\r+\rI", {{"r1", "ACGT"}, {"r2", ""}, {"r3", "A"}}},
      // In a file with LFs (one in the reader's first buffer) a CR is a byte of its line but the
      // one that ends it: the name stops at it as at any white space, and a sequence keeps the
      // CRs before the last.
      {"\n>e\rfTT\n", {{"e", ""}}},  // the header line holds "e\rfTT"
      {"\n>e x\ry\r\nTT\r\n", {{"e", "TT"}}},
      {"\n@r1 x\ry\nAC\rGT\n+\nIIIII\n", {{"r1", "AC\rGT"}}},
      {"@r1\r\r\nACGT\r\r\n+\r\r\nIIII\r\r\n", {{"r1", "ACGT\r"}}},
      {"@r1\nAC\nGT\n+\nII\nII\n>r2\nAAA\n", {{"r1", "ACGT"}, {"r2", "AAA"}}},  // multi-line FASTQ
  };
  for (const auto& c : cases)
    for (std::size_t piece : {1, 3, 1000}) EXPECT_EQ(read_all(c.text, piece), c.want) << c.text << " / " << piece;
}

// A record cut short or out of shape is an error naming the input and the record, not a quiet
// end of the input after the reads before it.
TEST(RecordReader, DamagedRecordsAreErrors) {
  const std::string good = "@r1\nACGT\n+\nIIII\n";
  const std::pair<std::string, std::string> cases[] = {
      {good + "@r2\nACGT\n+\nII", "in.fq: record 2: truncated record (quality shorter than the sequence)"},
      {good + "@r2\nACG\n+\nIIII\n@r3\nA\n+\nI\n", "in.fq: record 2: quality longer than the sequence"},
      {good + "@r2\nACGT\n+", "in.fq: record 2: truncated record (the input ends in its '+' line)"},
      {"@r1\nACGT\n+\nII", "in.fq: record 1: truncated record (quality shorter than the sequence)"},
      // Cut before the '+' line: at the end, in the header, right after the marker, or followed by
      // the next record.
      {good + "@id\nACG\n", "in.fq: record 2: truncated record (no '+' line after its sequence)"},
      {good + "@id\nACG", "in.fq: record 2: truncated record (no '+' line after its sequence)"},
      {good + "@id", "in.fq: record 2: truncated record (no '+' line after its sequence)"},
      {good + "@", "in.fq: record 2: truncated record (no '+' line after its sequence)"},
      {"@r1\nACGT\n@r2\nAC\n+\nII\n", "in.fq: record 1: truncated record (no '+' line after its sequence)"},
      {"@r1\rACGT\r+\rII\r", "in.fq: record 1: truncated record (quality shorter than the sequence)"},
  };
  for (const auto& [text, want] : cases) {
    for (std::size_t piece : {1, 3, 1000}) {
      SCOPED_TRACE(text + " / " + std::to_string(piece));
      try {
        read_all(text, piece, "in.fq");
        ADD_FAILURE() << "no error";
      } catch (const PipelineError& e) {
        EXPECT_EQ(e.text(), want);
      }
    }
  }
}

// The sequences the shared reader reads of `text`, and the line at which it refuses it (0: read).
std::pair<std::vector<std::string>, std::uint64_t> shared_reading(const std::string& text) {
  std::vector<std::string> out;
  try {
    base::FastxReader reader(base::memory_input(text));
    for (base::SeqRecord record; reader.next(record);) out.push_back(record.seq);
  } catch (const base::JoinedLineEnds& e) {
    return {{}, e.line};
  }
  return {out, 0};
}

// Records of 100 bases whose lines end in lone CRs up to a header that ends in the text's first
// LF, at byte `first_lf`, then records of LF lines.
std::string records_first_lf_at(std::size_t first_lf) {
  std::string out;
  std::size_t i = 0;
  const auto record = [&](const std::string& end) { return ">r" + std::to_string(i) + end + random_dna(100, i) + end; };
  for (; out.size() + 300 < first_lf; ++i) out += record("\r");
  out += ">r" + std::to_string(i++) + " ";
  out.append(first_lf - out.size(), 'x');
  out += "\n" + random_dna(100, 0) + "\n";
  for (const std::size_t last = i + 50; i < last; ++i) out += record("\n");
  return out;
}

// One record of 6,000 bases in lines of 60 whose header and first 30 lines end in lone CRs, the
// others in LFs.
std::string one_record_joined() {
  const std::string seq = random_dna(6000, 9);
  std::string out = ">joined one record\r";
  for (std::size_t i = 0, n = 0; i < seq.size(); i += 60, ++n) out += seq.substr(i, 60) + (n < 30 ? "\r" : "\n");
  return out;
}

// The line ends are told as the shared reader tells them, from as many first bytes whatever the
// reader's buffer: the same sequences. A CR inside a line of an LF file is a byte of that line
// however long the first header; lone-CR records joined to LF ones (the first LF inside the first
// MiB, or lone CRs after LFs) are refused at the same line, and a first LF past the first MiB
// makes an old Mac file.
TEST(RecordReader, LineEndsToldAsTheSharedReaderTellsThem) {
  const std::string cr_in_line = ">r2\n" + random_dna(100, 1) + "\r" + random_dna(100, 2) + "\n";
  const struct {
    std::string label, text;
    std::size_t second_length;   // 0: not checked
    std::uint64_t refused_line;  // 0: read
  } cases[] = {
      {"CR in a line, 10-byte header", ">r1 xxxx\nACGT\n" + cr_in_line, 201, 0},
      {"CR in a line, 20,000-byte header", ">r1 " + std::string(19'995, 'x') + "\nACGT\n" + cr_in_line, 201, 0},
      {"first LF at 71,680", records_first_lf_at(71'680), 0, 1},
      {"first LF at 1,048,575", records_first_lf_at(1'048'575), 0, 1},
      {"first LF at 1,048,576", records_first_lf_at(1'048'576), 0, 0},
      {"lone CRs after LFs", ">a\nACGT\n>b\rAC\r>c\rGT\r", 0, 3},
      // Lines joined by lone CRs with no record start among them: the header would swallow them.
      {"a header and its first 30 lines in lone CRs, then LFs", one_record_joined(), 0, 1},
      {"two lone CRs in a header line", ">r1 x\ry\rz\nACGT\n", 0, 1},
      {"two lone CRs in a sequence line (no bases, as blanks)", ">r1\nAC\rGT\rAC\nACGT\n", 0, 0},
      {"one CR inside a header line, CR LF ends", ">r1 x\ry\r\nACGT\r\n>r2\r\nGG\r\n", 0, 0},
      {"a FASTQ record in lone CRs, then LFs", "@r1\rACGT\r+\rIIII\r@r2\nGG\n+\nII\n", 0, 1},
  };
  for (const auto& c : cases) {
    const auto [want, refused] = shared_reading(c.text);
    EXPECT_EQ(refused, c.refused_line) << c.label;
    for (const std::size_t buffer : {std::size_t{7}, std::size_t{16384}}) {
      SCOPED_TRACE(c.label + ", buffer " + std::to_string(buffer));
      std::vector<Read> reads;
      std::uint64_t got_refused = 0;
      try {
        reads = read_all(c.text, 1 << 20, "joined.fa", buffer);
      } catch (const base::JoinedLineEnds& e) {
        got_refused = e.line;
        EXPECT_EQ(std::string(e.what()).rfind("joined.fa: line " + std::to_string(e.line) + ": ", 0), 0u) << e.what();
      }
      EXPECT_EQ(got_refused, refused);
      std::vector<std::string> got;
      for (const Read& r : reads) got.push_back(r.seq);
      EXPECT_EQ(got, want);
      if (c.second_length > 0) {
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_EQ(reads[1].seq.size(), c.second_length);
      }
    }
  }
  EXPECT_GT(shared_reading(cases[4].text).first.size(), 5'000u);
}

TEST(RecordReader, LongLinesArriveWhole) {
  const std::string seq = random_dna(100000, 5);
  const auto reads = read_all(">long\n" + seq + "\r\n>next\nAC\n", 4093);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].seq, seq);
  EXPECT_EQ(reads[1], (Read{"next", "AC"}));
}

}  // namespace
}  // namespace orvan::taxsorter
