// The common JSON rules: reader faults and their positions, array forms, writers, layouts.
#include <gtest/gtest.h>

#include <orvan/base/json.hpp>
#include <string>

#include "../support/test_support.hpp"
#include "orvan/base/error.hpp"
#include "records/configuration.hpp"
#include "records/json.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "records/tool.hpp"

namespace orvan::engine {
namespace {

using json::Layout;
using testing::ScratchDir;

// Goes through a real file, so the messages carry the positions of the stream reader. "OK" stands
// for success, which lets one table hold both accepted and refused documents.
template <class T>
std::string stream_result(const std::string& text) {
  ScratchDir dir;
  auto path = dir.write("doc.json", text);
  try {
    json::read_json_file<T>(path);
    return "OK";
  } catch (const base::Error& e) {
    return e.what();
  }
}

// Same contract as stream_result, but reads from memory; the reported column can then be one
// lower.
template <class T>
std::string text_result(const std::string& text) {
  try {
    json::read_json_text<T>(text);
    return "OK";
  } catch (const base::Error& e) {
    return e.what();
  }
}

// The text is parsed into a tree first, so from_value no longer knows any line or column. Only
// base::Error is caught: malformed JSON would escape as the library's own exception and fail the
// test, so the documents given here must be well formed.
template <class T>
std::string tree_result(const std::string& text) {
  try {
    T::from_value(nlohmann::json::parse(text));
    return "OK";
  } catch (const base::Error& e) {
    return e.what();
  }
}

struct Case {
  const char* doc;
  const char* stream;  // message in the stream form
  const char* text;    // message in the text form (the same when null)
};

TEST(JsonRules, ToolFaultsInStreamAndTextForms) {
  // The two columns differ where the stream reader has already taken the character after a token.
  // In {"path":"a","name":"b"} the key "name" ends at column 18, which the text form reports,
  // while the stream form reports the colon at 19. Errors raised at the closing brace agree in
  // both. Invalid UTF-8 is reported at the closing quote: the bad byte is at column 10 and the
  // message says 11.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0", nullptr},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1", nullptr},
      {"{\"path\":\"a\",\"version\":\"1\",\"sha256\":\"x\"}\n  \n", "OK", nullptr},
      {"{\"path\":\"a\",\"version\":\"1\",\"sha256\":\"x\"} {}", "trailing characters at line 1 column 41", nullptr},
      {"{\"path\":\"a\",\"name\":\"b\"}",
       "unknown field `name`, expected one of `path`, `version`, `sha256` at line 1 column 19",
       "unknown field `name`, expected one of `path`, `version`, `sha256` at line 1 column 18"},
      {"{\"path\":null}", "invalid type: null, expected path string at line 1 column 12", nullptr},
      {"{\"path\":\"a\",\"version\":2,\"sha256\":\"x\"}",
       "invalid type: integer `2`, expected a string at line 1 column 24",
       "invalid type: integer `2`, expected a string at line 1 column 23"},
      {"{\"path\":\"a\",\"version\":\"1\"}", "missing field `sha256` at line 1 column 26", nullptr},
      {"{\"sha256\":\"a\",\"path\":\"p\",\"version\":\"v\"}", "OK", nullptr},
      {"[\"p\",\"v\",\"s\"]", "OK", nullptr},
      {"[\"p\",\"v\"]", "invalid length 2, expected struct Tool with 3 elements at line 1 column 9", nullptr},
      {"[\"p\",\"v\",\"s\",\"t\"]", "trailing characters at line 1 column 14", nullptr},
      {"[\"p\",\"v\",\"s\",]", "trailing comma at line 1 column 14", nullptr},
      {"null", "invalid type: null, expected struct Tool at line 1 column 4", nullptr},
      {"{\"path\":\"a\",\"path\":\"b\"}", "duplicate field `path` at line 1 column 19",
       "duplicate field `path` at line 1 column 18"},
      {"{\"path\" \"a\"}", "expected `:` at line 1 column 9", nullptr},
      {"{\"path\":\"a\" \"version\":\"1\"}", "expected `,` or `}` at line 1 column 13", nullptr},
      {"{\"path\":\"a\",}", "trailing comma at line 1 column 13", nullptr},
      {"{1:2}", "key must be a string at line 1 column 2", nullptr},
      {"{\"path\":\"a", "EOF while parsing a string at line 1 column 10", nullptr},
      {"{\"path\":tru}", "expected ident at line 1 column 12", nullptr},
      {"{\"path\":\"a\\q\"}", "invalid escape at line 1 column 12", nullptr},
      {"{\"path\":\"\\udc00\"}", "lone leading surrogate in hex escape at line 1 column 15", nullptr},
      {"{\"path\":\"\\ud800x\"}", "unexpected end of hex escape at line 1 column 16", nullptr},
      {"{\"path\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11",
       nullptr},
      {"{\"path\":\"\xff\"}", "invalid unicode code point at line 1 column 11", nullptr},
      {"{\"path\":01}", "invalid number at line 1 column 10", nullptr},
      {"{\"path\":1e999}", "number out of range at line 1 column 14", "number out of range at line 1 column 13"},
      {"{\n  \"path\": \"a\",\n  \"version\": \"1\"\n}", "missing field `sha256` at line 4 column 1", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stream_result<Tool>(c.doc), c.stream) << c.doc;
    // A null text entry means that both forms must give the same message, so a row spells out the
    // second one just where the columns differ.
    EXPECT_EQ(text_result<Tool>(c.doc), c.text ? c.text : c.stream) << c.doc;
  }
}

TEST(JsonRules, UnknownFieldListsByFieldCount) {
  // Two known fields are joined with "or"; Tool, with three, gets the "expected one of" list
  // instead. Both wordings are part of the expected text.
  EXPECT_EQ(stream_result<DatabaseFile>("{\"size\":1}"),
            "unknown field `size`, expected `relative_path` or `sha256` at line 1 column 8");
  // The length is the number of elements found, and the position is that of the closing bracket.
  EXPECT_EQ(stream_result<DatabaseFile>("[\"a\"]"),
            "invalid length 1, expected struct DatabaseFile with 2 elements at line 1 column 5");
  // When several fields are absent, the first in declaration order is named.
  EXPECT_EQ(stream_result<Database>("{}"), "missing field `directory` at line 1 column 2");
  EXPECT_EQ(stream_result<Database>("{\"directory\":\"d\",\"version\":\"v\",\"files\":[]}"), "OK");
}

TEST(JsonRules, RecordsThatSkipUnknownKeysSkipWholeValues) {
  // The unknown key sits between known ones and holds nested containers. The reader must consume
  // exactly that value, or started_at and the fields after it would be lost. return_code is left
  // out and that is accepted.
  const std::string stage =
      R"({"sample_id":"S","name":"n","status":"completed","command":[],"extra":{"a":[1,{"b":null}]},)"
      R"("started_at":"t","expected_outputs":[],"stdout":"o","stderr":"e"})";
  EXPECT_EQ(stream_result<Stage>(stage), "OK");
  // A skipped value must still be valid JSON. Here the bracket at column 13 follows a comma, and
  // the message is "expected value" rather than the "trailing comma" that a typed array gives.
  EXPECT_EQ(stream_result<Stage>(R"({"extra":[1,]})"), "expected value at line 1 column 13");
  // The number is one above the largest i32, 2147483647.
  EXPECT_EQ(stream_result<Stage>(R"({"return_code":2147483648})"),
            "invalid value: integer `2147483648`, expected i32 at line 1 column 26");
}

TEST(JsonRules, NumbersOutOfRangeOrOfTheWrongKind) {
  // Varies size_bytes alone. Its value starts at column 39, so "1.0" fills 39 to 41 and the stream
  // reader reports 42, the comma after it. The quoted "7" ends with its own quote, so it is
  // reported at 41.
  auto vf = [](const std::string& size) {
    return R"({"path":"p","sha256":"s","size_bytes":)" + size + R"(,"records":1,"bases":1})";
  };
  EXPECT_EQ(stream_result<ValidatedFile>(vf("1.0")),
            "invalid type: floating point `1.0`, expected u64 at line 1 column 42");
  EXPECT_EQ(stream_result<ValidatedFile>(vf("-1")), "invalid value: integer `-1`, expected u64 at line 1 column 41");
  // This is the largest u64. One more no longer fits an integer, is read as floating point, and
  // therefore fails as a wrong type instead of an out-of-range value.
  EXPECT_EQ(stream_result<ValidatedFile>(vf("18446744073709551615")), "OK");
  EXPECT_EQ(stream_result<ValidatedFile>(vf("18446744073709551616")),
            "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 59");
  // Notation decides the kind: 1e3 is a whole number, but its exponent makes it floating point,
  // and the message prints it as 1000.0.
  EXPECT_EQ(stream_result<ValidatedFile>(vf("1e3")),
            "invalid type: floating point `1000.0`, expected u64 at line 1 column 42");
  EXPECT_EQ(stream_result<ValidatedFile>(vf("\"7\"")),
            "invalid type: string \"7\", expected u64 at line 1 column 41");
}

TEST(JsonRules, RecursionLimit) {
  // 127 nested arrays are the deepest accepted. The 128th opening bracket is refused at its own
  // column, before any closing bracket is read.
  EXPECT_NO_THROW(json::parse_json_text(std::string(127, '[') + std::string(127, ']')));
  try {
    json::parse_json_text(std::string(128, '[') + std::string(128, ']'));
    // Without this line, a parse that wrongly succeeded would leave the test green.
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_STREQ(e.what(), "recursion limit exceeded at line 1 column 128");
  }
}

TEST(JsonRules, TreeFormFaultsHaveNoPosition) {
  // Too few elements and too many get different texts here. The readers that work on text stop at
  // the first surplus element with "trailing characters" instead, as the four-element Tool array
  // shows.
  EXPECT_EQ(tree_result<Tools>("[null,null,null,null]"), "invalid length 4, expected struct Tools with 5 elements");
  EXPECT_EQ(tree_result<Tools>("[null,null,null,null,null,null]"),
            "invalid length 6, expected fewer elements in array");
  EXPECT_EQ(tree_result<Tools>("[null,null,null,null,null]"), "OK");
  // A configuration may be given by position too: tools, marker database, ready pipeline.
  EXPECT_EQ(tree_result<Configuration>("[[null,null,null,null,null],null,null]"), "OK");
  // By position, all three slots must be present, even though null is allowed for the last two.
  EXPECT_EQ(tree_result<Configuration>("[[null,null,null,null,null],null]"),
            "invalid length 2, expected struct Configuration with 3 elements");
  EXPECT_EQ(tree_result<Configuration>("[[null,null,null,null,null],null,null,null]"),
            "invalid length 4, expected fewer elements in array");
  // Configuration ignores keys it doesn't know, whatever they hold, because a bundle document
  // keeps its assets list beside these keys. An empty tools object is enough, since each tool may
  // be absent.
  EXPECT_EQ(tree_result<Configuration>(R"({"tools":{},"assets":[1]})"), "OK");
  EXPECT_EQ(tree_result<Configuration>(R"({"assets":[]})"), "missing field `tools`");
  // tools may be empty but not null.
  EXPECT_EQ(tree_result<Configuration>(R"({"tools":null})"), "invalid type: null, expected struct Tools");
  // Unlike Configuration, Tools refuses unknown keys, so a misspelt tool name can't pass as an
  // absent tool.
  EXPECT_EQ(tree_result<Tools>(R"({"readlens":null})"),
            "unknown field `readlens`, expected one of `readscrub`, `graphasm`, `graphasm_bin`, `markerhunt`, "
            "`lsearch_directory`");
  EXPECT_EQ(tree_result<ReadyPipeline>(R"({"tools":{},"databases":{},"mlst_lsearchdb":null})"),
            "invalid type: null, expected path string");
}

// The plain notation from 1e-5 up to below 1e16 (1e15 and 2^53 plain, 9e-6 in exponent form).
TEST(JsonRules, DoublesPrintShortest) {
  // 9007199254740993 is 2^53 + 1, which a double can't hold; it rounds to 2^53 and prints as
  // ...992.0. Plain notation always shows a fraction, so 1.0 stays recognisable as floating point,
  // while the exponent form of 1e16 has none.
  const std::pair<double, const char*> cases[] = {
      {1.0, "1.0"},   {0.25, "0.25"}, {12.5, "12.5"}, {0.00001, "0.00001"}, {1e16, "1e16"},
      {1.5e-7, "1.5e-7"}, {-2.0, "-2.0"}, {0.0, "0.0"}, {123456789012345.0, "123456789012345.0"},
      {1.8446744073709552e19, "1.8446744073709552e19"}, {0.1, "0.1"}, {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"}, {9e-6, "9e-6"}, {-0.000012, "-0.000012"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(json::format_double(v), text);
}

TEST(JsonRules, TreePrintingLayouts) {
  // The raw string passes the escapes to the JSON parser, so the last text holds a quote, a
  // backslash, a newline, U+0001, a slash and é. The slash and é must come out unescaped. Keys are
  // given as b, a, c to show that the tree sorts them.
  auto tree = nlohmann::json::parse(R"({"b":[],"a":{},"c":[1,-2,0.5,"x\"\\\n\u0001/é",true,null]})");
  EXPECT_EQ(json::print_json(tree, Layout::pretty),
            "{\n  \"a\": {},\n  \"b\": [],\n  \"c\": [\n    1,\n    -2,\n    0.5,\n"
            "    \"x\\\"\\\\\\n\\u0001/é\",\n    true,\n    null\n  ]\n}");
  EXPECT_EQ(json::print_json(tree, Layout::compact), R"({"a":{},"b":[],"c":[1,-2,0.5,"x\"\\\n\u0001/é",true,null]})");
  // JSON has no notation for NaN, so null is written.
  EXPECT_EQ(json::print_json(nlohmann::json(std::nan("")), Layout::compact), "null");
}

