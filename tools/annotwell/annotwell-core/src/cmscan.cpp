// ncRNA genes: the outside covariance-model scanner runs over the contigs with the Rfam models
// of the kingdom, and its tabular hit list is read back into misc_RNA features.
#include <fmt/format.h>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/process.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/utf8.hpp"
#include "text.hpp"

namespace orvan::annotwell::cmscan {

namespace {
constexpr const char* kTarget = "annotwell_core::cmscan";
constexpr const char* kSource = "Infernal:1.1.5";
}  // namespace

// An empty optional means the search could not be made, for want of a database folder or a model
// index; an empty list means it ran and found nothing. A scanner that does not start or fails
// throws instead.
std::optional<FeatureList> run(const RunOptions& options, const std::filesystem::path& contigs_file,
                               std::uint64_t total_bases, const std::unordered_set<std::string>& contig_ids,
                               const std::string& program) {
  if (!options.dbdir) return std::nullopt;
  const std::filesystem::path model = *options.dbdir / "cm" / kingdom_name(options.kingdom);
  std::filesystem::path index = model;
  // += extends the file name itself, giving cm/Bacteria.i1m, where /= would look inside a folder.
  index += ".i1m";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(index, ec)) {
    log::info(kTarget, fmt::format("Disabling ncRNA search, can't find {} index file.", model.string()));
    return std::nullopt;
  }
  // The search space in megabases, counting both strands: 2,500,000 bases give 5.
  const double z = std::max(0.0, 2.0 * static_cast<double>(total_bases) / 1000000.0);
  log::info(kTarget, "Scanning for ncRNAs... please be patient.");
  // The hit table goes to standard output, where it is captured, and the ordinary report to
  // /dev/null so that the two do not mix.
  const std::vector<std::string> arguments = {"-Z",
                                              plain_decimal(z),
                                              "--cut_ga",
                                              "--rfam",
                                              "--nohmmonly",
                                              "--fmt",
                                              "2",
                                              "--cpu",
                                              std::to_string(std::max<std::uint64_t>(options.cpus, 1)),
                                              "--tblout",
                                              "/dev/stdout",
                                              "-o",
                                              "/dev/null",
                                              "--noali",
                                              model.string(),
                                              contigs_file.string()};
  auto outcome = run_child(program, arguments, StreamMode::Discard, StreamMode::Capture, StreamMode::Capture);
  if (!outcome.started) throw CoreError::tool_failed("cmscan", outcome.start_error);
  if (!outcome.success()) throw CoreError::tool_failed("cmscan", base::utf8::decode_lossy(outcome.err));
  // The lines and fields below are views into this string, so it has to outlive the loop.
  const std::string out = base::utf8::decode_lossy(outcome.out);
  FeatureList features;
  for (std::string_view line : text::lines(out)) {
    if (!line.empty() && line[0] == '#') continue;
    auto fields = base::utf8::split_whitespace(line);
    // The description starts at field 26, so a shorter row is incomplete and is passed over.
    if (fields.size() < 27) continue;
    std::string_view accession = fields[2];
    // Only accessions of the form RF and a digit are taken as Rfam families.
    if (accession.size() < 3 || !accession.starts_with("RF") || accession[2] < '0' || accession[2] > '9') continue;
    if (!contig_ids.contains(std::string(fields[3]))) continue;
    // In this table format "=" marks a hit that overlaps a better-scoring one, so the same place
    // is not reported twice.
    if (fields[19] == "=") continue;
    const std::uint64_t from = parse_u64(fields[9]).value_or(0), to = parse_u64(fields[10]).value_or(0);
    Feature f;
    f.seqid = std::string(fields[3]);
    f.source = kSource;
    f.ftype = FeatureType::MiscRna;
    // A hit on the reverse strand is listed with from above to: 900 and 750 become 750..900, and
    // the strand column keeps the direction. An unreadable coordinate counts as 0, and the start
    // is held at 1 or more.
    f.start = std::max<std::uint64_t>(std::min(from, to), 1);
    f.end = std::max(from, to);
    f.strand = fields[11] == "-" ? Strand::Reverse : Strand::Forward;
    f.score = parse_f64(fields[16]);
    std::string description;
    for (std::size_t i = 26; i < fields.size(); ++i) {
      if (i > 26) description += ' ';
      description += fields[i];
    }
    f.add_qualifier("product", std::string(fields[1]));
    f.add_qualifier("inference", fmt::format("COORDINATES:profile:{}", kSource));
    f.add_qualifier("accession", std::string(accession));
    // The quotation marks are part of the stored value.
    f.add_qualifier("Note", "\"" + description + "\"");
    features.push_back(std::move(f));
    log::info(kTarget,
              fmt::format("{} ncRNA {} {} {}..{}", features.size(), fields[1], fields[3], fields[9], fields[10]));
  }
  log::info(kTarget, fmt::format("Found {} ncRNAs.", features.size()));
  return features;
}

}  // namespace orvan::annotwell::cmscan
