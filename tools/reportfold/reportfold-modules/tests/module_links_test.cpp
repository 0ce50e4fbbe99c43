// Every module's home-page link is the page of the tool it reads: none at a host reserved for
// examples, none naming this project, which has no web address, nor its programs; and the modules
// of this project's own programs cite no publication.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "reportfold/modules/registry.hpp"

namespace orvan::reportfold::modules::module_links_test {
namespace {

// The modules of the pipeline's own programs, which have neither a web address nor a publication.
const std::vector<std::string> kOwnPrograms = {"readlens", "readscrub", "taxsorter",
                                               "asmqual",  "annotwell", "protscan"};

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::vector<std::pair<std::string, ModuleConstructor>> registered() {
  std::lock_guard lock(MODULE_REGISTRY().lock);
  return MODULE_REGISTRY().entries;
}

TEST(ModuleLinks, NoneIsAnAddressThatDoesNotExist) {
  const std::vector<std::pair<std::string, ModuleConstructor>> entries = registered();
  ASSERT_GT(entries.size(), 150u);
  // The pipeline's own programs and the outside service the settings call kestrune.
  std::vector<std::string> unlinked = kOwnPrograms;
  unlinked.push_back("kestrune_cli");
  std::size_t linked = 0;
  for (const auto& [id, make] : entries) {
    const BaseReportfoldModule base = std::move(*make()).into_base();
    if (std::find(unlinked.begin(), unlinked.end(), id) != unlinked.end()) {
      EXPECT_TRUE(base.href.empty()) << id << ": " << base.href.front();
    }
    for (const std::string& link : base.href) {
      ++linked;
      const std::string address = lowered(link);
      const std::size_t scheme = address.find("://");
      ASSERT_NE(scheme, std::string::npos) << id << ": " << link;
      const std::string host = address.substr(scheme + 3, address.find_first_of("/:?#", scheme + 3) - scheme - 3);
      const std::string top = host.substr(host.rfind('.') + 1);
      for (const char* reserved : {"example", "invalid", "test", "localhost"}) EXPECT_NE(top, reserved) << link;
      for (const char* name : {"orvan", "kestrune", "readlens", "readscrub", "taxsorter", "asmqual", "annotwell",
                               "protscan", "lsearch", "markerhunt", "graphasm", "reportfold"})
        EXPECT_EQ(address.find(name), std::string::npos) << id << ": " << link;
    }
  }
  EXPECT_GT(linked, 150u);
}

// An own program's module introduces it in its own words and cites no publication: no DOI, no
// borrowed list of another program's features, nothing of either in the section's introduction.
TEST(ModuleLinks, OwnProgramsCiteNoPublication) {
  const std::map<std::string, std::string> own_words = {
      {"readscrub",
       "Read trimming, filtering and quality control of FASTQ files: adapters, quality, length, duplication and "
       "splitting."},
      {"protscan", "Protein and translated DNA alignments of this system's protein aligner."}};
  std::set<std::string> seen;
  for (const auto& [id, make] : registered()) {
    if (std::find(kOwnPrograms.begin(), kOwnPrograms.end(), id) == kOwnPrograms.end()) continue;
    seen.insert(id);
    const BaseReportfoldModule base = std::move(*make()).into_base();
    EXPECT_EQ(base.doi, std::vector<std::string>{}) << id;
    EXPECT_EQ(base.extra, "") << id;
    EXPECT_FALSE(base.info.empty()) << id;
    if (auto words = own_words.find(id); words != own_words.end()) {
      EXPECT_EQ(base.info, words->second);
    }
    const std::string intro = base.intro();
    EXPECT_NE(intro.find(base.info), std::string::npos) << id << ": " << intro;
    EXPECT_EQ(intro.find("DOI"), std::string::npos) << id << ": " << intro;
    EXPECT_EQ(intro.find("doi.org"), std::string::npos) << id << ": " << intro;
  }
  EXPECT_EQ(seen, std::set<std::string>(kOwnPrograms.begin(), kOwnPrograms.end()));
}

}  // namespace
}  // namespace orvan::reportfold::modules::module_links_test
