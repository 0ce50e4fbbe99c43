// The report rows' lossy UTF-8 text: one replacement for a lead byte and the continuation
// bytes after it, even where the shared decoder gives one per byte. This is the reports' own
// form; it stays apart from the shared decoder so that report texts do not change.
#include <gtest/gtest.h>

#include "orvan/search/cli/report.hpp"

namespace {
const std::string kRep = "\xEF\xBF\xBD";
}

TEST(ReportText, LossyFormKeepsOneReplacementPerBadSequence) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"valid text", "abc \xC3\xA9", "abc \xC3\xA9"},
      {"overlong lead", "a\xE0\x80\x80z", "a" + kRep + "z"},
      {"surrogate", "\xED\xA0\x80", kRep},
      {"beyond the last code point", "\xF4\x90\x80\x80", kRep},
      {"lead byte out of range", "\xF5\x80\x80\x80", kRep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(orvan::search::cli::utf8_lossy(c.in), c.out);
  }
}
