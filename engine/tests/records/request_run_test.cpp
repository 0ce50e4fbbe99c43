// Request, Sample, Run and native bundle documents (text form positions): strict keys, defaults, array forms,
// layouts and round trips.
#include <gtest/gtest.h>

#include <orvan/base/json.hpp>
#include <string>
#include <vector>

#include "../support/test_support.hpp"
#include "orvan/base/error.hpp"
#include "records/bundle_manifest.hpp"
#include "records/json.hpp"
#include "records/request.hpp"
#include "records/run.hpp"

namespace orvan::engine {
namespace {

using json::Layout;
using testing::ScratchDir;

// Holds the required fields and nothing optional. Other tests search it for exact pieces such as
// "threads":2 and cut its last character, so its spelling, its spacing and the closing brace at
// the end all matter.
const std::string kMinimal =
    R"({"request_version":"1.0.0","batch_name":"lot","profile":"arg_detection","context":"isolate",)"
    R"("threads":2,"memory_gib":4,"output_parent":"/tmp/out",)"
    R"("samples":[{"sample_id":"S1","input_kind":"fastq_paired","files":["r1.fq","r2.fq"]}],"tools":{}})";

template <class T>
std::string read_result(const std::string& text) {
  try {
    json::read_json_text<T>(text);
    return "OK";
  } catch (const base::Error& e) {
    return e.what();
  }
}

// Drops the closing brace, then appends the extra field and a new brace. If the extra names a
// field already in kMinimal, the result is a duplicate, which some cases want.
std::string with(const std::string& extra) {
  return kMinimal.substr(0, kMinimal.size() - 1) + "," + extra + "}";
}

TEST(RequestRecord, MinimalRequestReadsWithDefaultsAndRoundTrips) {
  ScratchDir dir;
  auto path = dir.write("request.json", kMinimal + "\n");
  Request r = json::read_json_file<Request>(path);
  EXPECT_FALSE(r.expected_species);
  EXPECT_FALSE(r.readscrub_min_length);
  EXPECT_FALSE(r.amr_database);
  EXPECT_FALSE(r.ready_pipeline);
  EXPECT_FALSE(r.allow_taxsorter_skip);
  EXPECT_FALSE(r.allow_mixed_sample);
  ASSERT_EQ(r.samples.size(), 1u);
  EXPECT_EQ(r.samples[0].files[1], "r2.fq");

  // to_json writes fields in declaration order: request_version opens the document and
  // ready_pipeline closes it. Unset optional fields are written as null, and reading the text back
  // must give an equal request.
  std::string pretty = r.to_json(Layout::pretty);
  EXPECT_EQ(pretty.rfind("{\n  \"request_version\": \"1.0.0\",\n  \"batch_name\": \"lot\",", 0), 0u);
  EXPECT_NE(pretty.find("\"expected_species\": null"), std::string::npos);
  EXPECT_NE(pretty.find("\"ready_pipeline\": null\n}"), std::string::npos);
  EXPECT_EQ(json::read_json_text<Request>(pretty), r);

  std::string compact = r.to_json(Layout::compact);
  // This works because no value in kMinimal contains a blank; any blank found would come from the
  // layout.
  EXPECT_EQ(compact.find_first_of(" \n"), std::string::npos);
  EXPECT_EQ(json::read_json_text<Request>(compact), r);

  // The tree sorts its keys instead, so the first and last differ from the text form. All 15
  // fields are there, including the unset ones.
  auto tree = r.to_value();
  EXPECT_EQ(tree.begin().key(), "allow_mixed_sample");
  EXPECT_EQ((--tree.end()).key(), "tools");
  EXPECT_EQ(tree.size(), 15u);
}

TEST(RequestRecord, RefusalsNameTheFirstFault) {
  // Null is accepted for expected_species but not for allow_mixed_sample: having a default lets a
  // key be left out, not set to null. In the negative threads case, the 12 characters of
  // "threads":2, are removed first; otherwise the duplicate would be reported instead of the
  // range.
  const std::pair<std::string, std::string> cases[] = {
      {with(R"("expected_species":null)"), "OK"},
      {with(R"("allow_mixed_sample":null)"), "invalid type: null, expected a boolean"},
      {with(R"("Profile":"x")"), "unknown field `Profile`, expected one of `request_version`, `batch_name`, "
                                 "`profile`, `context`, `expected_species`, `threads`, `memory_gib`, "
                                 "`allow_taxsorter_skip`, `readscrub_min_length`, `allow_mixed_sample`, "
                                 "`output_parent`, `samples`, `tools`, `amr_database`, `ready_pipeline`"},
      {with(R"("profile":"x")"), "duplicate field `profile`"},
      {with(R"("readscrub_min_length":4294967295)"), "OK"},
      {with(R"("readscrub_min_length":4294967296)"), "invalid value: integer `4294967296`, expected u32"},
      {with(R"("readscrub_min_length":0)"), "OK"},
      {R"({"request_version":"1.0.0","batch_name":"b","profile":"p","context":"c","samples":[],"tools":{}})",
       "missing field `threads`"},
      {with(R"("threads":-1)").replace(kMinimal.find("\"threads\":2,"), 12, ""),
       "invalid value: integer `-1`, expected usize"},
      {R"({"sample_id":"S"})", "unknown field `sample_id`, expected one of `request_version`, `batch_name`, "
                               "`profile`, `context`, `expected_species`, `threads`, `memory_gib`, "
                               "`allow_taxsorter_skip`, `readscrub_min_length`, `allow_mixed_sample`, "
                               "`output_parent`, `samples`, `tools`, `amr_database`, `ready_pipeline`"},
  };
  for (const auto& [doc, expected] : cases) {
    std::string got = read_result<Request>(doc);
    // Drops the position. When the result is "OK", find returns npos and the text stays whole.
    EXPECT_EQ(got.substr(0, got.find(" at line")), expected) << doc;
  }
  // The first value is null, yet the key must still be remembered as seen. The second key fills
  // columns 26 to 43, and the message points at its closing quote.
  EXPECT_EQ(read_result<Request>(R"({"expected_species":null,"expected_species":null})"),
            "duplicate field `expected_species` at line 1 column 43");
}

// The request is written by a person: a value of the wrong kind or out of range is named by its
// field (a list's position included), with the value and what the field allows; the reader's own
// text follows between parentheses. Other faults, and the other readers, keep the reader's text.
TEST(RequestRecord, WrongKindNamesTheFieldForAPerson) {
  // Works on its own copy, so kMinimal is unchanged. The piece must be present: with no match,
  // replace gets npos as its position and throws.
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const std::string kAnyCount = "un nombre entier positif ou nul, sans guillemets";
  struct Case {
    std::string document;
    // Compared as a prefix only, so a case can stop before the position.
    std::string named;  // before " at line L column C)"
  };
  // Field paths count list items from 0, so the second file of the first sample is
  // samples[0].files[1]. Array elements get the name of the field they fill: the first item of a
  // tools array is tools.readscrub. A whole object is shortened to {…} in the message.
  const std::vector<Case> cases = {
      {replaced(kMinimal, R"("threads":2)", R"("threads":"4")"),
       R"(threads = "4" : valeurs permises : )" + kAnyCount + R"( (invalid type: string "4", expected usize)"},
      {replaced(kMinimal, R"("memory_gib":4)", R"("memory_gib":-1)"),
       "memory_gib = -1 : valeurs permises : " + kAnyCount + " (invalid value: integer `-1`, expected usize"},
      {with(R"("readscrub_min_length":1.5)"),
       "readscrub_min_length = 1.5 : valeurs permises : un nombre entier de 0 à 4294967295, sans guillemets "
       "(invalid type: floating point `1.5`, expected u32"},
      {with(R"("allow_mixed_sample":"true")"),
       R"(allow_mixed_sample = "true" : valeurs permises : true ou false, sans guillemets (invalid type: )"
       R"(string "true", expected a boolean)"},
      {replaced(kMinimal, R"("files":["r1.fq","r2.fq"])", R"("files":"r1.fq")"),
       R"(samples[0].files = "r1.fq" : valeurs permises : une liste entre crochets [ ] (invalid type: string )"
       R"("r1.fq", expected a sequence)"},
      {replaced(kMinimal, R"("r2.fq")", "3"),
       "samples[0].files[1] = 3 : valeurs permises : un chemin entre guillemets (invalid type: integer `3`, "
       "expected path string"},
      {replaced(kMinimal, R"("tools":{})", R"("tools":["x"])"),
       R"(tools.readscrub = "x" : valeurs permises : un objet entre accolades { } (invalid type: string "x", expected )"
       R"(struct Tool)"},
      {replaced(kMinimal, R"("tools":{})", R"("tools":{"readscrub":{"path":"/p","version":"1","sha256":{}}})"),
       "tools.readscrub.sha256 = {…} : valeurs permises : un texte entre guillemets (invalid type: map, expected a "
       "string"},
      {replaced(kMinimal, R"("output_parent":"/tmp/out")", R"("output_parent":null)"),
       "output_parent = null : valeurs permises : un chemin entre guillemets (invalid type: null, expected path "
       "string"},
      {with(R"("Profile":"x")"), "unknown field `Profile`, expected one of `request_version`"},
      {with(R"("profile":"x")"), "duplicate field `profile`"},
      // Every missing field at once for the person; the record's own reader names the first.
      {R"({"request_version":"1.0.0","batch_name":"b","profile":"p","context":"c","samples":[],"tools":{}})",
       "missing fields `threads`, `memory_gib`, `output_parent` at line 1 column 96"},
      {R"({"request_version":"1.0.0","batch_name":"b","profile":"p","context":"c","threads":1,"samples":[],)"
       R"("tools":{"readscrub":{"sha256":"x"}}})",
       "missing fields `path`, `version` at line 1 column 132"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const auto path = dir.write("request.json", c.document);
    // Both start empty and are filled by the catch blocks, so a reader that wrongly accepts the
    // document leaves an empty text and the checks below fail.
    std::string named, exact;
    try {
      json::read_json_file_naming_fields<Request>(path);
    } catch (const base::Error& e) {
      named = e.what();
    }
    try {
      json::read_json_file<Request>(path);
    } catch (const base::Error& e) {
      exact = e.what();
    }
    EXPECT_EQ(named.substr(0, c.named.size()), c.named) << c.document;
    // Among the expected texts, " = " appears just in those that name a field with its value, so
    // it tells the rewritten messages from the others.
    const bool typed = c.named.find(" = ") != std::string::npos;
    if (c.named.starts_with("missing fields ")) {
      // "missing fields " is 15 characters long, so the first backtick is at 15 and the search for
      // the closing one starts at 16. For `threads` the closing backtick is at 23, and 23 - 14 = 9
      // characters keep the name with both backticks. The plain reader must name that same field
      // at the same position.
      const std::string first = c.named.substr(15, c.named.find('`', 16) - 14);
      EXPECT_EQ(exact, "missing field " + first + c.named.substr(c.named.find(" at line")));
    } else if (typed) {
      // The reader's text, its position included, stands whole between the parentheses.
      EXPECT_EQ(named.substr(named.find(" (") + 2), exact + ")") << named;
      // Only a wrong type or a value out of range is rewritten, and both of those texts start with
      // "invalid ".
      EXPECT_EQ(exact.rfind("invalid ", 0), 0u) << exact;
    } else {
      // Unknown and duplicate fields must read the same from both readers.
      EXPECT_EQ(named, exact);
    }
  }
}

TEST(RequestRecord, ArrayFormCountsFirstFieldWithoutDefault) {
  // Seven elements are given, but the message says 10: fields 8 to 10 have defaults, so the first
  // that can't be filled is output_parent, after ten others. Column 30 is the closing bracket.
  std::string seven = R"(["1.0.0","b","p","c",null,1,1])";
  EXPECT_EQ(read_result<Request>(seven),
            "invalid length 10, expected struct Request with 15 elements at line 1 column 30");
  // Here the count stops at expected_species. An object may leave it out, but an array has to hold
  // its place, if only with null.
  EXPECT_EQ(read_result<Request>(R"(["1.0.0","b","p","c"])"),
            "invalid length 4, expected struct Request with 15 elements at line 1 column 21");
  // Only ready_pipeline, the last field, is absent, and its default fills it.
  std::string fourteen = R"(["1.0.0","b","p","c",null,1,1,false,null,false,"/o",[],{},null])";
  EXPECT_EQ(read_result<Request>(fourteen), "OK");
  EXPECT_EQ(read_result<Sample>(R"(["S","fasta"])"),
            "invalid length 2, expected struct Sample with 3 elements at line 1 column 13");
}

TEST(RunRecord, ReadsOldManifestsAndSkipsUnknownKeys) {
  // Leaves out planned_stages, finished_at and error, and adds unknown keys both at the top level
  // and inside an input file. The negative return code shows that the field is signed.
  const std::string run =
      R"({"id":"run-1","batch_name":"b","directory":"/r","status":"running","engine_pid":42,)"
      R"("created_at":"2026-01-01T00:00:00+00:00","snapshot":1,"inputs":[[{"path":"/a","sha256":"00",)"
      R"("size_bytes":3,"records":1,"bases":2,"comment":"x"}]],"stages":[{"sample_id":"S","name":"readscrub",)"
      R"("status":"failed","command":["a","b"],"return_code":-1,"started_at":"t","expected_outputs":["/x"],)"
      R"("stdout":"/o","stderr":"/e"}],"later_field":{"k":[1,2]}})";
  // The qualified name is needed: inside a test body, plain Run would find the member function of
  // the googletest base class.
  engine::Run r = json::read_json_text<engine::Run>(run);
  EXPECT_TRUE(r.planned_stages.empty());
  EXPECT_FALSE(r.finished_at);
  EXPECT_FALSE(r.error);
  ASSERT_EQ(r.stages.size(), 1u);
  EXPECT_EQ(r.stages[0].return_code, -1);
  EXPECT_EQ(r.inputs[0][0].bases, 2u);

  std::string pretty = r.to_json(Layout::pretty);
  EXPECT_EQ(pretty.rfind("{\n  \"id\": \"run-1\",", 0), 0u);
  // Unknown keys are skipped on reading and not carried along, so rewriting a manifest drops them.
  EXPECT_EQ(pretty.find("later_field"), std::string::npos);
  EXPECT_EQ(json::read_json_text<engine::Run>(pretty), r);
  // The sorted tree starts with batch_name, while the text form starts with id.
  EXPECT_EQ(r.to_value().begin().key(), "batch_name");
  EXPECT_EQ(r.stages[0].to_value().begin().key(), "command");

  EXPECT_EQ(read_result<engine::Run>(R"({"id":"x","id":"y"})"), "duplicate field `id` at line 1 column 14");
  EXPECT_EQ(read_result<ValidatedFile>(R"(["/a","00",1,1])"),
            "invalid length 4, expected struct ValidatedFile with 5 elements at line 1 column 15");
  EXPECT_EQ(ValidatedFile{}.to_value().begin().key(), "bases");
}

std::string manifest_result(const std::string& text) {
  try {
    read_native_bundle_text(text);
    return "OK";
  } catch (const base::Error& e) {
    return e.what();
  }
}

TEST(NativeBundleManifest, FlattenedConfigurationFaultsAtClosingBrace) {
  // assets is read on the spot, while the configuration keys are checked once the whole object has
  // been read. A second "assets" is therefore reported at its key, column 21, but a second "tools"
  // at the closing brace, column 23. Likewise a null assets points at the null itself and a null
  // tools at the brace after it. assets may be left out; tools may not.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"tools":{}})", "OK"},
      {R"({"assets":[]})", "missing field `tools` at line 1 column 13"},
      {R"({})", "missing field `tools` at line 1 column 2"},
      {R"([])", "invalid type: sequence, expected struct Manifest at line 1 column 0"},
      {R"({"comment":{"any":[1,2]},"tools":{}})", "OK"},
      {R"({"assets":null,"tools":{}})", "invalid type: null, expected a sequence at line 1 column 14"},
      {R"({"assets":[],"assets":[]})", "duplicate field `assets` at line 1 column 21"},
      {R"({"tools":{},"tools":{}} )", "duplicate field `tools` at line 1 column 23"},
      {R"({"tools":null})", "invalid type: null, expected struct Tools at line 1 column 14"},
      {R"({"ready_pipeline":null,"amr_database":null,"tools":{}})", "OK"},
      {R"({"assets":[{"relative_path":"a","sha256":"b","size":1}],"tools":{}})",
       "unknown field `size`, expected `relative_path` or `sha256` at line 1 column 51"},
      {R"({"tools":{}} x)", "trailing characters at line 1 column 14"},
      {R"({"tools":[null,null,null,null,null,null]})",
       "invalid length 6, expected 5 elements in sequence at line 1 column 41"},
      {R"({"tools":[null,null,null,null]})",
       "invalid length 4, expected struct Tools with 5 elements at line 1 column 31"},
  };
  for (const auto& [doc, expected] : cases) EXPECT_EQ(manifest_result(doc), expected) << doc;

  std::string ten_lines = "{\n\"ready_pipeline\": {\"tools\": 5},\n\"tools\": {}\n\n\n\n\n\n\n}";
  EXPECT_EQ(manifest_result(ten_lines), "invalid type: integer `5`, expected a map at line 10 column 1");
  std::string in_assets = "{\n\"tools\": {},\n\"assets\": [{\"relative_path\": 5}]\n\n\n\n\n\n\n}";
  EXPECT_EQ(manifest_result(in_assets), "invalid type: integer `5`, expected path string at line 3 column 30");
}

TEST(NativeBundleManifest, ReadsFromFile) {
  ScratchDir dir;
  auto path = dir.write("native-bundle.json",
                        R"({"assets":[{"relative_path":"bin/a","sha256":"00"}],"ready_pipeline":{"tools":{},)"
                        R"("databases":{},"mlst_lsearchdb":"m"},"tools":{"lsearch_directory":"bin"}})");
  Manifest m = read_native_bundle(path);
  ASSERT_EQ(m.assets.size(), 1u);
  // Relative paths come back as written, not joined to the folder that holds the file.
  EXPECT_EQ(m.assets[0].relative_path, "bin/a");
  ASSERT_TRUE(m.configuration.ready_pipeline);
  EXPECT_EQ(m.configuration.ready_pipeline->mlst_lsearchdb, "m");
  EXPECT_EQ(m.configuration.tools.lsearch_directory, std::filesystem::path("bin"));
}

}  // namespace
}  // namespace orvan::engine
