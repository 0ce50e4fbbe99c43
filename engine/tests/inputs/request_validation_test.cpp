// Request validation: each refusal in its order, with the machine's figures given.
#include "inputs/request_validation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../support/test_support.hpp"
#include "inputs/sample_inspection.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "runner/stage_processes.hpp"

namespace orvan::engine {
namespace {

using testing::ScratchDir;

// Sizes in `Resources` are given in bytes, while `memory_gib` in a request counts whole GiB, so
// the machine's figures are scaled by this.
constexpr std::uint64_t kGiB = 1ULL << 30;

// Pairs a scratch folder with a fixed description of a machine, so that limits and messages do not
// depend on the host running the tests.
struct Fixture {
  ScratchDir dir;
  // These figures resurface in the expected texts: 16 GiB in total, 8 GiB available, at most 4
  // threads and an advised budget of 6 GiB. The budget is advice and not a ceiling, since a
  // request for 8 GiB is accepted below. Change a figure here and the expected texts must follow.
  Resources machine{16 * kGiB, 8 * kGiB, 4, 6, 3};
  // Builds a request that validates as it stands, so that a refusal can be put down to the change
  // a case makes. Each call writes a.fq again, with one read of four bases.
  Request base() {
    Request r;
    r.request_version = "1.0.0";
    r.batch_name = "lot";
    r.profile = "arg_detection";
    r.context = "isolate";
    r.threads = 2;
    r.memory_gib = 4;
    r.output_parent = dir.path();
    r.samples.push_back({"S1", "fastq_single", {dir.write("a.fq", "@r\nACGT\n+\nIIII\n")}});
    return r;
  }
  // Applies `change` to a new base request and turns the outcome into text: "OK" when validation
  // returns, the error's message when it throws. The change runs after a.fq is written, so a case
  // may link to it or copy it. Any exception that is not a `base::Error` goes through and fails
  // the test.
  std::string check(const std::function<void(Request&)>& change) {
    Request r = base();
    change(r);
    try {
      validate_request(r, machine);
      return "OK";
    } catch (const base::Error& e) {
      return e.what();
    }
  }
};

// Each refusal names the field, its value and what is allowed.
TEST(RequestValidation, EachRefusalNamesFieldValueAndRule) {
  // One folder serves the whole table, so files made by one case are still there for the later
  // ones. Each link or copy therefore needs a name of its own: `create_symlink`,
  // `create_hard_link` and `copy_file` throw if the target exists.
  Fixture f;
  // The é takes two bytes, so the requested amount, "0", stands at byte 16. The case for the
  // largest value relies on this: it keeps bytes 0 to 15, puts its own number in and resumes at
  // byte 17. Rewording the start of the text means moving both offsets.
  const std::string ram_zero =
      "RAM demandée : 0 Gio ; RAM disponible maintenant : 8.00 Gio sur 16.00 Gio. Budget automatique "
      "conseillé : 6 Gio. Activez le réglage automatique ou réduisez la valeur ; si le budget conseillé est "
      "nul, libérez de la mémoire avant de réessayer.";
  // No case creates none.fa, which must stay absent; ws.fa appears only when its own case runs.
  const std::string none = (f.dir.path() / "none.fa").string();
  const std::string ws = (f.dir.path() / "ws.fa").string();
  const std::string threads = std::string(kBadThreads) + " (permis : 1 à 4)";
  // The expected texts are built here, before any change has run and before a.fq exists. That is
  // why they take the canonical path of the folder and append the file name: `canonical` on a file
  // not yet written would throw. Most changes capture nothing and reach the folder through
  // `output_parent`; those that write new files capture the fixture.
  const std::pair<std::function<void(Request&)>, std::string> cases[] = {
      {[](Request&) {}, "OK"},
      {[](Request& r) { r.readscrub_min_length = 0; }, problem("readscrub_min_length", "0", kBadMinLength)},
      {[](Request& r) { r.readscrub_min_length = 1000001; }, problem("readscrub_min_length", "1000001", kBadMinLength)},
      {[](Request& r) { r.readscrub_min_length = 1000000; }, "OK"},
      {[](Request& r) { r.request_version = "1.0"; },
       problem("request_version", "\"1.0\"", "valeur attendue : \"1.0.0\"")},
      {[](Request& r) { r.batch_name = " \t\xe3\x80\x80"; },
       problem("batch_name", "\" \\u0009\xe3\x80\x80\"", "un nom visible est requis")},
      {[](Request& r) { r.profile = "full"; },
       problem("profile", "\"full\"", "valeurs permises : \"quality_control\", \"orvan_ready\", \"arg_detection\"")},
      {[](Request& r) { r.context = "Isolate"; },
       problem("context", "\"Isolate\"", "valeurs permises : \"isolate\", \"mixed\"")},
      {[](Request& r) { r.samples.clear(); }, problem("samples", "[]", "au moins un échantillon est requis")},
      {[](Request& r) { r.batch_name = std::string(kMaxRequestTextBytes, 'n'); }, "OK"},
      {[](Request& r) { r.batch_name = std::string(50 << 20, 'n'); },
       problem("batch_name", "52428800 octets", kLongRequestText)},
      {[](Request& r) { r.expected_species = std::string(kMaxRequestTextBytes, 's'); }, "OK"},
      {[](Request& r) { r.expected_species = std::string(kMaxRequestTextBytes + 1, 's'); },
       problem("expected_species", "1025 octets", kLongRequestText)},
      {[](Request& r) { r.threads = 0; }, problem("threads", "0", threads)},
      {[](Request& r) { r.threads = 4; }, "OK"},
      {[](Request& r) { r.threads = 5; }, problem("threads", "5", threads)},
      {[](Request& r) { r.memory_gib = 0; }, problem("memory_gib", "0", ram_zero)},
      {[](Request& r) { r.memory_gib = 8; }, "OK"},
      {[](Request& r) { r.memory_gib = UINT64_MAX; },
       problem("memory_gib", "18446744073709551615",
               ram_zero.substr(0, 16) + "18446744073709551615" + ram_zero.substr(17))},
      {[](Request& r) { r.output_parent /= "missing"; },
       problem("output_parent", "\"" + (f.dir.path() / "missing").string() + "\"", kMissingOutputFolder)},
      {[](Request& r) { r.samples[0].sample_id = std::string(120, 'a'); }, "OK"},
      {[](Request& r) { r.samples[0].sample_id = std::string(121, 'a'); },
       problem("samples[0].sample_id", "\"" + std::string(80, 'a') + "…\"", kBadSampleId)},
      {[](Request& r) { r.samples[0].sample_id = "S-1_a"; }, "OK"},
      {[](Request& r) { r.samples[0].sample_id = "S 1"; }, problem("samples[0].sample_id", "\"S 1\"", kBadSampleId)},
      {[](Request& r) { r.samples[0].sample_id = "S.1"; }, problem("samples[0].sample_id", "\"S.1\"", kBadSampleId)},
      {[](Request& r) { r.samples[0].sample_id = "\xc3\xa9t\xc3\xa9"; },
       problem("samples[0].sample_id", "\"\xc3\xa9t\xc3\xa9\"", kBadSampleId)},
      {[](Request& r) { r.samples[0].sample_id = ""; }, problem("samples[0].sample_id", "\"\"", kBadSampleId)},
      // The names the engine gives entries of the run folder, in any case.
      {[](Request& r) { r.samples[0].sample_id = "CANCEL"; },
       problem("samples[0].sample_id", "\"CANCEL\"", kReservedSampleId)},
      {[](Request& r) { r.samples[0].sample_id = "cancel"; },
       problem("samples[0].sample_id", "\"cancel\"", kReservedSampleId)},
      {[](Request& r) { r.samples[0].sample_id = "process-groups"; },
       problem("samples[0].sample_id", "\"process-groups\"", kReservedSampleId)},
      {[](Request& r) { r.samples[0].sample_id = "CANCEL2"; }, "OK"},
      {[](Request& r) { r.samples[0].sample_id = "process-group"; }, "OK"},
      {[](Request& r) { r.samples.push_back(r.samples[0]); },
       problem("samples[1].sample_id", "\"S1\"", kBadSampleId) + "\n" +
           problem("samples[1].files", "\"" + (std::filesystem::canonical(f.dir.path()) / "a.fq").string() + "\"",
                   kFileReused)},
      {[](Request& r) {
         // "s1" differs from "S1" by case alone and is not refused as a duplicate: the missing
         // file is the one problem expected.
         r.samples.push_back({"s1", "fasta", {r.output_parent / "none.fa"}});
       },
       problem("samples[1].files", "[\"" + none + "\"]", "Entrée absente ou fichier non régulier")},
      // A blank inside line 101 of a genome: the sample's field, then where in the file and what.
      {[&](Request& r) {
         std::string genome = ">c\n";
         for (int line = 0; line < 99; ++line) genome += "ACGTACGTAC\n";
         r.samples.push_back({"S2", "fasta", {f.dir.write("ws.fa", genome + "ACGTA CGTA\nACGT\n")}});
       },
       problem("samples[1].files", "[\"" + ws + "\"]", ws + ", ligne 101 : " + kBadFastaSequence + " (octet 0x20)")},
      {[](Request& r) {
         // The file is missing too, yet only the kind is reported: a kind the profile does not
         // accept is refused without a second message about the file.
         r.profile = "quality_control";
         r.samples[0] = {"S1", "fasta", {r.output_parent / "none.fa"}};
       },
       problem("samples[0].input_kind", "\"fasta\"", kQcNeedsFastq)},
      // An unknown kind is named as such, not taken for a missing file.
      {[](Request& r) {
         r.samples[0] = {"S1", "fastq", {r.output_parent / "none.fa"}};
       },
       problem("samples[0].input_kind", "\"fastq\"",
               std::string(kUnknownInputKind) + " ; valeurs permises : \"fastq_paired\", \"fastq_single\", \"fasta\"")},
      {[](Request& r) {
         // The canonical path follows the symbolic link, so the message quotes a.fq and not
         // link.fq.
         auto link = r.output_parent / "link.fq";
         std::filesystem::create_symlink(r.samples[0].files[0], link);
         r.samples.push_back({"S2", "fastq_single", {link}});
       },
       problem("samples[1].files", "\"" + (std::filesystem::canonical(f.dir.path()) / "a.fq").string() + "\"",
               kFileReused)},
      // A hard link has a canonical path of its own; it is the same file all the same, and a copy
      // of the same bytes is another.
      {[](Request& r) {
         auto hard = r.output_parent / "hard.fq";
         std::filesystem::create_hard_link(r.samples[0].files[0], hard);
         r.samples.push_back({"S2", "fastq_single", {hard}});
       },
       problem("samples[1].files", "\"" + (std::filesystem::canonical(f.dir.path()) / "hard.fq").string() + "\"",
               kFileReused)},
      {[](Request& r) {
         auto copy = r.output_parent / "copy.fq";
         std::filesystem::copy_file(r.samples[0].files[0], copy);
         r.samples.push_back({"S2", "fastq_single", {copy}});
       },
       "OK"},
      {[&](Request& r) {
         // Both mates are one file under two names. This is reported as a fault of the pair, with
         // both paths as they were given, and not as a file reused between samples.
         auto r1 = f.dir.write("p1.fq", "@p\nACGT\n+\nIIII\n");
         auto r2 = r.output_parent / "p2.fq";
         std::filesystem::create_hard_link(r1, r2);
         r.samples.push_back({"S2", "fastq_paired", {r1, r2}});
       },
       problem("samples[1].files",
               "[\"" + (f.dir.path() / "p1.fq").string() + "\", \"" + (f.dir.path() / "p2.fq").string() + "\"]",
               kTwoFilesRequired)},
      // A NUL byte would cut the path short for the system: "a.fq\0x" is not read as "a.fq". Every
      // path of the request is refused so, by its field, and its sample is not inspected.
      {[](Request& r) { r.samples[0].files[0] += std::string(1, '\0') + "x"; },
       problem("samples[0].files[0]", "\"" + (f.dir.path() / "a.fq").string() + "\\u0000x\"", kNulInPath)},
      {[](Request& r) {
         // The explicit length keeps the NUL, at which a plain literal would stop. The first mate
         // is already the file of sample 0, but no reuse is reported, because the sample is not
         // inspected once one of its paths is refused.
         r.samples.push_back({"S2", "fastq_paired", {r.samples[0].files[0], r.output_parent / std::string("b\0", 2)}});
       },
       problem("samples[1].files[1]", "\"" + (f.dir.path() / "b").string() + "\\u0000\"", kNulInPath)},
      {[](Request& r) { r.output_parent += std::string(1, '\0'); },
       problem("output_parent", "\"" + f.dir.path().string() + "\\u0000\"", kNulInPath)},
      {[](Request& r) {
         // Nine characters and the NUL make the length of 10.
         r.tools.readscrub = Tool{std::string("/bin/true\0", 10), "1", ""};
       },
       problem("tools.readscrub.path", "\"/bin/true\\u0000\"", kNulInPath)},
      {[](Request& r) {
         // The optional needs a value before `->` may be used on it. The key "card" then becomes
         // part of the field's name in the message.
         r.ready_pipeline.emplace();
         r.ready_pipeline->databases["card"].files.push_back({std::string("card.json\0", 10), ""});
       },
       problem("ready_pipeline.databases.card.files[0].relative_path", "\"card.json\\u0000\"", kNulInPath)},
  };
  // `EXPECT_EQ` lets the remaining cases run after a mismatch.
  for (const auto& [change, expected] : cases) EXPECT_EQ(f.check(change), expected);
}

// The record of the stages' processes keeps its name among the reserved ones.
// A long value is quoted cut to its first 80 bytes, stepping back to the start of the character
// the cut falls in: values of two-, three- and four-byte characters, the cut falling on each byte
// of one, give a message that is well-formed UTF-8 and ends on a whole character.
TEST(RequestValidation, LongValueIsCutOnAWholeCharacter) {
  Fixture f;
  const std::string rule = "valeur attendue : \"1.0.0\"";
  // Characters of two, three and four bytes, in that order.
  for (const std::string character : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\xa7\xac"}) {
    const std::size_t width = character.size();
    for (std::size_t lead = 0; lead < width; ++lead) {
      // `lead` ASCII bytes first: byte 80 is then byte (80 - lead) % width of a character.
      std::string value(lead, 'v');
      while (value.size() < 120) value += character;
      // Lead bytes plus the whole characters that fit in the remainder. With width 3 and lead 0,
      // 80 / 3 * 3 keeps 78 bytes and drops two of a split character; with width 3 and lead 2, 2 +
      // 78 gives 80 and nothing is dropped. `lead` is at most 3, so the unsigned subtraction
      // cannot wrap.
      const std::size_t whole = lead + (80 - lead) / width * width;
      // This field suits the test because a wrong version is quoted as text, whereas an overlong
      // `batch_name` is reported by its byte count.
      const std::string message = f.check([&](Request& r) { r.request_version = value; });
      SCOPED_TRACE("width " + std::to_string(width) + ", cut on byte " + std::to_string((80 - lead) % width));
      EXPECT_EQ(message, problem("request_version", "\"" + value.substr(0, whole) + "…\"", rule));
      // Checked apart from the equality, which would still hold if the expected text were cut in
      // mid-character as well.
      EXPECT_TRUE(base::utf8::is_valid(message));
    }
  }
}

TEST(RequestValidation, RunFolderEntriesAreReserved) {
  // Taken from the constant, so that renaming the file without reserving the new name fails here.
  EXPECT_TRUE(is_reserved_sample_id(kProcessGroupsFile));
  EXPECT_TRUE(is_reserved_sample_id("CANCEL"));
  EXPECT_TRUE(is_reserved_sample_id("Process-Groups"));
  // A mere prefix of a reserved name stays free.
  EXPECT_FALSE(is_reserved_sample_id("CANCE"));
}

// Every problem at once, one a line, so that a hand-written request is mended in one round.
TEST(RequestValidation, EveryProblemAtOnce) {
  Fixture f;
  // Sample 0 stays valid and adds no line. Sample 1 has no files, but only its identifier and its
  // kind are reported, and its faults do not keep sample 2 from being inspected.
  const std::string got = f.check([](Request& r) {
    r.readscrub_min_length = 0;
    r.profile = "orvan";
    r.threads = 0;
    r.samples.push_back({"S 2", "bam", {}});
    r.samples.push_back({"S3", "fasta", {r.output_parent / "none.fa"}});
  });
  const std::string none = (f.dir.path() / "none.fa").string();
  // The order is fixed: the request's own fields, then the samples by index, the identifier before
  // the kind. Lines are joined by a newline, with none at the end.
  EXPECT_EQ(got, problem("readscrub_min_length", "0", kBadMinLength) + "\n" +
                     problem("profile", "\"orvan\"",
                             "valeurs permises : \"quality_control\", \"orvan_ready\", \"arg_detection\"") +
                     "\n" + problem("threads", "0", std::string(kBadThreads) + " (permis : 1 à 4)") + "\n" +
                     problem("samples[1].sample_id", "\"S 2\"", kBadSampleId) + "\n" +
                     problem("samples[1].input_kind", "\"bam\"",
                             std::string(kUnknownInputKind) +
                                 " ; valeurs permises : \"fastq_paired\", \"fastq_single\", \"fasta\"") +
                     "\n" +
                     problem("samples[2].files", "[\"" + none + "\"]", "Entrée absente ou fichier non régulier"));
}

TEST(RequestValidation, ResultPerSampleInOrder) {
  Fixture f;
  // Calls `validate_request` directly, since `check` discards the result.
  Request r = f.base();
  auto fa = f.dir.write("c.fa", ">c\nACGTN\n");
  r.samples.push_back({"S2", "fasta", {fa}});
  auto result = validate_request(r, f.machine);
  // An assertion that stops the test, because the lines below index into the result: first by
  // sample, then by file.
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0][0].bases, 4u);
  // The N counts as a base, hence five.
  EXPECT_EQ(result[1][0].bases, 5u);
  EXPECT_EQ(result[1][0].path, std::filesystem::canonical(fa));
}

TEST(RequestValidation, HelpersAndPaths) {
  // An empty string has no invalid character, so this helper alone does not refuse it; validation
  // still rejects an empty identifier.
  EXPECT_FALSE(has_invalid_id_char(""));
  EXPECT_FALSE(has_invalid_id_char("A_b-9"));
  EXPECT_TRUE(has_invalid_id_char("a\xc3\xa9"));
  Sample s{"S1", "fasta", {}};
  // The sample lists no files: the path comes from the folder, the identifier and the extension.
  EXPECT_EQ(output_path_for("F", s, "gff"), std::filesystem::path("F/annotwell/S1.gff"));
  // The two paths come back in the order of the extensions passed.
  auto [gbk, sqn] = paired_output_paths("F", s, "gbk", "sqn");
  EXPECT_EQ(gbk, std::filesystem::path("F/annotwell/S1.gbk"));
  EXPECT_EQ(sqn, std::filesystem::path("F/annotwell/S1.sqn"));
}

}  // namespace
}  // namespace orvan::engine
