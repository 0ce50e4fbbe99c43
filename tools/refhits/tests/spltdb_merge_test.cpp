// Part streams of a split database: waiting for files and data, record checks, and the merge
// that keeps the best part of every read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "orvan/refhits/spltdb.hpp"
#include "orvan/refhits/vozarevo.hpp"
#include "scratch.hpp"

namespace orvan::refhits::spltdb {
namespace {

using namespace std::chrono_literals;

// One anker record as a part's k-mer stage writes it.
struct Anker {
  // Records of one read carry the same number in different parts, and the merge joins them by it.
  // It must not be -1, which closes a stream.
  std::int32_t number;
  std::string bases;  // letters ACGTN
  std::int32_t score;
  // Numbered from 1 within the part, not globally; a minus sign marks the reverse strand.
  std::vector<std::int32_t> templates;
  std::string header;
  std::int32_t flag = 0;
};

// Writes the low byte first, whatever the byte order of the host. The cast to unsigned keeps the
// shifts well defined for negative values such as -1.
void put(std::string& s, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) s += static_cast<char>((u >> (8 * i)) & 0xff);
}

std::string encode(const Anker& a) {
  std::vector<std::uint8_t> codes;
  for (char c : a.bases) codes.push_back(static_cast<std::uint8_t>(std::string("ACGTN").find(c)));
  CompDna d = CompDna::with_capacity(static_cast<std::uint32_t>(codes.size()) + 1);
  d.compress(codes.data(), static_cast<std::uint32_t>(codes.size()));
  std::string s;
  // A record opens with eight 4-byte words: read number, base count, count of packed words, count
  // of Ns, score, template count, header length and flag. From byte 32 on follow the packed bases,
  // the N positions, the templates and the header. The tests that alter single bytes depend on
  // these offsets.
  for (std::int32_t v : {a.number, static_cast<std::int32_t>(d.seqlen), static_cast<std::int32_t>(d.complen),
                         static_cast<std::int32_t>(d.n_list[0]), a.score, static_cast<std::int32_t>(a.templates.size()),
                         static_cast<std::int32_t>(a.header.size()), a.flag})
    put(s, v);
  s.append(reinterpret_cast<const char*>(d.words.data()), 8 * std::size_t{d.complen});
  // Slot 0 of `n_list` is the count, so the positions start at 1.
  for (std::uint32_t i = 1; i <= d.n_list[0]; ++i) put(s, static_cast<std::int32_t>(d.n_list[i]));
  for (std::int32_t t : a.templates) put(s, t);
  return s + a.header;
}

std::string stream_of(const std::vector<Anker>& records, std::int32_t closing) {
  std::string s;
  for (const auto& r : records) s += encode(r);
  // -1 stands where the next record's number would be and ends the stream; the word after it comes
  // back as `closing_count`. A part without records consists of these 8 bytes.
  put(s, -1);
  put(s, closing);
  return s;
}

std::string dna(std::size_t n, unsigned seed) {
  std::string s;
  // No random source, so the bases are the same in each run. Seeds that are equal modulo 4 give
  // the same text, as 13 * seed then shifts it alike: 1 and 5 do, 1 and 2 do not.
  for (std::size_t i = 0; i < n; ++i) s += "ACGT"[(i * 7 + seed * 13 + i / 5) % 4];
  return s;
}

// Two parts: part 0 with templates of lengths 100, 200, 300 (global 1-3), part 1 with 400, 500
// (global 5-6); entry 4 is part 1's k-mer size.
struct Fixture {
  // Indexed by global number, which is the part's offset plus the local number: with the offsets 0
  // and 4 below, template 2 of part 1 is entry 6, length 500. Entry 0 is the k-mer size of part 0.
  std::vector<std::uint32_t> lengths{16, 100, 200, 300, 16, 400, 500};
  MergeSettings settings;
  MergeOutputs outputs;
  std::string frag;
  std::ostringstream progress;
  vozarevo::File raw{std::tmpfile()};
  std::filesystem::path dir = testing::scratch_dir("spltdb-merge");

  Fixture() {
    settings.part_offsets = {0, 4, 7};
    // Settings and outputs point into this object, so a Fixture must stay where it was built and
    // not be copied.
    settings.lengths = &lengths;
    settings.kmer_size = 16;
    outputs.fragment_file = raw.get();
    outputs.frag_lines = &frag;
    outputs.all_hit.assign(8, 0);
    outputs.unique_hit.assign(8, 0);
    outputs.progress = &progress;
  }

