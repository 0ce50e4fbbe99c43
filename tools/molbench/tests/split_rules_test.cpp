// The split commands' text rules: integers, regions, names, sizes and the stored gzip member.
#include <gtest/gtest.h>
#include <zlib.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/split2_cmd.hpp"
#include "../molbench-core/src/commands/split_cmd.hpp"
#include "../molbench-core/src/commands/split_parts.hpp"

namespace orvan::molbench {
namespace {

// Turns the outcome of a call into text, so tables of bad input can compare messages directly. A
// call that does not throw gives "(none)" and fails the comparison; an exception other than
// base::Error passes through and fails the test.
template <typename F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.top();
  }
  return "(none)";
}

TEST(SplitRules, GoAtoi) {
  EXPECT_EQ(go_atoi("+7"), 7);
  EXPECT_EQ(go_atoi("-0012"), -12);
  EXPECT_EQ(go_atoi("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(go_atoi("-9223372036854775808"), INT64_MIN);
  // Overflow is reported as soon as the digits run past 64 bits, before a later bad character is
  // looked at. So the twenty nines followed by x are out of range, while "1 " is a syntax error.
  const std::pair<const char*, const char*> bad[] = {
      {"9223372036854775808", "value out of range"},
      {"1 ", "invalid syntax"},
      {"", "invalid syntax"},
      {"-", "invalid syntax"},
      {"+-1", "invalid syntax"},
      {"99999999999999999999x", "value out of range"},
      {"1_0", "invalid syntax"},
  };
  for (const auto& [text, reason] : bad)
    EXPECT_EQ(error_of([&] { go_atoi(text); }), std::string("strconv.Atoi: parsing \"") + text + "\": " + reason);
}

TEST(SplitRules, Regions) {
  EXPECT_EQ(parse_split_region("1:3"), std::make_pair(std::int64_t{1}, std::int64_t{3}));
  EXPECT_EQ(parse_split_region("-12:-1"), std::make_pair(std::int64_t{-12}, std::int64_t{-1}));
  EXPECT_EQ(parse_split_region("1:2:3"), std::make_pair(std::int64_t{1}, std::int64_t{2}));
  // A zero on one side is enough for the first message, as "0:5" shows. Text without a usable
  // colon form is quoted whole, but a bad number inside such a form brings the go_atoi message.
  const std::pair<const char*, std::string> bad[] = {
      {"0:5", "both start and end should not be 0"},
      {"-3:2", "when start < 0, end should not > 0"},
      {"1-5", "invalid region: 1-5. type \"molbench subseq -h\" for more examples"},
      {"abc", "invalid region: abc. type \"molbench subseq -h\" for more examples"},
      {"x1:5", "strconv.Atoi: parsing \"x1\": invalid syntax"},
  };
  for (const auto& [text, message] : bad) EXPECT_EQ(error_of([&] { parse_split_region(text); }), message) << text;
  struct Slice {
    const char* seq;
    std::int64_t s, t;
    std::optional<std::string> want;
  };
  // Positions count from 1 with both ends included, and negative ones count from the end. Ends
  // past the sequence are clamped: -10 becomes the first letter and 100 the last. An end just
  // before the start (3, 2) is an empty slice, whereas 4, 2 or a start beyond the sequence is no
  // match, so nullopt and "" must stay distinct.
  const Slice slices[] = {
      {"ACGT", -2, -1, "GT"},   {"ACGT", -10, -1, "ACGT"},    {"ACGT", 2, 100, "CGT"},
      {"ACGT", 3, 2, ""},       {"ACGT", 4, 2, std::nullopt}, {"ACGT", 5, 9, std::nullopt},
      {"", 1, 1, std::nullopt}, {"ACGTT", 1, 3, "ACG"},       {"ACGT", -1, -3, std::nullopt},
  };
  for (const auto& c : slices) EXPECT_EQ(region_slice(c.seq, c.s, c.t), c.want) << c.seq << " " << c.s << ":" << c.t;
}

TEST(SplitRules, Names) {
  struct Case {
    const char *name, *stem, *ext, *comp;
  };
  // Only the compression suffix is put in lower case; ".FA" keeps its case. An ending not taken as
  // compression, such as ".bz2", becomes the extension, and a dot that opens the name or sits in a
  // folder part does not start one.
  const Case cases[] = {
      {"reads.FA.GZ", "reads", ".FA", ".gz"},   {"reads.tar.gz", "reads", ".tar", ".gz"},
      {".hidden", ".hidden", "", ""},           {"dir.old/reads", "dir.old/reads", "", ""},
      {"reads.fq.bz2", "reads.fq", ".bz2", ""}, {"in/r.fa.zst", "in/r", ".fa", ".zst"},
  };
  for (const auto& c : cases) {
    const auto p = split::trim_extension2(c.name);
    EXPECT_EQ(p.stem, c.stem) << c.name;
    EXPECT_EQ(p.ext, c.ext) << c.name;
    EXPECT_EQ(p.compression, c.comp) << c.name;
  }
  EXPECT_EQ(split::base("a/b/c.fa"), "c.fa");
  EXPECT_EQ(split::base("a/"), "");
  // A whole run of forbidden characters becomes one "__", so "::" and "|||" each give the same two
  // underscores as the single slash.
  EXPECT_EQ(split::remove_invalid_path_chars("a/b::c|||"), "a__b__c__");
  EXPECT_EQ(split::remove_invalid_path_chars("||"), "__");
  // The joined path is cleaned, so "out/.." cancels out and "/.." stays at the root. With an empty
  // folder the name comes back untouched, double slash included.
  const std::tuple<const char*, const char*, const char*> joins[] = {
      {"out", "a.fa", "out/a.fa"}, {"./out/", "a.fa", "out/a.fa"},
      {"out/..", "a.fa", "a.fa"},  {"../out", "a.fa", "../out/a.fa"},
      {"/", "a.fa", "/a.fa"},      {"/..", "a.fa", "/a.fa"},
      {"", "x//y", "x//y"},
  };
  for (const auto& [d, f, want] : joins) EXPECT_EQ(split::go_join(d, f), want) << d << " + " << f;
  EXPECT_EQ(split::part_number(1), "001");
  EXPECT_EQ(split::part_number(1000), "1000");
}

TEST(SplitRules, Sizes) {
  // Units are powers of 1024: 1.5K is 1.5 * 1024 = 1536. Fractions of a byte are dropped, negative
  // and nan sizes become 0, and a size too large for 64 bits stops at INT64_MAX.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1.5K", 1536}, {"10 M", 10485760},   {"0.4", 0},           {"-3", 0},  {"", 0},      {" 7b ", 7},
      {"K", 0},       {"2g", 2147483648LL}, {"1e30T", INT64_MAX}, {"nan", 0}, {"100", 100},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_size(text), want) << text;
  EXPECT_EQ(error_of([] { parse_size("ten"); }), "parsing sequence length: ten");
  EXPECT_EQ(error_of([] { parse_size("1.5X"); }), "parsing sequence length: 1.5X");
}

TEST(SplitRules, StoredGzipMember) {
  for (const std::string& data : {std::string(">r1\nACGTACGTACGTACG\n"), std::string(), std::string(77, 'A')}) {
    const std::string member = split::stored_gzip_member(data);
    // The overhead is a fixed 35 bytes whatever the payload, the empty one included.
    EXPECT_EQ(member.size(), data.size() + 35);
    // The length is passed because the literal holds zero bytes, at which a plain conversion would
    // stop.
    EXPECT_EQ(member.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x09\x6e\x88\x00\xff", 10));
    // The 16 spare bytes give inflate room even for empty data and let surplus output show up in
    // total_out.
    std::string back(data.size() + 16, '\0');
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip wrapper, so Z_STREAM_END below also
    // means that the checksum and length in the trailer matched.
    ASSERT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
    z.avail_in = static_cast<uInt>(member.size());
    z.next_out = reinterpret_cast<Bytef*>(back.data());
    z.avail_out = static_cast<uInt>(back.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    back.resize(z.total_out);
    inflateEnd(&z);
    EXPECT_EQ(back, data);
  }
}

}  // namespace
}  // namespace orvan::molbench
