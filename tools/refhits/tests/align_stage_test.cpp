/*
 * Feeds hand-built anker records to align_and_assemble and checks the records, score totals, text
 * lines and errors that come back. anker packs one record into a byte vector, file_of turns such
 * bytes into a temporary file positioned at its start, and contents reads the raw output back.
 * make_world supplies random templates, their lengths, an index loader and a stream of 300 queries
 * shared by several tests. The last tests cover loading a template's words from a file and the
 * layout of the mapping, unmapped and timing lines.
 */
#include "orvan/refhits/align_stage.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::refhits::stage {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Writes the low byte first whatever the host's byte order. The cast to unsigned comes before the
// shift so that negative values split cleanly: -1 becomes four 0xFF bytes.
void put32(std::vector<std::uint8_t>& out, std::int32_t v) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * b)));
}

// Builds one record: seven 32-bit fields (28 bytes), then the packed bases, the positions of the
// Ns, the candidates and the header bytes without a terminator. A reader finds the end of each
// part from the counts in the fields, so the order of fields and parts must stay as it is. For 80
// bases without N, two candidates and the header "q1" that is 28 + 24 + 0 + 8 + 2 = 62 bytes.
void anker(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& codes, std::int32_t score,
           const std::vector<std::int32_t>& cand, const std::string& header, std::int32_t flag) {
  const auto L = static_cast<std::int32_t>(codes.size());
  // Rounds down and adds one, so a multiple of 32 gets a spare zero word: 31 bases give 1 word, 32
  // give 2.
  const std::int32_t W = L / 32 + 1;
  std::vector<std::uint64_t> words(W, 0);
  std::vector<std::int32_t> ns;
  for (std::int32_t i = 0; i < L; ++i) {
    // Code 4 does not fit in two bits and packs as 0, the same as A; this position list is what
    // tells the two apart.
    if (codes[i] == 4) ns.push_back(i);
    words[i / 32] |= std::uint64_t(codes[i] & 3) << (62 - 2 * (i % 32));
  }
  for (std::int32_t v : {L, W, static_cast<std::int32_t>(ns.size()), score, static_cast<std::int32_t>(cand.size()),
                         static_cast<std::int32_t>(header.size()), flag})
    put32(out, v);
  for (auto w : words)
    for (int b = 0; b < 8; ++b) out.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
  for (auto p : ns) put32(out, p);
  for (auto c : cand) put32(out, c);
  out.insert(out.end(), header.begin(), header.end());
}

File file_of(const std::vector<std::uint8_t>& bytes) {
  File f(std::tmpfile());
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f.get());
  std::rewind(f.get());
  return f;
}

// The rewind goes back to the first byte and is also the positioning step C requires between
// writing a stream and reading it.
std::vector<std::uint8_t> contents(std::FILE* f) {
  std::rewind(f);
  std::vector<std::uint8_t> v;
  int c;
  while ((c = std::fgetc(f)) != EOF) v.push_back(static_cast<std::uint8_t>(c));
  return v;
}

// lengths starts with an extra 0 so that template numbers, which begin at 1, index it directly;
// tmpl has no such entry and is read at t - 1.
struct World {
  std::vector<std::vector<std::uint8_t>> tmpl;
  std::vector<std::int32_t> lengths{0};
  IndexLoader loader;
  std::vector<std::uint8_t> stream;
  int loads = 0;
};

std::vector<std::uint8_t> rc(std::vector<std::uint8_t> v) {
  align::reverse_complement_codes(v.data(), v.size());
  return v;
}

World make_world() {
  World w;
  // With a fixed seed mt19937 gives the same templates and reads on each run. The order of the
  // draws is part of that: one more rng() call changes everything drawn after it.
  std::mt19937 rng(55);
  for (int t = 0; t < 4; ++t) {
    std::vector<std::uint8_t> s(900);
    for (auto& c : s) c = static_cast<std::uint8_t>(rng() % 4);
    w.tmpl.push_back(s);
    w.lengths.push_back(900);
  }
  w.loader = [&w](std::int32_t t) {
    const auto& s = w.tmpl[t - 1];
    std::vector<std::uint64_t> words(s.size() / 32 + 1, 0);
    for (std::size_t i = 0; i < s.size(); ++i) words[i / 32] |= std::uint64_t(s[i]) << (62 - 2 * (i % 32));
    return align::HashMapCci::build(static_cast<std::uint32_t>(s.size()), 16, words.data(), words.size());
  };
  for (int q = 0; q < 300; ++q) {
    const int t = 1 + q % 4;
    // At most 699, so a mate that ends at a + 180 stops at 879, inside the 900 bases.
    const int a = static_cast<int>(rng() % 700);
    std::vector<std::uint8_t> r1(w.tmpl[t - 1].begin() + a, w.tmpl[t - 1].begin() + a + 80);
    if (q % 5 == 0) r1[40] = static_cast<std::uint8_t>((r1[40] + 1) % 4);
    const std::string name = "q" + std::to_string(q);
    // The second candidate is the next template, wrapping from 4 to 1, so it differs from the one
    // the read came from.
    const std::vector<std::int32_t> cand = {t, 1 + (t % 4)};
    if (q % 3 == 0) {
      // Pair: the first record has no candidates, the mate carries them.
      std::vector<std::uint8_t> r2(w.tmpl[t - 1].begin() + a + 100, w.tmpl[t - 1].begin() + a + 180);
      anker(w.stream, r1, 60, {}, name, 0x43);
      anker(w.stream, r2, 60, cand, name, 0x83);
    } else if (q % 3 == 1) {
      anker(w.stream, rc(r1), -50, cand, name, 0);  // strand left open
    } else {
      anker(w.stream, r1, 50, {cand[1], t}, name, 0);
    }
  }
  return w;
}