  // Streams over files whose producers have ended.
  std::vector<SpltdbStream> open(const std::vector<std::string>& bytes) {
    std::vector<SpltdbStream> streams;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto path = (dir / std::to_string(i)).string();
      testing::write_all(path, bytes[i]);
      // The predicate tells whether the producer still runs. False makes the end of the file
      // final, so no test waits for more bytes. The position in `bytes` is the part number.
      streams.emplace_back(open_part_stream(path, 1s), 1s, [] { return false; });
      streams.back().open();
    }
    return streams;
  }

  MergeSummary merge(const std::vector<std::string>& bytes) {
    auto streams = open(bytes);
    return merge_part_streams(streams, settings, outputs);
  }

  std::vector<vozarevo::RawFragment> fragments() {
    // A stdio stream must be flushed or repositioned between writing and reading. Call this after
    // the merge, since it moves the position of the same file.
    std::fflush(raw.get());
    std::rewind(raw.get());
    std::vector<vozarevo::RawFragment> out;
    vozarevo::FragmentReader reader(raw.get());
    vozarevo::RawFragment r;
    while (reader.next(r)) out.push_back(r);
    return out;
  }
};

TEST(SpltdbMerge, BestPartOfEachReadIsKept) {
  struct Case {
    std::int32_t score0, score1;
    std::vector<std::int32_t> templates;  // global numbers of read 7
    std::int32_t count;                   // signed count of the raw fragment
    std::int32_t score;
  };
  // Part 1 lists {2, 1}, globally {6, 5}. Scores 12 and 15 keep part 1 alone, 15 and 12 part 0
  // alone, and a tie keeps both lists in part order. In the third case -15 ties with 15 by size,
  // and its sign moves to the fragment's count: -4 for four templates.
  const std::vector<Case> cases = {
      {12, 15, {6, 5}, 2, 15},
      {15, 15, {1, 3, 6, 5}, 4, 15},
      {15, -15, {1, 3, 6, 5}, -4, 15},
      {15, 12, {1, 3}, 2, 15},
  };
  const std::string read = dna(40, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.score0) + " " + std::to_string(c.score1));
    Fixture f;
    const auto summary = f.merge({stream_of({{7, read, c.score0, {1, 3}, "@r7"}, {9, dna(30, 2), 20, {2}, "@r9"}}, 2),
                                  stream_of({{7, read, c.score1, {2, 1}, "@r7"}}, 2)});
    // Reads are counted, not records: read 7 is in both streams.
    EXPECT_EQ(summary.scored, 2u);
    EXPECT_EQ(summary.closing_count, 2);
    const auto frags = f.fragments();
    ASSERT_EQ(frags.size(), 2u);
    EXPECT_EQ(frags[0].templates, c.templates);
    EXPECT_EQ(frags[0].count, c.count);
    EXPECT_EQ(frags[0].score, c.score);
    EXPECT_EQ(frags[0].start, std::vector<std::int32_t>(c.templates.size(), 0));
    for (std::size_t i = 0; i < c.templates.size(); ++i)
      EXPECT_EQ(frags[0].end[i], static_cast<std::int32_t>(f.lengths[static_cast<std::size_t>(c.templates[i])]));
    // Read 9 has one template: its score is unique to it.
    EXPECT_EQ(frags[1].templates, std::vector<std::int32_t>{2});
    EXPECT_EQ(f.outputs.unique_hit[2], 20);
    EXPECT_EQ(f.outputs.all_hit[2], 20);
    for (std::int32_t t : c.templates) EXPECT_EQ(f.outputs.all_hit[static_cast<std::size_t>(t)], 15);
  }
}