TEST(JsonRules, ToolWritersKeepTheirOrders) {
  Tool t{"/opt/tool", "1.2", "ab"};
  // The two writers differ on purpose in order: the tree sorts keys, which puts sha256 before
  // version, whereas to_json follows the declared field order.
  EXPECT_EQ(json::print_json(t.to_value(), Layout::compact), R"({"path":"/opt/tool","sha256":"ab","version":"1.2"})");
  EXPECT_EQ(t.to_json(Layout::compact), R"({"path":"/opt/tool","version":"1.2","sha256":"ab"})");
  Database d{"db", "v", {}};
  EXPECT_EQ(d.to_json(Layout::pretty), "{\n  \"directory\": \"db\",\n  \"version\": \"v\",\n  \"files\": []\n}");
  d.files.push_back({"a/b", "00"});
  EXPECT_EQ(d.to_json(Layout::pretty),
            "{\n  \"directory\": \"db\",\n  \"version\": \"v\",\n  \"files\": [\n    {\n"
            "      \"relative_path\": \"a/b\",\n      \"sha256\": \"00\"\n    }\n  ]\n}");
}

TEST(JsonRules, InvalidPathFailsTheWholeWrite) {
  // The byte 0xFF can't occur in valid UTF-8, so this path has no JSON string form.
  Tool t{std::string("bad\xff"), "1", "x"};
  try {
    (void)t.to_json(Layout::pretty);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_STREQ(e.what(), "path contains invalid UTF-8 characters");
  }
  EXPECT_THROW((void)t.to_value(), base::Error);
  // The caller's string must be left untouched on failure, so half a record can't end up in it.
  std::string out = "kept";
  EXPECT_THROW(t.to_json(out, Layout::compact), base::Error);
  EXPECT_EQ(out, "kept");
}

TEST(JsonRules, MissingFileGivesTheSystemText) {
  EXPECT_EQ(stream_result<Tool>("x").empty(), false);
  try {
    json::read_json_file<Tool>("/nonexistent/orvan/doc.json");
    FAIL();
  } catch (const base::Error& e) {
    // The message doesn't contain the path, so a caller who wants the file named has to add it.
    EXPECT_STREQ(e.what(), "No such file or directory (os error 2)");
  }
}

TEST(JsonRules, ParseTextKeepsLastOfRepeatedKeys) {
  // The untyped parser accepts repeated keys and keeps the last value, whereas a typed record such
  // as Tool refuses them. Blanks around the document are allowed.
  auto v = json::parse_json_text(R"( {"a":1,"a":2} )");
  EXPECT_EQ(v["a"], 2);
  try {
    json::parse_json_text("{} x");
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_STREQ(e.what(), "trailing characters at line 1 column 4");
  }
}

}  // namespace
}  // namespace orvan::engine