TEST(AlignStage, AnyThreadCountWritesTheSameStreamAndTotals) {
  World w = make_world();
  std::vector<std::uint8_t> first_stream;
  fragments::ScoreTotals first_totals(4);
  std::string first_lines;
  // The one-thread run has to stay first, since the runs with 4 and 3 threads are compared with
  // what it stored.
  for (std::uint64_t threads : {1, 4, 3}) {
    SCOPED_TRACE(threads);
    StageSettings cfg;
    cfg.thresholds.min_score = 16;
    cfg.threads = threads;
    cfg.all_mappings = true;
    File anker_file = file_of(w.stream), raw(std::tmpfile());
    std::string sam, lines;
    fragments::ScoreTotals totals(4);
    std::vector<std::shared_ptr<const align::HashMapCci>> slots(5);
    align_and_assemble(cfg, w.lengths, w.loader, anker_file.get(), StageOutputs{raw.get(), &sam, &lines}, totals,
                       slots);
    const auto bytes = contents(raw.get());
    EXPECT_FALSE(bytes.empty());
    for (int t = 1; t <= 4; ++t) {
      EXPECT_TRUE(slots[t]) << t;
      EXPECT_GT(totals.align_score[t], 0) << t;
    }
    if (threads == 1) {
      first_stream = bytes;
      first_totals = totals;
      first_lines = lines;
    } else {
      EXPECT_EQ(bytes, first_stream);
      EXPECT_EQ(totals.align_score, first_totals.align_score);
      EXPECT_EQ(totals.unique_score, first_totals.unique_score);
      EXPECT_EQ(lines, first_lines);
    }
  }
}

// With a place to send them, the all-mappings lines leave the stage as they grow: in either mode the
// first run keeps them whole, and in the next ones (one thread or several) what was sent, then what
// is left, is that text.
TEST(AlignStage, AllMappingsLinesAreSentAsTheyGrow) {
  World w = make_world();
  // The inner loop declares whole in its initializer, so the string lives through the three runs
  // of one mode and starts empty for the next mode. An empty whole is therefore what marks the
  // reference run.
  for (const bool kmer_scores : {false, true})
    for (std::string whole; std::uint64_t threads : {1, 1, 3}) {
      SCOPED_TRACE(threads);
      SCOPED_TRACE(kmer_scores ? "k-mer scores" : "alignment");
      StageSettings cfg;
      cfg.thresholds.min_score = 16;
      cfg.threads = threads;
      cfg.mem_mode = kmer_scores;
      cfg.all_mappings = true;
      File anker_file = file_of(w.stream), raw(std::tmpfile());
      std::string lines, sent;
      int sends = 0;
      StageOutputs out{raw.get(), nullptr, &lines};
      if (!whole.empty()) {
        out.all_mappings_out = [&](std::string& text) {
          sent += text;
          text.clear();
          ++sends;
        };
        // The smallest nonzero chunk, so that even this small stream gives more than one send.
        out.all_mappings_chunk = 1;
      }
      fragments::ScoreTotals totals(4);
      std::vector<std::shared_ptr<const align::HashMapCci>> slots(5);
      align_and_assemble(cfg, w.lengths, w.loader, anker_file.get(), out, totals, slots);
      if (whole.empty()) {
        whole = lines;
        ASSERT_FALSE(whole.empty());
        continue;
      }
      EXPECT_GT(sends, 1);
      EXPECT_EQ(sent + lines, whole);
      EXPECT_TRUE(lines.empty());
    }
}