TEST(SpltdbMerge, PairsShortReadsStrandsAndEmptyParts) {
  Fixture f;
  // Read 1: a pair from part 1 (mate 1 with no templates, then mate 2 with them). Read 2: shorter
  // than k, consumed without a fragment. Read 3: one reverse-strand template of part 1.
  const std::string m1 = dna(30, 3), m2 = dna(25, 4);
  // Read 2 has 8 bases against a k-mer size of 16. It has to be consumed all the same, or read 3
  // would not be reached.
  const auto summary = f.merge({stream_of({}, 5), stream_of({{1, m1, 18, {}, "@p/1", 0x41},
                                                             {1, m2, 18, {2}, "@p/2", 0x81},
                                                             {2, "ACGTACGT", 30, {1}, "@short"},
                                                             {3, "ACGTN" + dna(20, 5), 22, {-1}, "@rev"}},
                                                            5)});
  EXPECT_EQ(summary.closing_count, 5);
  // The pair counts once and the short read not at all.
  EXPECT_EQ(summary.scored, 2u);
  const auto frags = f.fragments();
  ASSERT_EQ(frags.size(), 2u);
  EXPECT_EQ(frags[0].score, -19);  // a pair: best + 1, negated for the mate block
  EXPECT_TRUE(frags[0].has_mate);
  EXPECT_EQ(frags[0].mate_len, 25);
  EXPECT_EQ(frags[0].mate_flag, 0x81);
  EXPECT_EQ(frags[0].templates, std::vector<std::int32_t>{6});
  // Local -1 becomes -(4 + 1): the offset is applied to the size of the number, not to the signed
  // value.
  EXPECT_EQ(frags[1].templates, std::vector<std::int32_t>{-5});  // the strand stays with the number
  EXPECT_EQ(f.outputs.unique_hit[5], 22);
  // The pair adds its raised score, 18 + 1, as one hit and not one per mate.
  EXPECT_EQ(f.outputs.unique_hit[6], 19);

  std::istringstream lines(f.frag);
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 3u);
  // The columns are bases, template count, score, starts, ends, templates and header. Mate 1 keeps
  // the part's score of 18, and mate 2 below has a 1 in that column.
  EXPECT_EQ(got[0], m1 + "\t1\t18\t0\t500\t6\t@p/1");
  EXPECT_EQ(got[1], m2 + "\t1\t1\t0\t500\t6\t@p/2");
  // The text line gives template 5 without the strand sign that the raw fragment keeps.
  EXPECT_EQ(got[2], "ACGTN" + dna(20, 5) + "\t1\t22\t0\t400\t5\t@rev");
}

