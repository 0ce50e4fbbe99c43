/*
 * Checks, byte for byte, the binary records that carry queries in and hits out. Query records
 * built by query_record go through MemPipe into a CompDna and a header. Hit records go the other
 * way, through the write functions and the sinks into MemoryOut, and slices of the bytes are
 * turned back into integers. Both kinds begin with 32-bit fields, followed by the 64-bit words,
 * the N positions and, at the end, the header; hit records place their template list just before
 * it. The sinks add an ordinal or a template filter to that scheme.
 */
#include "orvan/refhits/hit_records.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/refhits/savekmers.hpp"

namespace orvan::refhits {
namespace {

// Collects written bytes; can fail after a given number of bytes like a full disk.
class MemoryOut : public base::OutputStream {
 public:
  std::string bytes;
  std::size_t fail_after = std::string::npos;
  void write(const char* data, std::size_t n) override {
    // The limit is tested for the whole chunk before any of it is appended, so after a failure
    // bytes ends with the last complete write. The default, npos, cannot be exceeded, so such a
    // stream does not fail here.
    if (bytes.size() + n > fail_after) throw base::Error("disque plein");
    bytes.append(data, n);
  }
  void finish() override {}
};

void put(std::string& s, std::int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void put64(std::string& s, std::uint64_t v) { s.append(reinterpret_cast<const char*>(&v), 8); }

std::vector<std::int32_t> ints(const std::string& s) {
  std::vector<std::int32_t> v(s.size() / 4);
  // Copied rather than cast, since the bytes of a string need not be aligned for integers. Up to
  // three trailing bytes are ignored.
  std::memcpy(v.data(), s.data(), v.size() * 4);
  return v;
}

// A query record as the input stage writes it.
std::string query_record(std::int32_t len, const std::vector<std::uint64_t>& words, const std::vector<std::int32_t>& ns,
                         std::int32_t h, const std::string& header) {
  // Four 32-bit fields, 16 bytes in all, come before the data: length, number of words, number of
  // N positions and h. h is written as given and not derived from header, so the caller must pass
  // the header's length, with either sign.
  std::string s;
  put(s, len);
  put(s, std::int32_t(words.size()));
  put(s, std::int32_t(ns.size()));
  put(s, h);
  for (auto w : words) put64(s, w);
  for (auto n : ns) put(s, n);
  return s + header;
}

CompDna read_of(std::uint32_t len, std::vector<std::uint64_t> words, std::vector<std::uint32_t> ns) {
  CompDna d;
  d.seqlen = len;
  d.complen = std::uint32_t(words.size());
  d.words = std::move(words);
  // Element 0 of n_list is the number of positions that follow: {7} becomes {1, 7}.
  d.n_list = {std::uint32_t(ns.size())};
  d.n_list.insert(d.n_list.end(), ns.begin(), ns.end());
  return d;
}

Qseqs header_of(const std::string& text) {
  Qseqs q;
  q.assign(reinterpret_cast<const std::uint8_t*>(text.data()), std::uint32_t(text.size()));
  return q;
}

TEST(MemPipe, ReadsPairsAndSinglesWithSignedHeaderLengths) {
  std::string stream = query_record(40, {0x1111, 0x2222}, {3, 39}, -5, "pairA") +
                       query_record(10, {0x3333}, {}, 5, "pairB") + query_record(33, {7, 8}, {0}, 2, "s1");
  MemPipe pipe{reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()};
  CompDna seq;
  Qseqs header;
  struct Want {
    std::int32_t h;
    std::uint32_t len;
    std::vector<std::uint64_t> words;
    std::vector<std::uint32_t> n_list;
    std::string header;
  };
  const Want wants[] = {
      {-5, 40, {0x1111, 0x2222}, {2, 3, 39}, "pairA"}, {5, 10, {0x3333}, {0}, "pairB"}, {2, 33, {7, 8}, {1, 0}, "s1"}};
  for (const auto& w : wants) {
    auto h = pipe.read_query(seq, header);
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, w.h);
    EXPECT_EQ(seq.seqlen, w.len);
    // seq and header are reused from record to record, so their vectors may be longer than the
    // current record needs; only the counted part is compared.
    EXPECT_EQ(std::vector<std::uint64_t>(seq.words.begin(), seq.words.begin() + seq.complen), w.words);
    EXPECT_EQ(std::vector<std::uint32_t>(seq.n_list.begin(), seq.n_list.begin() + w.n_list.size()), w.n_list);
    EXPECT_EQ(std::string(header.bytes.begin(), header.bytes.begin() + header.length), w.header);
  }
  // Input that ends exactly between two records is the normal end: an empty result and length 0,
  // not an error.
  EXPECT_FALSE(pipe.read_query(seq, header));
  EXPECT_EQ(seq.seqlen, 0u);
  EXPECT_EQ(pipe.pos, stream.size());
}

TEST(MemPipe, RegrowsBuffersByDoublingTheRequestedLength) {
  struct Case {
    std::uint32_t capacity, len, want_capacity;
  };
  // A length equal to the capacity already makes the buffers grow: 1024 gives 2 * 1024 = 2048,
  // while 1023 leaves 1024 as it is. For 1100 the doubled 2200 is rounded up to 2240, a multiple
  // of 64.
  for (const Case c : {Case{1024, 1024, 2048}, Case{1024, 1100, 2240}, Case{1024, 1023, 1024}}) {
    SCOPED_TRACE(c.len);
    CompDna seq = CompDna::with_capacity(c.capacity);
    ASSERT_EQ(seq.capacity, c.capacity);
    Qseqs header;
    std::string stream = query_record(std::int32_t(c.len), std::vector<std::uint64_t>((c.len + 31) / 32, 9), {}, 300,
                                      std::string(300, 'h'));
    MemPipe pipe{reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()};
    ASSERT_EQ(pipe.read_query(seq, header), 300);
    EXPECT_EQ(seq.capacity, c.want_capacity);
    EXPECT_EQ(seq.words.size(), c.want_capacity / 32);
    EXPECT_EQ(seq.n_list.size(), c.want_capacity + 1);
    EXPECT_EQ(header.size, 600u);  // 300 does not fit the first 256 bytes
    EXPECT_EQ(header.bytes.size(), 601u);
  }
}

TEST(MemPipe, CutRecordsFailWithTheirMessages) {
  std::string whole = query_record(40, {1, 2}, {5}, 4, "read");
  // The whole record has 16 + 16 + 4 + 4 = 40 bytes. A cut at 0 is left out because empty input is
  // a normal end. Cuts 1 to 15 fall in the fixed fields; cuts 16 to 39 fall in the data, which
  // gives the other message and leaves pos at the end of the input.
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::string part = whole.substr(0, cut);
    MemPipe pipe{reinterpret_cast<const std::uint8_t*>(part.data()), part.size()};
    CompDna seq;
    Qseqs header;
    try {
      pipe.read_query(seq, header);
      ADD_FAILURE() << "a cut record was read";
    } catch (const base::Error& e) {
      EXPECT_STREQ(e.what(),
                   cut < 16 ? "tube tronqué dans l'en-tête d'un enregistrement" : "failed to fill whole buffer");
    }
    if (cut >= 16) {
      EXPECT_EQ(pipe.pos, part.size());
    }
  }
}

TEST(HitRecord, FieldsInOrderWithTheNegateRule) {
  CompDna read = read_of(40, {0xAAAA, 0xBBBB}, {7});
  Qseqs header = header_of("q1");
  // Element 0 is the count m = 2, so 5 and -9 are written and 77 must not be.
  const std::int32_t templates[] = {2, 5, -9, 77};  // longer than m + 1
  struct Case {
    bool negate;
    std::int32_t score, written;
  };
  // With negate on, the written score is never positive: 5 becomes -5, while -5 and 0 stay as they
  // are.
  for (const Case c : {Case{true, 5, -5}, Case{true, -5, -5}, Case{true, 0, 0}, Case{false, 5, 5}}) {
    SCOPED_TRACE(c.score);
    MemoryOut out;
    write_hit_record_signed(out, c.negate, templates, read, c.score, header, 16);
    std::string want;
    for (std::int32_t v : {40, 2, 1, c.written, 2, 2, 16}) put(want, v);
    put64(want, 0xAAAA);
    put64(want, 0xBBBB);
    for (std::int32_t v : {7, 5, -9}) put(want, v);
    EXPECT_EQ(out.bytes, want + "q1");
  }
  // m = 0: the header follows the N positions directly.
  MemoryOut out;
  const std::int32_t none[] = {0};
  write_hit_record(out, none, read_of(3, {1}, {}), 9, header, 0);
  EXPECT_EQ(out.bytes.size(), 7 * 4 + 8 + 2u);
  EXPECT_EQ(out.bytes.substr(36), "q1");
}

TEST(HitRecord, SplitStreamCarriesTheQueryOrdinalAndItsEndMarker) {
  MemoryOut out;
  std::int32_t count = 0;
  SplitDbSink sink{out, count, true};
  CompDna read = read_of(1, {0}, {});
  Qseqs header = header_of("");
  const std::int32_t one[] = {1, 4};
  // The loop counts in the very variable the sink was built with, and the records must show 1, 2
  // and 3, so the sink has to refer to it and not keep a copy.
  for (count = 1; count <= 3; ++count) sink.write(one, read, 7, header, 0);
  write_split_stream_end(out, 3);
  auto v = ints(out.bytes.substr(out.bytes.size() - 8));
  EXPECT_EQ(v, (std::vector<std::int32_t>{-1, 2}));
  // Each record: ordinal, 7 fields, one word, one template.
  const std::size_t rec = 4 + 28 + 8 + 4;
  for (std::int32_t q = 0; q < 3; ++q) {
    auto head = ints(out.bytes.substr(q * rec, 32));
    // The ordinal in front shifts the fields by one, so the score is element 4 here and not 3.
    EXPECT_EQ(head[0], q + 1);
    EXPECT_EQ(head[4], -7);
  }
  MemoryOut plain;
  write_hit_stream_end(plain, 3);
  EXPECT_EQ(ints(plain.bytes), (std::vector<std::int32_t>{-3}));
}

TEST(SparseSink, PairsFiltersAndWriteFailures) {
  CompDna first = read_of(2, {1}, {}), mate = read_of(3, {2}, {});
  Qseqs h1 = header_of("a"), h2 = header_of("bb");
  const std::int32_t templates[] = {3, 1, -2, 3};
  // Keeps the templates whose absolute number is above value. Element 0 starts as a placeholder
  // and gets the new count once the loop is done.
  auto keep_above = [](TemplateList list, std::int32_t value) {
    std::vector<std::int32_t> kept{0};
    for (std::int32_t i = 1; i <= list[0]; ++i)
      if (std::abs(list[i]) > value) kept.push_back(list[i]);
    kept[0] = std::int32_t(kept.size() - 1);
    return kept;
  };
  {
    MemoryOut out;
    SparseSink sink{false, 0, out, true};
    EXPECT_FALSE(sink.write_pair(templates, first, 4, h1, mate, 6, h2, 65, 129));
    // The pair's first record has template count 0; the second carries the list for both, and its
    // 3 templates are the 12 bytes in the size below.
    auto a = ints(out.bytes.substr(0, 28));
    EXPECT_EQ(a, (std::vector<std::int32_t>{2, 1, 0, -4, 0, 1, 65}));
    auto b = ints(out.bytes.substr(28 + 8 + 1, 28));
    EXPECT_EQ(b, (std::vector<std::int32_t>{3, 1, 0, -6, 3, 2, 129}));
    EXPECT_EQ(out.bytes.size(), 28 + 8 + 1 + 28 + 8 + 12 + 2u);
  }
  {
    MemoryOut out;
    SparseSink sink{true, 2, out, false, keep_above};
    // Value 2 takes 1 and -2 off the list. A result of false means the record was written; true
    // means no template was left and nothing was written.
    EXPECT_FALSE(sink.write_single(templates, first, 4, h1, 0));
    EXPECT_EQ(ints(out.bytes.substr(0, 28))[4], 1);  // only template 3 remains
    EXPECT_EQ(ints(out.bytes.substr(36, 4))[0], 3);
    SparseSink none{true, 3, out, false, keep_above};
    std::size_t before = out.bytes.size();
    EXPECT_TRUE(none.write_single(templates, first, 4, h1, 0));
    EXPECT_TRUE(none.write_pair(templates, first, 4, h1, mate, 6, h2, 65, 129));
    EXPECT_EQ(out.bytes.size(), before);
  }
  {
    // The first failure ends the write; bytes handed over before it stay.
    MemoryOut out;
    // The 28 bytes of fields fit the limit of 30, but the 8-byte word after them would make 36 and
    // throws, so 28 remain.
    out.fail_after = 30;
    SparseSink sink{false, 0, out, true};
    EXPECT_THROW(sink.write_pair(templates, first, 4, h1, mate, 6, h2, 65, 129), base::Error);
    EXPECT_EQ(out.bytes.size(), 28u);
  }
}

// With decontamination on, the selection's own filter takes the contamination template off a read's
// list on both strands (t and -t); a read left with no template is written
// nowhere, and a pair's two records go or stay together.
TEST(SparseSink, DecontaminationDropsTheTemplateOnBothStrands) {
  CompDna first = read_of(2, {1}, {}), mate = read_of(3, {2}, {});
  Qseqs h1 = header_of("a"), h2 = header_of("bb");
  struct Case {
    std::vector<std::int32_t> templates;
    std::vector<std::int32_t> kept;  // empty: dropped
  };
  const Case cases[] = {
      {{5, 12, -12}, {5}}, {{12, -12}, {}}, {{-12}, {}}, {{12}, {}}, {{5, -12}, {5}}, {{12, 5}, {5}}, {{3, 7}, {3, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.templates));
    std::vector<std::int32_t> list{static_cast<std::int32_t>(c.templates.size())};
    list.insert(list.end(), c.templates.begin(), c.templates.end());
    // Finds the template list from the record's own counts at bytes 4, 8 and 16; with one word and
    // no N position it starts at 28 + 8 = 36.
    const auto kept_of = [](const std::string& record) {
      const std::int32_t count = ints(record.substr(16, 4))[0];
      const std::int32_t words = ints(record.substr(4, 4))[0], ns = ints(record.substr(8, 4))[0];
      return ints(record.substr(28 + 8 * words + 4 * ns, 4 * count));
    };
    {
      MemoryOut out;
      SparseSink sink{true, 12, out, false, filter_templates};
      EXPECT_EQ(sink.write_single(list.data(), first, 4, h1, 0), c.kept.empty());
      if (c.kept.empty()) {
        EXPECT_EQ(out.bytes, "");
      } else {
        EXPECT_EQ(kept_of(out.bytes), c.kept);
      }
    }
    {
      MemoryOut out;
      SparseSink sink{true, 12, out, false, filter_templates};
      EXPECT_EQ(sink.write_pair(list.data(), first, 4, h1, mate, 6, h2, 65, 129), c.kept.empty());
      if (c.kept.empty()) {
        EXPECT_EQ(out.bytes, "");
      } else {
        const std::size_t second = 28 + 8 + 1;  // the first record: no template, one word, "a"
        ASSERT_GT(out.bytes.size(), second);
        EXPECT_EQ(ints(out.bytes.substr(16, 4))[0], 0);
        EXPECT_EQ(kept_of(out.bytes.substr(second)), c.kept);
      }
    }
    // Off, the list is written as given.
    MemoryOut out;
    SparseSink sink{false, 12, out, false, filter_templates};
    EXPECT_FALSE(sink.write_single(list.data(), first, 4, h1, 0));
    EXPECT_EQ(kept_of(out.bytes), c.templates);
  }
}

}  // namespace
}  // namespace orvan::refhits