TEST(AlignStage, ProfileLinesCountTheParallelTasks) {
  World w = make_world();
  for (bool profile : {false, true}) {
    StageSettings cfg;
    cfg.thresholds.min_score = 16;
    cfg.threads = 2;
    cfg.profile = profile;
    fragments::ScoreTotals totals(4);
    std::vector<std::shared_ptr<const align::HashMapCci>> slots(5);
    File in = file_of(w.stream), raw(std::tmpfile());
    ::testing::internal::CaptureStderr();
    align_and_assemble(cfg, w.lengths, w.loader, in.get(), StageOutputs{raw.get()}, totals, slots);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (!profile) {
      EXPECT_EQ(err.find("REFHITS_PROFILE"), std::string::npos);
      continue;
    }
    // 300 queries (100 of them pairs) in one batch.
    EXPECT_NE(err.find("# REFHITS_PROFILE\talignment_tasks\t300\n"), std::string::npos) << err;
    // The peak equals the total because the queries fit in one batch: 200 single reads and 100
    // pairs, a pair being one task although it takes two records.
    EXPECT_NE(err.find("# REFHITS_PROFILE\tpeak_buffered_alignment_tasks\t300\n"), std::string::npos) << err;
    EXPECT_NE(err.find("# REFHITS_PROFILE\tpeak_buffered_alignment_bytes\t"), std::string::npos) << err;
  }
}

TEST(AlignStage, EmptyTruncatedAndEndedStreams) {
  World w = make_world();
  StageSettings cfg;
  fragments::ScoreTotals totals(4);
  std::vector<std::shared_ptr<const align::HashMapCci>> slots(5);
  {
    File in = file_of({}), raw(std::tmpfile());
    align_and_assemble(cfg, w.lengths, w.loader, in.get(), StageOutputs{raw.get()}, totals, slots);
    EXPECT_TRUE(contents(raw.get()).empty());
  }
  // Both cuts fall inside the 28 bytes of fixed fields, one after the first byte and one a byte
  // short of the end, so neither may pass for a normal end as the empty stream does.
  for (std::size_t cut : {1, 27}) {
    std::vector<std::uint8_t> bytes(w.stream.begin(), w.stream.begin() + cut);
    File in = file_of(bytes), raw(std::tmpfile());
    try {
      align_and_assemble(cfg, w.lengths, w.loader, in.get(), StageOutputs{raw.get()}, totals, slots);
      ADD_FAILURE() << "no error";
    } catch (const orvan::base::Error& e) {
      EXPECT_EQ(e.root(), "flux d'ankers tronqué");
    }
  }
  // A candidate outside the database is reported, not followed.
  {
    std::vector<std::uint8_t> bad;
    anker(bad, std::vector<std::uint8_t>(w.tmpl[0].begin(), w.tmpl[0].begin() + 60), 40, {9}, "bad", 0);
    File in = file_of(bad), raw(std::tmpfile());
    EXPECT_THROW(align_and_assemble(cfg, w.lengths, w.loader, in.get(), StageOutputs{raw.get()}, totals, slots),
                 orvan::base::Error);
  }
  // A negative length ends the stream even with records after it.
  std::vector<std::uint8_t> bytes;
  put32(bytes, -1);
  // Six zeros complete the seven fields, so the reader meets a full set of them and it is the sign
  // of the length, not a truncation, that ends the stream.
  for (int i = 0; i < 6; ++i) put32(bytes, 0);
  bytes.insert(bytes.end(), w.stream.begin(), w.stream.end());
  File in = file_of(bytes), raw(std::tmpfile());
  align_and_assemble(cfg, w.lengths, w.loader, in.get(), StageOutputs{raw.get()}, totals, slots);
  EXPECT_TRUE(contents(raw.get()).empty());
}

