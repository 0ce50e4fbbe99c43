// Every module's home-page link is the page of the tool it reads: none at a host reserved for
// examples, none naming this project, which has no web address, nor its programs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "reportfold/modules/registry.hpp"

namespace orvan::reportfold::modules::module_links_test {
namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TEST(ModuleLinks, NoneIsAnAddressThatDoesNotExist) {
  std::vector<std::pair<std::string, ModuleConstructor>> entries;
  {
    std::lock_guard lock(MODULE_REGISTRY().lock);
    entries = MODULE_REGISTRY().entries;
  }
  ASSERT_GT(entries.size(), 150u);
  // The pipeline's own programs and the outside service the settings call kestrune.
  const std::vector<std::string> unlinked = {"readlens",  "readscrub", "taxsorter",   "asmqual",
                                             "annotwell", "protscan",  "kestrune_cli"};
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

}  // namespace
}  // namespace orvan::reportfold::modules::module_links_test
