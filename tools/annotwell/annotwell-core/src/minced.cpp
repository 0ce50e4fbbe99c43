// CRISPR arrays: the outside CRISPR finder prints GFF3-like lines for the contigs file; each
// becomes one repeat_region feature.
#include <fmt/format.h>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/process.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/utf8.hpp"
#include "text.hpp"

namespace orvan::annotwell::minced {

namespace {
// Runs the outside program once, holds its whole output in memory and turns each usable line into
// a feature with repeat qualifiers. A program that cannot start or that fails ends the step with
// an error, but a line that cannot be read is merely skipped. No arrays found is a normal result:
// an empty list.
constexpr const char* kTarget = "annotwell_core::minced";
}

FeatureList run(const std::filesystem::path& contigs_file, const std::string& program) {
  log::info(kTarget, "Searching for CRISPR repeats");
  auto outcome = run_child(program, {"-gff", contigs_file.string()}, StreamMode::Discard, StreamMode::Capture,
                           StreamMode::Capture);
  if (!outcome.started) throw CoreError::tool_failed("minced", outcome.start_error);
  // A failed run is reported with the program's own error output, decoded leniently so that stray
  // bytes cannot hide the message.
  if (!outcome.success()) throw CoreError::tool_failed("minced", base::utf8::decode_lossy(outcome.err));
  const std::string out = base::utf8::decode_lossy(outcome.out);
  FeatureList features;
  for (std::string_view line : text::lines(out)) {
    if (line.empty() || line[0] == '#') continue;
    auto fields = text::split(line, "\t");
    if (fields.size() < 9) continue;
    auto start = parse_u64(fields[3]), end = parse_u64(fields[4]);
    if (!start || !end) continue;
    // The sixth column, the score in GFF3, is read here as the number of repeat units; text that
    // is no number counts as 0.
    const std::int64_t units = parse_i64(fields[5]).value_or(0);
    Feature f;
    f.seqid = std::string(fields[0]);
    f.source = std::string(fields[1]);
    f.ftype = FeatureType::RepeatRegion;
    f.start = *start;
    f.end = *end;
    f.strand = fields[6] == "+" ? Strand::Forward : fields[6] == "-" ? Strand::Reverse : Strand::None;
    bool has_family = false, has_type = false;
    for (std::string_view piece : text::split(fields[8], ";")) {
      auto eq = piece.find('=');
      // Without an "=" the find gives npos, so substr takes the whole piece as the key and the
      // value stays empty.
      std::string_view key = base::utf8::trim(piece.substr(0, eq));
      std::string_view value =
          eq == std::string_view::npos ? std::string_view() : base::utf8::trim(piece.substr(eq + 1));
      if (key.empty()) continue;
      const std::string lower = text::lower_ascii(key);
      // The program's own ID is not carried over; the other keys are kept as spelled, lower case
      // serving for comparison only.
      if (lower == "id") continue;
      has_family |= lower == "rpt_family";
      has_type |= lower == "rpt_type";
      f.add_qualifier(key, std::string(value));
    }
    // Defaults fill in only what the line left out, so a family or type given by the program wins
    // and neither appears twice.
    if (!has_family) f.add_qualifier("rpt_family", "CRISPR");
    if (!has_type) f.add_qualifier("rpt_type", "direct");
    f.add_qualifier("note", fmt::format("CRISPR with {} repeat units", units));
    features.push_back(std::move(f));
    // f has been moved from by now, so the message reads the stored copy through features.back().
    log::info(kTarget, fmt::format("CRISPR{} {} {} with {} spacers", features.size(), features.back().seqid,
                                   features.back().start, units));
  }
  log::info(kTarget, fmt::format("Found {} CRISPRs", features.size()));
  return features;
}

}  // namespace orvan::annotwell::minced
