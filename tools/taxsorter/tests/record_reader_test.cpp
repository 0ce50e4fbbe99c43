#include "orvan/taxsorter/record_reader.hpp"

#include <gtest/gtest.h>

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
std::vector<Read> read_all(const std::string& text, std::size_t piece, const std::string& name = "") {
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
  arena.capacity = 1 << 20;
  arena.bytes.reset(new std::uint8_t[arena.capacity]);
  Spool names(dir.str(), 64, 1 << 20);
  Spool hits(dir.str(), 64, 1 << 20);
  Spool* slot = &hits;
  Reader reader = text_reader(text, piece, 7);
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
      {"\n>e\rf\rTT\n", {{"e", ""}}},  // the header line holds "e\rf\rTT"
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

TEST(RecordReader, LongLinesArriveWhole) {
  const std::string seq = random_dna(100000, 5);
  const auto reads = read_all(">long\n" + seq + "\r\n>next\nAC\n", 4093);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].seq, seq);
  EXPECT_EQ(reads[1], (Read{"next", "AC"}));
}

}  // namespace
}  // namespace orvan::taxsorter
