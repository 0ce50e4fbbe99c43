/*
 * Turns the results of the analysis into named report fields and writes the collected texts to
 * disk. save_result counts the recorded events by kind and derives totals, differences and ratios
 * from them and from the coverage figures. write_ca_outputs creates the directories first and then
 * writes one file per text, with the label as part of each name.
 */
#include "orvan/asmqual/ca/save_results.hpp"

#include <algorithm>
#include <cstdio>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"

namespace orvan::asmqual::ca {

namespace {

// The buffer holds any finite double at the precisions used here: at most 309 digits before the
// point, plus sign, point and three decimals.
std::string decimals(double v, int places) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

}  // namespace

void save_result(const AnalyzeResult& r, report::Report& rep, const report::Fields& fields,
                 const std::vector<std::int64_t>& indel_lengths, const CoverageSummary& cov, const CaParams& params) {
  // Scans the whole event list on each call, so a kind that never occurred gives 0.
  auto count = [&](Misassembly k) {
    return static_cast<std::int64_t>(std::count(r.misassembly_events.begin(), r.misassembly_events.end(), k));
  };
  using M = Misassembly;
  auto put = [&](std::string_view name, report::FieldValue v) {
    rep.add_field(fields, std::string(name), std::move(v));
  };
  // Only the plain kinds are summed. A scaffold event accompanies a plain one, and adding it would
  // count the same junction twice.
  const std::int64_t misassemblies =
      count(M::Relocation) + count(M::Translocation) + count(M::Inversion) + count(M::InterspeciesTranslocation);
  const auto misassembled = static_cast<std::int64_t>(r.misassembled_contigs.size());
  put("# local misassemblies", count(M::Local));
  put("# misassemblies", misassemblies);
  put("# misassembled contigs", misassembled);
  put("Misassembled contigs length", r.misassembled_length);
  put("Misassemblies inter-contig overlap", r.mis_overlap);
  if (params.large_genome) put("# possible TEs", count(M::PossibleTe));
  // Stored as text, for example "3 + 2 part" for three fully and two partially unaligned contigs.
  put("# unaligned contigs",
      std::to_string(r.fully_unaligned) + " + " + std::to_string(r.partially_unaligned) + " part");
  put("Unaligned length", r.partially_unaligned_length + r.fully_unaligned_length);
  put("# ambiguously mapped contigs", r.ambiguous_contigs);
  put("Extra bases in ambiguously mapped contigs", r.ambiguous_extra_bases);
  put("# mismatches", cov.mismatches);
  const auto indels = static_cast<std::int64_t>(indel_lengths.size());
  std::int64_t indel_sum = 0, short_indels = 0;
  for (std::int64_t l : indel_lengths) {
    indel_sum += l;
    // A length equal to the threshold is still short; the long ones are found by subtraction
    // further down.
    if (l <= params.short_indel_threshold) ++short_indels;
  }
  put("# indels", indels);
  put("Indels length", indel_sum);
  put("    # indels (<= 5 bp)", short_indels);
  put("    # indels (> 5 bp)", indels - short_indels);
  // Covered bases divide the duplication ratio. When there are none, all four ratio fields are
  // left out rather than set to zero.
  if (cov.covered_bases != 0) {
    const auto covered = static_cast<double>(cov.covered_bases);
    const auto aligned = static_cast<double>(r.aligned_bases);
    put("Genome fraction (%)", decimals(100.0 * covered / static_cast<double>(cov.reference_length), 3));
    // Ambiguous extra bases and overlaps count on top of the aligned ones. For example, (1000 + 50
    // + 0) / 1000 gives "1.050".
    put("Duplication ratio",
        decimals(static_cast<double>(r.aligned_bases + r.ambiguous_extra_bases + r.mis_overlap) / covered, 3));
    // The rate is per aligned base, not per reference base: 30 mismatches over 200000 aligned
    // bases give "15.00".
    put("# mismatches per 100 kbp", decimals(static_cast<double>(cov.mismatches) * 100000.0 / aligned, 2));
    put("# indels per 100 kbp", decimals(static_cast<double>(indels) * 100000.0 / aligned, 2));
  }
  // Several names from the top of the function are put again here with the same figures, so a
  // change to one of them has to reach both places.
  put("# misassemblies", misassemblies);
  put("    # relocations", count(M::Relocation));
  put("    # translocations", count(M::Translocation));
  put("    # inversions", count(M::Inversion));
  put("# misassembled contigs", misassembled);
  put("Misassembled contigs length", r.misassembled_length);
  put("# local misassemblies", count(M::Local));
  const std::int64_t scaffold = count(M::ScaffoldRelocation) + count(M::ScaffoldInversion) +
                                count(M::ScaffoldTranslocation) + count(M::ScaffoldInterspeciesTranslocation);
  put("  # scaffold misassemblies", scaffold);
  put("    # s. relocations", count(M::ScaffoldRelocation));
  put("    # s. translocations", count(M::ScaffoldTranslocation));
  put("    # s. inversions", count(M::ScaffoldInversion));
  // Works because each scaffold event has a plain partner in the total: 7 misassemblies with 2
  // scaffold ones leave 5.
  put("  # contig misassemblies", misassemblies - scaffold);
  put("    # c. relocations", count(M::Relocation) - count(M::ScaffoldRelocation));
  put("    # c. translocations", count(M::Translocation) - count(M::ScaffoldTranslocation));
  put("    # c. inversions", count(M::Inversion) - count(M::ScaffoldInversion));
  // process_misassembled_contig assigns the interspecies kind only for a combined reference, so
  // these rows appear only then.
  if (params.combined_ref) {
    put("    # interspecies translocations", count(M::InterspeciesTranslocation));
    put("    # s. interspecies translocations", count(M::ScaffoldInterspeciesTranslocation));
    put("    # c. interspecies translocations",
        count(M::InterspeciesTranslocation) - count(M::ScaffoldInterspeciesTranslocation));
    put("# possibly misassembled contigs", count(M::PotentiallyMisassembledContig));
    put("    # possible misassemblies", count(M::PossibleMisassembly));
  }
  put("# scaffold gap ext. mis.", count(M::ScaffoldGap));
  put("# scaffold gap loc. mis.", count(M::LocalScaffoldGap));
  if (params.fragmented_ref) put("# misassemblies caused by fragmented reference", count(M::Fragmented));
  put("# fully unaligned contigs", r.fully_unaligned);
  put("Fully unaligned length", r.fully_unaligned_length);
  put("# partially unaligned contigs", r.partially_unaligned);
  put("Partially unaligned length", r.partially_unaligned_length);
  if (r.unaligned_mis_contigs) {
    put("# unaligned mis. contigs", *r.unaligned_mis_contigs);
  } else {
    // The row is still added when the figure is absent, but holds an empty value instead of 0.
    put("# unaligned mis. contigs", std::monostate{});
  }
}

void write_ca_outputs(const std::filesystem::path& output_dir, std::string_view label, const CaOutput& out,
                      std::string_view unaligned_info, std::string_view unaligned_names) {
  namespace fs = std::filesystem;
  const fs::path reports = output_dir / "contigs_reports";
  const fs::path mapper = reports / "anchormap_output";
  std::error_code ec;
  // Creates the parent reports directory as well, and directories that already exist are no error.
  // It must come before the writes, which go to both levels.
  fs::create_directories(mapper, ec);
  if (ec) throw base::Error("cannot create " + mapper.string() + ": " + ec.message());
  const std::string l(label);
  // The view points into the buffer held by out, so nothing is copied. An unset buffer is written
  // as empty text.
  auto opt = [](const std::optional<std::string>& b) { return std::string_view(b ? *b : std::string_view()); };
  base::write_own_file(reports / ("contigs_report_" + l + ".stdout"), out.stdout_f);
  base::write_own_file(reports / ("contigs_report_" + l + ".mis_contigs.info"), opt(out.misassembly_f));
  base::write_own_file(reports / (l + ".misassemblies.gff"), opt(out.misassembly_gff_f));
  base::write_own_file(mapper / (l + ".coords.filtered"), opt(out.coords_filtered_f));
  base::write_own_file(mapper / (l + ".used_snps"), opt(out.used_snps_f));
  base::write_own_file(reports / ("all_alignments_" + l + ".tsv"), opt(out.contigview_out_f));
  base::write_own_file(reports / ("contigs_report_" + l + ".unaligned.info"), unaligned_info);
  base::write_own_file(mapper / (l + ".unaligned"), unaligned_names);
}

}  // namespace orvan::asmqual::ca
