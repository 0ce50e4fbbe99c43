// Signal peptides: the outside predictor reads the proteins of every CDS and its short report
// gives the cleavage sites; each predicted peptide becomes a sig_peptide feature.
#include <fmt/format.h>

#include <optional>
#include <unordered_map>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/process.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/utf8.hpp"
#include "text.hpp"

namespace orvan::annotwell::signalp {

namespace {
// Writes the protein of each CDS to a FASTA file, runs the predictor on it and converts accepted
// report lines into sig_peptide features. The predictor's major version decides the arguments,
// where the report is found and which column layout is parsed. Records are named by their position
// in the CDS index list, and that number is what ties a report line back to its feature. The input
// features are not modified; the new ones are returned.
constexpr const char* kTarget = "annotwell_core::signalp";
constexpr std::size_t kMaxSequences = 10000;

// The cleavage value counts residues from the start of the protein and later sets the length of
// the peptide; the note becomes a qualifier as it stands.
struct Accepted {
  std::int64_t cleavage = 0;
  std::string note;
};

// Reads one report line already split on whitespace. The exact column count guards the fixed
// indices below, and nullopt means the line is skipped: wrong shape, no peptide predicted, or an
// unreadable position.
std::optional<Accepted> accept_line(unsigned major, const std::vector<std::string_view>& c) {
  if (major == 3) {
    if (c.size() != 7 || c[6] != "Y") return std::nullopt;
    auto p = parse_i64(c[3]);
    if (!p) return std::nullopt;
    return Accepted{*p, fmt::format("predicted cleavage at residue {} with probability {}", *p, c[5])};
  }
  if (major == 4) {
    if (c.size() != 12 || c[9] != "Y") return std::nullopt;
    auto p = parse_i64(c[2]);
    if (!p) return std::nullopt;
    return Accepted{*p, fmt::format("predicted cleavage at residue {}", c[2])};
  }
  if (c.size() != 12) return std::nullopt;
  std::string_view prediction = c[1];
  if (prediction.size() < 2 ||
      !(prediction.starts_with("SP") || prediction.starts_with("TAT") || prediction.starts_with("LIPO")))
    return std::nullopt;
  // The column holds the two residues around the cut, so "21-22" gives 21 and 22. The first is the
  // last residue of the peptide and becomes the cleavage value.
  auto pair = text::number_pair(c[8], '-');
  if (!pair) return std::nullopt;
  const std::int64_t first = parse_i64(pair->first).value_or(0), second = parse_i64(pair->second).value_or(0);
  const std::string motif(text::word_pair(c[9]).value_or(""));
  // Each peptide type has its own probability column. After the prefix test the first letter can
  // only be S, T or L, so the last case is LIPO.
  std::string_view probability = prediction[0] == 'S' ? c[2] : prediction[0] == 'T' ? c[3] : c[4];
  return Accepted{first, fmt::format("{} (Probability: {}), predicted cleavage between residues {} and {} ({}) with "
                                     "probability {}",
                                     prediction, probability, first, second, motif, c[11])};
}
}  // namespace

// Returns nullopt when the step is skipped and an empty list when it had no CDS to look at or
// found nothing. Once a supported version has been recognised, a predictor that cannot start or
// that fails throws instead.
std::optional<FeatureList> run(const RunOptions& options, const std::vector<Contig>& contigs,
                               const FeatureList& features, const std::string& program) {
  if (options.kingdom != Kingdom::Bacteria) {
    log::info(kTarget, "SignalP only runs for kingdom=Bacteria.");
    return std::nullopt;
  }
  if (!options.gram) {
    log::info(kTarget, "Option --gram not specified, will NOT check for signal peptides.");
    return std::nullopt;
  }
  auto version = run_child(program, {"-version"}, StreamMode::Discard, StreamMode::Capture, StreamMode::Capture);
  std::optional<unsigned> major;
  if (version.started) {
    // Both streams are searched because the version may be printed on either, and the exit status
    // is not consulted. A version text containing "4.1" gives major 4.
    const std::string said = base::utf8::decode_lossy(version.out) + base::utf8::decode_lossy(version.err);
    if (auto found = text::number_pair(said, '.')) {
      auto v = parse_u64(found->first);
      if (v && *v <= 255) major = static_cast<unsigned>(*v);
    }
  }
  if (!major) {
    log::info(kTarget, "signalp binary not found or version unparseable.");
    return std::nullopt;
  }
  if (*major < 3 || *major > 6) {
    log::warn(kTarget, fmt::format("Unsupported signalp version {}, skipping.", *major));
    return std::nullopt;
  }
  const bool positive = *options.gram == Gram::Positive;
  log::info(kTarget, "Looking for signal peptides at start of predicted proteins");
  log::info(kTarget, fmt::format("Treating Bacteria as gram{}", positive ? "+" : "-"));

  // Holds pointers into contigs, which must stay in place during the run. For a repeated id the
  // last contig wins.
  std::unordered_map<std::string, const Contig*> by_id;
  for (const auto& c : contigs) by_id[c.id] = &c;
  std::vector<std::size_t> cds;
  for (std::size_t i = 0; i < features.size(); ++i) {
    if (features[i].ftype == FeatureType::Cds) cds.push_back(i);
  }
  if (cds.empty()) return FeatureList{};
  // Exactly 10000 sequences still run; the check comes before any file is written.
  if (cds.size() > kMaxSequences) {
    log::info(kTarget, fmt::format("Skipping signalp because it can not handle >{} sequences.", kMaxSequences));
    return std::nullopt;
  }
  const auto faa = options.outdir / "signalp.faa";
  // The name must agree with the -prefix argument given below, since the report of versions 5 and
  // 6 is read from this path.
  const auto summary = options.outdir / "signalp_summary.signalp5";
  // Scratch files unless kept with --debug: a signal ending the run takes them too.
  std::optional<base::RemovedOnSignal> faa_guard, summary_guard;
  if (!options.debug) {
    faa_guard.emplace(faa);
    summary_guard.emplace(summary);
  }
  std::string proteins;
  for (std::size_t n = 0; n < cds.size(); ++n) {
    const Feature& f = features[cds[n]];
    auto it = by_id.find(f.seqid);
    // A CDS on an unknown contig is left out of the file but still uses up its number, so the
    // numbers of the others keep matching their places in cds.
    if (it == by_id.end()) continue;
    proteins += fmt::format(">{}\n{}\n", n + 1, cds_protein(it->second->bases, f, options.gcode));
  }
  text::write_output(faa, proteins);

  const std::string gram_word = positive ? "gram+" : "gram-";
  std::string report;
  // Versions 3 and 4 print the report on standard output, so it is captured. Versions 5 and 6
  // write it to the summary file, so their streams are simply passed through.
  if (*major <= 4) {
    std::vector<std::string> args = {"-t", gram_word, "-f", "short"};
    if (*major == 3) {
      args.push_back("-m");
      args.push_back("hmm");
    }
    args.push_back(faa.string());
    auto outcome = run_child(program, args, StreamMode::Discard, StreamMode::Capture, StreamMode::Capture);
    if (!outcome.started) throw CoreError::tool_failed("signalp", outcome.start_error);
    if (!outcome.success()) throw CoreError::tool_failed("signalp", base::utf8::decode_lossy(outcome.err));
    report = base::utf8::decode_lossy(outcome.out);
  } else {
    std::vector<std::string> args = {"-tmp",    options.outdir.string(),
                                     "-prefix", (options.outdir / "signalp").string(),
                                     "-org",    gram_word,
                                     "-format", "short",
                                     "-fasta",  faa.string()};
    auto outcome = run_child(program, args, StreamMode::Inherit, StreamMode::Inherit, StreamMode::Inherit);
    if (!outcome.started) throw CoreError::tool_failed("signalp", outcome.start_error);
    if (!outcome.success()) {
      throw CoreError::tool_failed("signalp", fmt::format("signalp v{} exit={}", *major, outcome.status_text(true)));
    }
    std::string data, error;
    // An unreadable summary leaves the report empty, and the step then ends with no peptides
    // rather than an error.
    if (text::read_whole(summary, data, error)) report = base::utf8::decode_lossy(data);
    if (!options.debug) {
      std::error_code ec;
      // The error_code form keeps a failed removal from throwing.
      std::filesystem::remove(summary, ec);
    }
  }

  const std::string source = fmt::format("SignalP:{}", *major);
  FeatureList peptides;
  for (std::string_view line : text::lines(report)) {
    if (!line.empty() && line[0] == '#') continue;
    auto columns = base::utf8::split_whitespace(line);
    if (columns.empty()) continue;
    auto number = parse_u64(columns[0]);
    // The number comes from outside text and is used as an index, so it has to lie between 1 and
    // the count of CDS.
    if (!number || *number < 1 || *number > cds.size()) continue;
    auto accepted = accept_line(*major, columns);
    if (!accepted) continue;
    const Feature& c = features[cds[*number - 1]];
    const bool forward = c.strand != Strand::Reverse;
    // Translation begins at the start of a forward CDS but at the end of a reverse one, so the
    // peptide is measured from there.
    const std::int64_t anchor = static_cast<std::int64_t>(forward ? c.start : c.end);
    // Both ends are inclusive, hence the minus one. With cleavage 21 the offset is 62: a forward
    // CDS starting at 100 gives 100 to 162, which is 63 bases or 21 codons, and a reverse one
    // ending at 900 gives 838 to 900.
    const std::int64_t b = anchor + (forward ? 1 : -1) * (3 * accepted->cleavage - 1);
    Feature f;
    f.seqid = c.seqid;
    f.source = source;
    f.ftype = FeatureType::SigPeptide;
    // On the reverse strand b can fall below 1, and a negative value would wrap to a huge number
    // in the unsigned cast, so it is clamped first.
    f.start = static_cast<std::uint64_t>(std::max<std::int64_t>(std::min(anchor, b), 1));
    f.end = static_cast<std::uint64_t>(std::max<std::int64_t>(std::max(anchor, b), 0));
    f.strand = c.strand;
    f.phase = 0;
    f.add_qualifier("product", "putative signal peptide");
    f.add_qualifier("inference", "ab initio prediction:" + source);
    f.add_qualifier("note", std::move(accepted->note));
    peptides.push_back(std::move(f));
  }
  if (!options.debug) {
    std::error_code ec;
    std::filesystem::remove(faa, ec);
  }
  log::info(kTarget, fmt::format("Found {} signal peptides", peptides.size()));
  return peptides;
}

}  // namespace orvan::annotwell::signalp