TEST(SpltdbMerge, InconsistentRecordsAreRefused) {
  struct Case {
    const char* what;
    std::string stream;
  };
  std::string big_words = encode({1, dna(40, 6), 20, {1}, "@x"});
  // Word count 3 for 40 bases (2 words at most).
  big_words[8] = 3;
  // Eight more bytes among the packed bases make the record as long as its false word count says.
  // The refusal then comes from the count, not from fields read out of place.
  big_words.insert(36, 8, '\0');
  put(big_words, -1);
  put(big_words, 0);
  std::string n_outside = encode({1, "ACGTN", 20, {1}, "@x"});
  // Five bases take one packed word, bytes 32 to 39, so the N position starts at byte 40. 9 lies
  // beyond the 5 bases.
  n_outside[40] = 9;  // the N position past the read
  put(n_outside, -1);
  put(n_outside, 0);
  // Part 0 has templates 1 to 3. Local 4 would land on entry 4, the k-mer size of part 1, and 0 on
  // its own.
  const std::vector<Case> cases = {
      {"word count", big_words},
      {"N position", n_outside},
      {"template outside the part", stream_of({{1, dna(40, 7), 20, {4}, "@x"}}, 0)},
      {"template 0", stream_of({{1, dna(40, 7), 20, {0}, "@x"}}, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    try {
      f.merge({c.stream, stream_of({}, 0)});
      ADD_FAILURE() << "accepted";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.root(), "enregistrement spltdb incohérent");
    }
  }
  // A stream cut inside a record.
  Fixture f;
  // 40 bytes are the eight leading words and the first of two packed words, so the data ends amid
  // the bases.
  const std::string whole = stream_of({{1, dna(40, 8), 20, {1}, "@x"}}, 0);
  EXPECT_THROW(f.merge({whole.substr(0, 40), stream_of({}, 0)}), EndOfData);
}

TEST(SpltdbMerge, ProgressLinesCountScoredReads) {
  Fixture f;
  f.settings.verbose = 1;
  std::vector<Anker> reads;
  // 2500 is no multiple of 1024, so the last progress line must come from the end of the merge.
  for (std::int32_t i = 0; i < 2500; ++i) reads.push_back({i, dna(20, 9), 20, {1}, "@r"});
  f.merge({stream_of(reads, 2499), stream_of({}, 2499)});
  EXPECT_EQ(f.progress.str(),
            "# Scored 1024 query sequences.\n# Scored 2048 query sequences.\n# Scored 2500 query sequences.\n");
}

TEST(SpltdbStreams, WaitsForFilesAndDataOfARunningProducer) {
  const auto dir = testing::scratch_dir("spltdb-wait");
  const std::string path = (dir / "out.0").string();
  const std::string bytes = stream_of({{1, dna(40, 10), 20, {1}, "@late"}}, 0);
  std::atomic<bool> done{false};
  std::thread producer([&] {
    std::this_thread::sleep_for(100ms);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Pieces of 7 bytes split the 4-byte words and the packed bases, so the stream has to resume
    // in the middle of a field.
    for (std::size_t i = 0; i < bytes.size(); i += 7) {
      std::fwrite(bytes.data() + i, 1, std::min<std::size_t>(7, bytes.size() - i), f);
      std::fflush(f);
      std::this_thread::sleep_for(2ms);
    }
    std::fclose(f);
    // Set after the file is closed: once the consumer sees the producer as ended, all bytes are in
    // the file.
    done = true;
  });
  // The waits end when the file and its data come; their bound only guards a hang, generous for a
  // loaded machine that holds the producer back.
  SpltdbStream stream(open_part_stream(path, 120s), 120s, [&] { return !done.load(); });
  stream.open();
  // Opening has already read the number of the first record, before the record itself is taken.
  EXPECT_EQ(stream.pending_number(), 1);
  CompDna packer = CompDna::with_capacity(16);
  Qseqs header;
  std::vector<std::int32_t> out(4);
  std::int32_t flag = 0;
  // After the single record comes the -1 marker, which the call returns; the stream has then
  // ended, and a further call throws.
  EXPECT_EQ(stream.get_ankers(out.data(), out.size(), packer, header, flag), -1);
  producer.join();
  EXPECT_EQ(out[0], 1);
  // The text is cut at `length`, because the buffer may be larger than the header it holds.
  EXPECT_EQ(std::string(header.bytes.begin(), header.bytes.begin() + header.length), "@late");
  EXPECT_TRUE(stream.ended());
  EXPECT_THROW(stream.get_ankers(out.data(), out.size(), packer, header, flag), EndOfData);
}

TEST(SpltdbStreams, TimeOutsAndFailedProducers) {
  const auto dir = testing::scratch_dir("spltdb-timeouts");
  const std::string path = (dir / "out.1").string();
  try {
    open_part_stream(path, 20ms);
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "flux spltdb " + path + " absent (attente expirée)");
  }
  testing::write_all(path, "");
  {
    // The file exists but stays empty, and without a predicate the stream cannot learn that its
    // producer ended, so the 20 ms limit decides.
    SpltdbStream silent(open_part_stream(path), 20ms);
    try {
      silent.open();
      ADD_FAILURE();
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), "flux spltDB incomplet (attente de données expirée)");
    }
  }
  // What the predicate throws must pass through `open`, so that the producer's own error is
  // reported instead of a timeout.
  SpltdbStream failed(open_part_stream(path), 1s, []() -> bool { throw base::Error("stage failed"); });
  EXPECT_THROW(failed.open(), base::Error);
  // A producer that ended without writing anything leaves an ended stream.
  SpltdbStream empty(open_part_stream(path), 1s, [] { return false; });
  empty.open();
  EXPECT_TRUE(empty.ended());
}

TEST(SpltdbOutputs, FragmentLineAndMapstatHeader) {
  const std::uint8_t codes[] = {0, 1, 2, 3, 4};
  const std::int32_t starts[] = {0, 0}, ends[] = {900, 1200}, templates[] = {7, 12};
  // The explicit char keeps the NUL inside the string. The line must stop there, leaving out the
  // bytes behind it although the header size includes them.
  const std::string header = std::string("@read one") + '\0' + "12345678";
  std::string line;
  write_frag_line(line, codes, 5, 2, 21, starts, ends, templates, reinterpret_cast<const std::uint8_t*>(header.data()),
                  static_cast<std::int32_t>(header.size()));
  EXPECT_EQ(line, "ACGTN\t2\t21\t0,0\t900,1200\t7,12\t@read one\n");
  line.clear();
  // No bases, no line: not even a line feed is added.
  write_frag_line(line, codes, 0, 2, 21, starts, ends, templates, nullptr, 0);
  EXPECT_EQ(line, "");

  // Databases are listed by the part after the last slash, and a name without one stays whole; the
  // command keeps the full paths.
  EXPECT_EQ(mapstat_header({"a/x", "b/y", "z"}, {"refhits", "-t_db", "a/x", "b/y", "z"}, "2026-01-02"),
            "## method\tREFHITS\n## version\t1.5.1\n## databases\tx, y, z\n## date\t2026-01-02\n"
            "## command\trefhits -t_db a/x b/y z\n");
}

}  // namespace
}  // namespace orvan::refhits::spltdb
