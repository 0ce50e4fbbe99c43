// Request validation: each refusal in its order, with the machine's figures given.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "inputs/request_validation.hpp"
#include "orvan/base/error.hpp"
#include "../support/test_support.hpp"

namespace orvan::engine {
namespace {

using testing::ScratchDir;

constexpr std::uint64_t kGiB = 1ULL << 30;

struct Fixture {
  ScratchDir dir;
  Resources machine{16 * kGiB, 8 * kGiB, 4, 6, 3};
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

TEST(RequestValidation, RefusalsInOrder) {
  Fixture f;
  const std::string ram_zero =
      "RAM demandée : 0 Gio ; RAM disponible maintenant : 8.00 Gio sur 16.00 Gio. Budget automatique "
      "conseillé : 6 Gio. Activez le réglage automatique ou réduisez la valeur ; si le budget conseillé est "
      "nul, libérez de la mémoire avant de réessayer.";
  const std::pair<std::function<void(Request&)>, std::string> cases[] = {
      {[](Request&) {}, "OK"},
      {[](Request& r) { r.readscrub_min_length = 0; }, kBadMinLength},
      {[](Request& r) { r.readscrub_min_length = 1000001; }, kBadMinLength},
      {[](Request& r) { r.readscrub_min_length = 1000000; }, "OK"},
      {[](Request& r) { r.readscrub_min_length = 0, r.request_version = "1.0"; }, kBadMinLength},
      {[](Request& r) { r.request_version = "1.0"; }, kBadRequestHead},
      {[](Request& r) { r.batch_name = " \t\xe3\x80\x80"; }, kBadRequestHead},
      {[](Request& r) { r.profile = "full"; }, kBadRequestHead},
      {[](Request& r) { r.context = "Isolate"; }, kBadRequestHead},
      {[](Request& r) { r.samples.clear(); }, kBadRequestHead},
      {[](Request& r) { r.batch_name = std::string(kMaxRequestTextBytes, 'n'); }, "OK"},
      {[](Request& r) { r.batch_name = std::string(50 << 20, 'n'); }, kLongRequestText},
      {[](Request& r) { r.expected_species = std::string(kMaxRequestTextBytes, 's'); }, "OK"},
      {[](Request& r) { r.expected_species = std::string(kMaxRequestTextBytes + 1, 's'); }, kLongRequestText},
      {[](Request& r) { r.threads = 0; }, kBadThreads},
      {[](Request& r) { r.threads = 4; }, "OK"},
      {[](Request& r) { r.threads = 5; }, kBadThreads},
      {[](Request& r) { r.memory_gib = 0; }, ram_zero},
      {[](Request& r) { r.memory_gib = 8; }, "OK"},
      {[](Request& r) { r.memory_gib = UINT64_MAX; }, ram_zero.substr(0, 16) + "18446744073709551615" + ram_zero.substr(17)},
      {[](Request& r) { r.output_parent /= "missing"; }, kMissingOutputFolder},
      {[](Request& r) { r.samples[0].sample_id = std::string(120, 'a'); }, "OK"},
      {[](Request& r) { r.samples[0].sample_id = std::string(121, 'a'); }, kBadSampleId},
      {[](Request& r) { r.samples[0].sample_id = "S-1_a"; }, "OK"},
      {[](Request& r) { r.samples[0].sample_id = "S 1"; }, kBadSampleId},
      {[](Request& r) { r.samples[0].sample_id = "S.1"; }, kBadSampleId},
      {[](Request& r) { r.samples[0].sample_id = "\xc3\xa9t\xc3\xa9"; }, kBadSampleId},
      {[](Request& r) { r.samples[0].sample_id = ""; }, kBadSampleId},
      {[](Request& r) { r.samples.push_back(r.samples[0]); }, kBadSampleId},
      {[](Request& r) { r.samples.push_back({"s1", "fasta", {r.output_parent / "none.fa"}}); },
       "Entrée absente ou fichier non régulier"},
      {[](Request& r) {
         r.profile = "quality_control";
         r.samples[0] = {"S1", "fasta", {r.output_parent / "none.fa"}};
       },
       kQcNeedsFastq},
      {[](Request& r) {
         auto link = r.output_parent / "link.fq";
         std::filesystem::create_symlink(r.samples[0].files[0], link);
         r.samples.push_back({"S2", "fastq_single", {link}});
       },
       kFileReused},
  };
  for (const auto& [change, expected] : cases) EXPECT_EQ(f.check(change), expected);
}

TEST(RequestValidation, ResultPerSampleInOrder) {
  Fixture f;
  Request r = f.base();
  auto fa = f.dir.write("c.fa", ">c\nACGTN\n");
  r.samples.push_back({"S2", "fasta", {fa}});
  auto result = validate_request(r, f.machine);
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0][0].bases, 4u);
  EXPECT_EQ(result[1][0].bases, 5u);
  EXPECT_EQ(result[1][0].path, std::filesystem::canonical(fa));
}

TEST(RequestValidation, HelpersAndPaths) {
  EXPECT_FALSE(has_invalid_id_char(""));
  EXPECT_FALSE(has_invalid_id_char("A_b-9"));
  EXPECT_TRUE(has_invalid_id_char("a\xc3\xa9"));
  Sample s{"S1", "fasta", {}};
  EXPECT_EQ(output_path_for("F", s, "gff"), std::filesystem::path("F/annotwell/S1.gff"));
  auto [gbk, sqn] = paired_output_paths("F", s, "gbk", "sqn");
  EXPECT_EQ(gbk, std::filesystem::path("F/annotwell/S1.gbk"));
  EXPECT_EQ(sqn, std::filesystem::path("F/annotwell/S1.sqn"));
}

}  // namespace
}  // namespace orvan::engine
