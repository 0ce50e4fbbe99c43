// Group I's modules on small files handed over as the file search would.

#include "reportfold/modules/group_i.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

class GroupIRead : public GroupCTest {};

TEST(GroupIRegistry, RegisteredOnceWithTheirIds) {
  const auto ids = registered_modules();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "sortmerna"), 1);
  EXPECT_EQ(SortmernaModule().name(), "sortmerna");
  EXPECT_EQ(SortmernaModule().base.doi, std::vector<std::string>{"10.1093/bioinformatics/bts611"});
}

TEST_F(GroupIRead, SortmernaCountsByTheLineRules) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> total, aligned;
  };
  const Case cases[] = {
      {"Total reads: 1000\nTotal reads aligned: 900\n", 1000, 900},
      {"Total reads:   +42  \nTotal reads aligned: -5", 42, -5},
      {"Total reads: 1,000\nTotal reads aligned: 12.5\nTotal reads: 7\n", 7, std::nullopt},
      {"Total reads:\nTotal reads aligned: 3\r\n", std::nullopt, 3},
      {"Total reads: 5\r\nTotal reads aligned: 4\r\n", 5, 4},
      {"  Total reads: 5\n\tTotal reads aligned: 4\ntotal reads: 6\n", std::nullopt, std::nullopt},
      {"Total reads: 9223372036854775808\nTotal reads aligned: 1 (50%)\n", std::nullopt, std::nullopt},
  };
  int i = 0;
  for (const Case& c : cases) found("sortmerna", "s" + std::to_string(i++) + "/run.log", c.text);
  // Two logs in one folder: the later one replaces the earlier whole.
  found("sortmerna", "twice/a.log", "Total reads: 1\nTotal reads aligned: 1\n");
  found("sortmerna", "twice/b.log", "Total reads aligned: 2\n");
  SortmernaModule m;
  ASSERT_FALSE(m.run().has_value());
  for (i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const std::string s = "s" + std::to_string(i);
    const Case& c = cases[i];
    if (!c.total && !c.aligned) {
      EXPECT_FALSE(m.samples.count(s)) << c.text;
      continue;
    }
    ASSERT_TRUE(m.samples.count(s)) << c.text;
    const Json& r = m.samples.at(s);
    EXPECT_EQ(r.contains("total_reads") ? std::optional(r["total_reads"].get<std::int64_t>()) : std::nullopt, c.total)
        << c.text;
    EXPECT_EQ(r.contains("aligned") ? std::optional(r["aligned"].get<std::int64_t>()) : std::nullopt, c.aligned)
        << c.text;
  }
  EXPECT_EQ(m.samples.at("twice"), (Json{{"aligned", 2}}));
  // Sources go under the files' own names ("run" for all the s<i>/run.log), not the folders'.
  const auto& sources = rep().data_sources["SortMeRNA"]["all_sections"];
  EXPECT_EQ(sources.size(), 3u);
  for (const char* s : {"run", "a", "b"}) EXPECT_TRUE(sources.count(s)) << s;
  EXPECT_EQ(raw("sortmerna", "reportfold_sortmerna").size(), m.samples.size());
}

TEST_F(GroupIRead, SortmernaWithoutCountsFindsNoSamples) {
  found("sortmerna", "e/run.log", "Minimal SW score based on E-value = 52\n");
  found("sortmerna", "f/run.log", "");
  SortmernaModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(rep().data_sources["SortMeRNA"]["all_sections"].empty());
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
