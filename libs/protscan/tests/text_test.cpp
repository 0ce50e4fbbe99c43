// Text helpers, tab-separated records, the text buffer, temporary files and the file stack.
#include "orvan/protscan/text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "orvan/protscan/small_files.hpp"
#include "test_files.hpp"

namespace orvan::protscan {
namespace {

using Number = std::variant<std::uint64_t, std::string>;

// The expected side holds either the parsed value or the exact error text. Suffixes are powers of
// 1024, so "4K" is 4 * 1024 = 4096. Outer white space is dropped, but the space in "4 K" stays
// with the digits and is refused. The last two cases sit just past the 64-bit range: 17179869184G
// is 2^34 * 2^30 = 2^64, so the multiplication by the suffix must be checked for overflow as well
// as the digits.
TEST(Text, InterpretNumber) {
  const std::vector<std::pair<std::string, Number>> cases{
      {"512", std::uint64_t{512}},
      {"4K", std::uint64_t{4096}},
      {" 4k\n", std::uint64_t{4096}},
      {"2G", std::uint64_t{2'147'483'648}},
      {"+3M", std::uint64_t{3'145'728}},
      {"1T", std::uint64_t{1} << 40},
      {"   ", std::string("empty number string")},
      {"K", std::string("parse error: cannot parse integer from empty string")},
      {"+", std::string("parse error: invalid digit found in string")},
      {"4 K", std::string("parse error: invalid digit found in string")},
      {"-1", std::string("parse error: invalid digit found in string")},
      {"1x", std::string("parse error: invalid digit found in string")},
      {"18446744073709551616", std::string("parse error: number too large to fit in target type")},
      {"17179869184G", std::string("parse error: number too large to fit in target type")},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(interpret_number(text), want) << text;
}

TEST(Text, CaseSplitAndPaths) {
  // Upper-casing touches ASCII letters and leaves the two UTF-8 bytes of the accented letter as
  // they are.
  EXPECT_EQ(to_upper_case("abz-\xC3\xA9x"), "ABZ-\xC3\xA9X");
  // Empty fields are kept: two separators give three fields, and an empty string gives one empty
  // field rather than none.
  EXPECT_EQ(split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(tokenize(",a,", ','), (std::vector<std::string_view>{"", "a", ""}));
  // A trailing slash does not count as a level, so "d/e/" gives "d", and a doubled slash acts as
  // one. A bare name and the root both give an empty string. The byte 0xFF is not valid UTF-8 and
  // comes back as the replacement character U+FFFD.
  const std::vector<std::pair<std::string, std::string>> dirs{
      {"a/b/c.txt", "a/b"},          {"/a", "/"}, {"name", ""}, {"/", ""}, {"a//b", "a"}, {"d/e/", "d"},
      {"x/\xFF/y", "x/\xEF\xBF\xBD"}};
  for (const auto& [path, want] : dirs) EXPECT_EQ(extract_dir(path), want) << path;
  EXPECT_EQ(join_path("a/b", "c"), "a/b/c");
  EXPECT_EQ(join_path("a/", "c"), "a/c");
  // An absolute second part replaces the first instead of being appended to it.
  EXPECT_EQ(join_path("a", "/abs"), "/abs");
  EXPECT_EQ(join_path("", "c"), "c");
}

TEST(Text, BufferAndWriter) {
  auto b = TextBuffer::with_capacity(64);
  EXPECT_GE(b.capacity(), 64u);
  // The comma operator runs these calls from left to right, so the text order is fixed. The
  // unsigned value is the largest that 64 bits hold.
  b.push_i32(-12), b.push_byte(' '), b.push_u64(18446744073709551615u), b.push_byte(' '), b.push_i64(0);
  b.push_byte(' ');
  b.push_f64_precision(1.0, 3), b.push_byte(' '), b.push_f64_precision(2.0, 0), b.push_byte(' ');
  b.push_f64_precision(-1.5, 2), b.push_byte(' '), b.push_f64_precision(std::nan(""), 2), b.push_byte(' ');
  // 0.125 is exact in binary and lies halfway between 0.12 and 0.13; the tie goes to the even
  // digit, giving 0.12.
  b.push_f64_precision(-HUGE_VAL, 2), b.push_byte(' '), b.push_f64_precision(0.125, 2);
  b.push_c_str("z");
  // push_c_str also stores the terminating zero byte. The explicit length of 56 keeps that byte in
  // the expected string, which would otherwise end at the "z".
  EXPECT_EQ(b.str(), std::string("-12 18446744073709551615 0 1.000 2 -1.50 NaN -inf 0.12z\0", 56));
  // The largest accepted precision is at most 65,535. The death test runs the call in a child
  // process, so the abort does not end the test program.
  EXPECT_DEATH(b.push_f64_precision(1.0, 65'536), "Formatting argument out of range");

  std::string out;
  Utf8Writer w(out);
  w.write_str("a");
  // The first three characters take two, three and four bytes in UTF-8. 0xD800 is a surrogate,
  // which has no valid encoding, so U+FFFD is written in its place.
  for (const char32_t c : {U'\u00e9', U'\u20ac', U'\U0001F600', char32_t{0xD800}}) w.write_char(c);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

class SmallFiles : public testing::TempDir {};

TEST_F(SmallFiles, TsvRecords) {
  // Four lines: one ending in CR LF, a blank one, one with a byte that is not UTF-8, and a last
  // one without a line end.
  write_bytes(path("t.tsv"), {'a', '\t', '\t', 'b', '\r', '\n', '\n', 'x', 0xff, '\n', 'l', 'a', 's', 't'});
  TsvFile tsv(InputFile::open(path("t.tsv")));
  EXPECT_EQ(tsv.read_record()->fields, (std::vector<std::string>{"a", "", "b"}));
  // A blank line is a record with one empty field, so it cannot be taken for the end of the file.
  EXPECT_EQ(tsv.read_record()->fields, (std::vector<std::string>{""}));
  // The bad line throws but is still consumed, which is why the next read returns "last".
  EXPECT_THROW(tsv.read_record(), IoError);
  EXPECT_EQ(tsv.read_record()->fields, (std::vector<std::string>{"last"}));
  EXPECT_FALSE(tsv.read_record().has_value());
  EXPECT_EQ((TsvRecord{{"a", "", "b"}}).to_line(), "a\t\tb");
}

TEST_F(SmallFiles, TempFilesAndExtensions) {
  std::string kept;
  {
    // The flag asks for removal when the object goes out of scope, hence the inner block and the
    // check of the saved path after it.
    auto a = TempFile::create(true);
    auto b = TempFile::create(false);
    EXPECT_NE(a.path(), b.path());
    EXPECT_NE(a.path().find("protscan_" + std::to_string(::getpid()) + "_"), std::string::npos);
    Serializer s(a.file());
    s.write_i32(7), s.write_c_str("x");
    // Four bytes for the integer, one for "x" and one for its terminating zero; the position
    // counts them before the flush.
    EXPECT_EQ(a.file().position(), 6u);
    s.flush();
    EXPECT_TRUE(std::filesystem::exists(a.path()));
    kept = a.path();
    b.file().write_all(std::string_view("data"));
    // Finalizing takes over the object and returns its path; the file stays, so the test has to
    // remove it.
    const std::string b_path = TempFile::finalize(std::move(b));
    EXPECT_EQ(read_bytes(b_path), (std::vector<std::uint8_t>{'d', 'a', 't', 'a'}));
    std::filesystem::remove(b_path);
    // Finalizing keeps even a file that was made to be removed.
    const std::string c_path = TempFile::finalize(TempFile::create(true));
    EXPECT_TRUE(std::filesystem::exists(c_path));
    std::filesystem::remove(c_path);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));

  std::string p = "db.psdb";
  auto_append_extension(p, ".psdb");
  EXPECT_EQ(p, "db.psdb");
  p = "db";
  auto_append_extension(p, ".psdb");
  EXPECT_EQ(p, "db.psdb");
  write_bytes(path("only.psdb"), {});
  write_bytes(path("both"), {});
  write_bytes(path("both.psdb"), {});
  // The extended name is chosen when it alone exists. An existing exact name wins over it, and
  // with neither present the path comes back unchanged.
  EXPECT_EQ(auto_append_extension_if_exists(path("only"), ".psdb"), path("only.psdb"));
  EXPECT_EQ(auto_append_extension_if_exists(path("both"), ".psdb"), path("both"));
  EXPECT_EQ(auto_append_extension_if_exists(path("none"), ".psdb"), path("none"));
}

TEST_F(SmallFiles, FileStack) {
  FileStack stack(path("stack"));
  stack.push("a");
  stack.push("b");
  EXPECT_EQ(stack.pop(), "b");
  EXPECT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack.pop(), "a");
  // Popping an empty stack gives no value rather than an error.
  EXPECT_FALSE(stack.pop().has_value());
  stack.push("c");
  stack.clear();
  EXPECT_EQ(stack.size(), 0u);

  // Threads pushing and popping at once lose and duplicate nothing.
  for (int k = 0; k < 40; ++k) stack.push("seed" + std::to_string(k));
  // The four slots exist before the threads start and each thread appends to its own, so no lock
  // is needed here.
  std::vector<std::vector<std::string>> popped(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 10; ++k) {
        stack.push("t" + std::to_string(t) + "-" + std::to_string(k));
        // The popped entry may be a seed or another thread's, so the check below counts entries,
        // not who took them.
        if (auto e = stack.pop()) popped[t].push_back(*e);
      }
    });
  for (auto& th : threads) th.join();
  std::size_t total = stack.size();
  for (const auto& p : popped) total += p.size();
  // 40 seeds plus 4 * 10 pushes make 80, however many were popped. At most 40 pops can succeed, so
  // the file is not empty when its last byte is read next.
  EXPECT_EQ(total, 80u);
  EXPECT_EQ(read_bytes(path("stack")).back(), '\n');
}

}  // namespace
}  // namespace orvan::protscan
