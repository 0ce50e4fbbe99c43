// The rRNA finder's GFF3 text read back into rRNA features.
#include <fmt/format.h>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/utf8.hpp"
#include "text.hpp"

namespace orvan::annotwell::rrnaseek {

namespace {
// Turns tab-separated GFF3 text into rRNA features, one per line, logging each and then the total.
// Blank lines, comments and lines with fewer than nine columns are skipped, but an unreadable
// start or end throws and discards the whole result.
constexpr const char* kTarget = "annotwell_core::rrnaseek";
}  // namespace

FeatureList parse_gff(std::string_view gff) {
  // The line and column views below point into this string, so it must live as long as the loop.
  const std::string text = base::utf8::decode_lossy(gff);
  FeatureList features;
  for (std::string_view line : text::lines(text)) {
    if (line.empty() || line[0] == '#') continue;
    auto columns = text::split(line, "\t");
    if (columns.size() < 9) continue;
    auto start = parse_u64(columns[3]);
    if (!start) throw CoreError::fasta(fmt::format("bad rrnaseek start: {}", columns[3]));
    auto end = parse_u64(columns[4]);
    if (!end) throw CoreError::fasta(fmt::format("bad rrnaseek end: {}", columns[4]));
    Feature f;
    f.seqid = std::string(columns[0]);
    f.source = std::string(columns[1]);
    f.ftype = FeatureType::RRna;
    f.start = *start;
    f.end = *end;
    f.score = parse_f64(columns[5]);
    // Anything other than "-", including ".", counts as forward.
    f.strand = columns[6] == "-" ? Strand::Reverse : Strand::Forward;
    for (std::string_view piece : text::split(columns[8], ";")) {
      auto eq = piece.find('=');
      // Without "=" the whole piece becomes the key and the value is empty.
      std::string_view key = base::utf8::trim(piece.substr(0, eq));
      std::string_view value =
          eq == std::string_view::npos ? std::string_view() : base::utf8::trim(piece.substr(eq + 1));
      // "Name=x;product=y;" keeps only product: Name is dropped in any letter case, and the final
      // semicolon leaves an empty key.
      if (key.empty() || text::lower_ascii(key) == "name") continue;
      f.add_qualifier(key, std::string(value));
    }
    features.push_back(std::move(f));
    // f has been moved from, so the log reads the stored copy.
    const Feature& last = features.back();
    log::info(kTarget, fmt::format("{} {} {} {}", features.size(), last.seqid, last.start,
                                   last.qualifier("product").value_or("")));
  }
  log::info(kTarget, fmt::format("Found {} rRNAs", features.size()));
  return features;
}

}  // namespace orvan::annotwell::rrnaseek
