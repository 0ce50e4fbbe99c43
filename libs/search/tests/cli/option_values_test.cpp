// The search programs' command lines refuse numbers no search can use, naming the option and the value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/search/cli/entries.hpp"

namespace orvan::search::cli {
namespace {

// The message of the refusal, or "(accepted)".
template <class Parse>
std::string refusal_of(Parse parse, const std::vector<std::string>& words) {
  std::vector<const char*> argv{"prog", "--query", "q.fa", "--db", "d"};
  for (const auto& w : words) argv.push_back(w.c_str());
  try {
    parse(static_cast<int>(argv.size()), argv.data());
  } catch (const base::Error& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(OptionValues, RefusedWithTheOptionAndTheValue) {
  struct Case {
    std::vector<std::string> words;
    std::string allowed;  // empty: accepted
  };
  const Case cases[] = {
      {{"--perc_identity", "150"}, "un pourcentage de 0 à 100"},
      {{"--perc_identity", "-0.5"}, "un pourcentage de 0 à 100"},
      {{"--perc_identity", "nan"}, "un pourcentage de 0 à 100"},
      {{"--qcov_hsp_perc", "200"}, "un pourcentage de 0 à 100"},
      {{"--evalue", "-1"}, "un nombre positif"},
      {{"--evalue", "0"}, "un nombre positif"},
      {{"--evalue", "NaN"}, "un nombre positif"},
      {{"--num_threads", "-3"}, "un entier positif ou nul"},
      {{"--num_threads", "1.5"}, "un entier positif ou nul"},
      {{"--culling_limit", "-1"}, "un entier positif ou nul"},
      {{"--perc_identity", "100"}, ""},
      {{"--perc_identity", "0"}, ""},
      {{"--qcov_hsp_perc", "60.5"}, ""},
      {{"--evalue", "1e-20"}, ""},
      {{"--num_threads", "0"}, ""},
      {{"--num_threads", "4"}, ""},
  };
  for (const auto& c : cases) {
    const std::string got = refusal_of(lsearchn::parse_command_line, c.words);
    if (c.allowed.empty()) {
      EXPECT_EQ(got, "(accepted)") << c.words[0] << " " << c.words[1];
      continue;
    }
    EXPECT_NE(got.find(c.words[0]), std::string::npos) << got;
    EXPECT_NE(got.find("'" + c.words[1] + "'"), std::string::npos) << got;
    EXPECT_NE(got.find(c.allowed), std::string::npos) << got;
    // The limits of the number type are never spelled out.
    EXPECT_LT(got.size(), 120u) << got;
  }
  // The shared options are checked in every front end.
  EXPECT_NE(refusal_of(lsearchp::parse_command_line, {"--evalue", "-1"}).find("'-1'"), std::string::npos);
  EXPECT_NE(refusal_of(lsearchx::parse_command_line, {"--num_threads", "-3"}).find("'-3'"), std::string::npos);
  EXPECT_NE(refusal_of(tlsearchn::parse_command_line, {"--qcov_hsp_perc", "101"}).find("'101'"), std::string::npos);
}

}  // namespace
}  // namespace orvan::search::cli
