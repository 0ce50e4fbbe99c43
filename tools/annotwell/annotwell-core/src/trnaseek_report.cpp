// The tRNA finder's batch report read back into tRNA and tmRNA features.
#include <fmt/format.h>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "text.hpp"

namespace orvan::annotwell::trnaseek {

namespace {
constexpr const char* kTarget = "annotwell_core::trnaseek";
constexpr const char* kFinderVersion = "1.2.41";

std::string tool_label() { return "Trnaseek:" + version_code(kFinderVersion); }

// Leading white space stays, unlike in text::trim_ascii, so a '>' that is not in the first column
// starts no contig.
std::string_view trim_end_ws(std::string_view s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\f' || s.back() == '\v'))
    s.remove_suffix(1);
  return s;
}
}  // namespace

// Walks the report with one piece of state, the contig of the last '>' line, to which the rows
// below it belong. A row "1 tRNA-Leu c[100,184] 35 (caa)" becomes a reverse tRNA from 100 to 184
// with product "tRNA-Leu(caa)". Rows of another shape are passed over without an error.
FeatureList parse_report(std::string_view report, const ContigLengths& lengths) {
  FeatureList features;
  std::optional<std::string> current;
  std::uint64_t current_len = 0;
  const std::string label = tool_label();
  for (std::string_view raw : text::lines(report)) {
    std::string_view line = trim_end_ws(raw);
    if (!line.empty() && line[0] == '>') {
      auto words = text::split_ascii_ws(line.substr(1));
      // A bare '>' gives an empty id, which still counts as a contig, so its rows are not dropped
      // below.
      current = words.empty() ? std::string() : std::string(words[0]);
      // Zero stands for a contig missing from `lengths`; its ends are then not cut back.
      current_len = 0;
      for (const auto& [id, len] : lengths) {
        if (id == *current) {
          current_len = len;
          break;
        }
      }
      continue;
    }
    if (!current) continue;
    auto fields = text::split_ascii_ws(line);
    if (fields.size() != 5 || !parse_u64(fields[0])) continue;
    std::string_view type = fields[1], location = fields[2];
    if (type.find('?') != std::string_view::npos) {
      log::info(kTarget, fmt::format("tRNA {} is a pseudo/wacky gene - skipping.", location));
      continue;
    }
    std::string_view loc = location;
    bool reverse = false;
    if (!loc.empty() && loc[0] == 'c') {
      reverse = true;
      loc.remove_prefix(1);
    }
    if (loc.empty() || loc[0] != '[') continue;
    loc.remove_prefix(1);
    auto close = loc.find(']');
    if (close == std::string_view::npos) continue;
    auto parts = text::split(loc.substr(0, close), ",");
    if (parts.size() < 2) continue;
    auto s = parse_i64(parts[0]), e = parse_i64(parts[1]);
    if (!s || !e) continue;
    std::int64_t start = *s, end = *e;
    if (start > end) {
      log::info(kTarget, fmt::format("tRNA {} has start({}) > end ({}) - skipping.", location, start, end));
      continue;
    }
    // Positions outside the contig are pulled to its edges: on a contig of 1000 bases, [990,1010]
    // becomes 990 to 1000.
    if (start < 1) start = 1;
    if (current_len != 0 && static_cast<std::uint64_t>(end) > current_len) end = static_cast<std::int64_t>(current_len);
    std::int64_t diff = end > start ? end - start : start - end;
    // Measured after the clamping and as a difference, so a gene of 501 bases (difference 500)
    // still passes.
    if (diff > 500) {
      log::info(kTarget, fmt::format("tRNA/tmRNA {} is too big (>500bp) - skipping.", location));
      continue;
    }
    Feature f;
    f.seqid = *current;
    f.source = label;
    f.start = static_cast<std::uint64_t>(start);
    // A negative end would wrap to a huge number in the unsigned field.
    f.end = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    f.strand = reverse ? Strand::Reverse : Strand::Forward;
    const bool tmrna = type.starts_with("tmRNA");
    f.ftype = tmrna ? FeatureType::TmRna : FeatureType::TRna;
    f.add_qualifier("product",
                    tmrna ? std::string("transfer-messenger RNA, SsrA") : std::string(type) + std::string(fields[4]));
    f.add_qualifier("inference", "COORDINATES:profile:" + label);
    if (tmrna) f.add_qualifier("gene", "ssrA");
    features.push_back(std::move(f));
  }
  log::info(kTarget, fmt::format("Found {} tRNAs", features.size()));
  return features;
}

}  // namespace orvan::annotwell::trnaseek
