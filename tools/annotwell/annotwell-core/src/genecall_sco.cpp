// The gene finder's "sco" output read back into CDS features; genes overlapping an RNA or CRISPR
// feature found earlier are dropped.
#include <fmt/format.h>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/genecall/genecall.hpp"
#include "text.hpp"

namespace orvan::annotwell::genecall {

namespace {
// Reads the text once, top to bottom, with state carried between lines: a seqhdr line sets the
// current contig and its known length, and the gene lines after it belong to that contig until the
// next such line. A gene line that does not parse is skipped, while one ending past its contig
// stops the run. What passes becomes a CDS feature, unless a feature in the avoid list shares a
// base with it.
constexpr const char* kTarget = "annotwell_core::genecall";

std::string source_text() { return "GeneCall:" + version_code(::orvan::genecall::kVersion); }
}  // namespace

FeatureList parse_sco(std::string_view text, const FeatureList& avoid, const ContigLengths& lengths) {
  FeatureList cds;
  const std::string source = source_text();
  const std::string inference = "ab initio prediction:" + source;
  std::optional<std::string> contig;
  std::uint64_t known = 0;
  for (std::string_view raw : text::lines(text)) {
    std::string_view line = raw;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    auto marker = line.find("seqhdr=\"");
    if (marker != std::string_view::npos) {
      // The 8 steps over seqhdr=" itself, so rest begins at the contig's name.
      std::string_view rest = line.substr(marker + 8);
      auto close = rest.find('"');
      if (close == std::string_view::npos) continue;
      auto words = text::split_ascii_ws(rest.substr(0, close));
      contig = words.empty() ? std::string() : std::string(words[0]);
      // Reset for each header: a contig absent from lengths keeps 0, which turns off the end check
      // below instead of borrowing the previous contig's length.
      known = 0;
      for (const auto& [id, len] : lengths) {
        if (id == *contig) {
          known = len;
          break;
        }
      }
      continue;
    }
    if (line.empty() || line[0] != '>') continue;
    while (!line.empty() && line[0] == '>') line.remove_prefix(1);
    auto pieces = text::split(line, "_");
    // A line such as >7_340_1200_+ gives the pieces 7, 340, 1200 and +; the first is not used.
    // Genes before any header have no contig and are passed over.
    if (pieces.size() != 4 || !contig) continue;
    auto left = parse_u64(pieces[1]), right = parse_u64(pieces[2]);
    if (!left || !right || (pieces[3] != "+" && pieces[3] != "-")) continue;
    if (known != 0 && *right > known) {
      throw CoreError::fasta(fmt::format("CDS end {} is beyond length {} in contig {}", *right, known, *contig));
    }
    Feature f;
    f.seqid = *contig;
    f.source = source;
    f.ftype = FeatureType::Cds;
    f.start = *left;
    f.end = *right;
    f.strand = pieces[3] == "+" ? Strand::Forward : Strand::Reverse;
    f.phase = 0;
    f.add_qualifier("inference", inference);
    const Feature* hit = nullptr;
    for (const auto& a : avoid) {
      // Both ends are inclusive, so one shared base is enough: a gene at 100..400 is dropped for
      // an RNA at 400..475. The strand plays no part.
      if (a.seqid == f.seqid && f.start <= a.end && a.start <= f.end) {
        hit = &a;
        break;
      }
    }
    if (hit) {
      log::info(kTarget,
                fmt::format("Excluding CDS which overlaps existing RNA ({}) at {}:{}..{} on {} strand",
                            type_name(hit->ftype), f.seqid, f.start, f.end, f.strand == Strand::Forward ? "+" : "-"));
      continue;
    }
    cds.push_back(std::move(f));
  }
  log::info(kTarget, fmt::format("Found {} CDS", cds.size()));
  return cds;
}

}  // namespace orvan::annotwell::genecall