TEST(AlignStage, KmerScoreModeWritesScoresStraightFromTheAnkers) {
  World w = make_world();
  std::vector<std::uint8_t> stream;
  const std::vector<std::uint8_t> r1(w.tmpl[0].begin(), w.tmpl[0].begin() + 40), r2(40, 2);
  anker(stream, r1, 30, {2, -3}, "s", 0);  // single read, two candidates
  anker(stream, r1, 20, {}, "p", 0x43);    // pair: scores 20 + 25
  anker(stream, r2, -25, {2}, "p", 0x83);
  anker(stream, r1, 0, {1, 1}, "z", 0);  // score 0 ends the reading
  anker(stream, r1, 30, {1, 4}, "late", 0);
  StageSettings cfg;
  cfg.mem_mode = true;
  fragments::ScoreTotals totals(4);
  std::vector<std::shared_ptr<const align::HashMapCci>> slots(5);
  File in = file_of(stream), raw(std::tmpfile());
  align_and_assemble(cfg, w.lengths, w.loader, in.get(), StageOutputs{raw.get()}, totals, slots);
  // Template 2 gets 30 from the single read and 20 + |-25| = 45 from the pair; template 3 gets 30
  // although it is listed as -3. Templates 1 and 4 stay at 0, which shows that neither the record
  // with score 0 nor the one after it was counted.
  EXPECT_EQ(totals.align_score, (std::vector<std::int64_t>{0, 0, 30 + 45, 30, 0}));
  // Of the records that count, the pair alone names a single candidate, so its 45 is the whole
  // unique score.
  EXPECT_EQ(totals.unique_score, (std::vector<std::int64_t>{0, 0, 45, 0, 0}));
  const auto bytes = contents(raw.get());
  auto at = [&](std::size_t i) {
    return static_cast<std::int32_t>(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                                     std::uint32_t(bytes[i + 3]) << 24);
  };
  // First record: 40 bases, 2 templates, score 30; starts 0 0, ends 900 900.
  EXPECT_EQ(at(0), 40);
  EXPECT_EQ(at(4), 2);
  EXPECT_EQ(at(8), 30);
  // The lists follow 20 bytes of fixed fields, 40 bases at one byte each and the one-byte header
  // "s", so they start at 61. Two starts, two ends and two template numbers of 4 bytes make 24
  // bytes, which puts the second record at 85.
  const std::size_t lists = 20 + 40 + 1;
  EXPECT_EQ(at(lists), 0);
  EXPECT_EQ(at(lists + 8), 900);
  EXPECT_EQ(at(lists + 20), -3);
  // Second record: the pair, negated summed score.
  const std::size_t second = lists + 24;
  EXPECT_EQ(at(second + 4), 1);
  EXPECT_EQ(at(second + 8), -45);
}

// A template's words cut short in the sequence file: the failure says it is the template's words
// that could not be read, and where.
TEST(AlignStage, ShortTemplateWordsNameTheSequenceFile) {
  const std::string path = testing::TempDir() + "short_template.seq.b";
  {
    // The inner block closes the file, which flushes the eight bytes before the loader opens it by
    // name.
    File f(std::fopen(path.c_str(), "wb"));
    ASSERT_TRUE(f);
    const std::uint8_t word[8] = {};
    ASSERT_EQ(std::fwrite(word, 1, sizeof word, f.get()), sizeof word);
  }
  // 31 bases are one word and load; 40 bases need two.
  EXPECT_NE(load_template_index(path, 0, 31, 16), nullptr);
  try {
    load_template_index(path, 0, 40, 16);
    ADD_FAILURE() << "a template past the file's end loaded";
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), ".seq.b template: " + path + ": short read");
  }
  std::remove(path.c_str());
}

TEST(MappingLines, LineAndUnmappedRecordLayout) {
  const std::vector<std::uint8_t> codes = {0, 1, 2, 3, 4};
  const std::vector<std::int32_t> starts = {10, 20, 30}, ends = {110, 120, 130}, tmpl = {5, -7, 9};
  std::string out;
  const std::uint8_t h1[] = {'r', '1', 0};
  write_mapping_line(out, codes.data(), 5, h1, 3, 3, 95, starts.data(), ends.data(), tmpl.data());
  EXPECT_EQ(out, "ACGTN\t3\t95\t10,20,30\t110,120,130\t5,-7,9\tr1\n");
  out.clear();
  const std::uint8_t h2[] = {'r', '1', 'x', 0, 1, 0, 0, 0, 9, 0, 0, 0};
  // A count of 0 still writes the first entry of each list, so the line keeps its seven columns.
  write_mapping_line(out, codes.data(), 5, h2, 12, 0, 7, starts.data(), ends.data(), tmpl.data());
  EXPECT_EQ(out, "ACGTN\t0\t7\t10\t110\t5\tr1\n");
  out.clear();
  const std::string h3 = "r1 extra";
  write_unmapped_sam(out, codes.data(), 5, reinterpret_cast<const std::uint8_t*>(h3.data()), 8, 4);
  EXPECT_EQ(out, "r1 extra\t4\t*\t0\t0\t*\t*\t0\t0\tACGTN\t*\tET:i:0\tAS:i:0\n");
  EXPECT_EQ(format_seconds_line(false, 1), "# REFHITS mapping done\n");
  EXPECT_EQ(format_seconds_line(true, 1.234), "#\n# REFHITS mapping time\t1.23 s.\n");
  EXPECT_EQ(format_score_time_line(true, 0.5), "#\n# Time for score collecting:\t0.50 s.\n");
}

}  // namespace
}  // namespace orvan::refhits::stage
