// The annotation steps, in the order the driver runs them, and the post-processing passes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "orvan/annotwell/core.hpp"
#include "orvan/annotwell/feature.hpp"

namespace orvan::annotwell {

// "2.6.3" -> "002006": the first two numbers of a version, zero-padded to three digits.
std::string version_code(std::string_view version);

// Unsigned decimal of at most 64 bits, optional leading "+".
std::optional<std::uint64_t> parse_u64(std::string_view text);
// Signed decimal of at most 64 bits, optional sign.
std::optional<std::int64_t> parse_i64(std::string_view text);
// Decimal floating-point text read whole.
std::optional<double> parse_f64(std::string_view text);
// Shortest decimal text that reads back to `value`, without exponent.
std::string plain_decimal(double value);

namespace fasta {
std::vector<Contig> load_contigs(const std::filesystem::path& input, const RunOptions& options);
// Throws CoreError (Io) when the file cannot be written.
void write_contigs(const std::filesystem::path& path, const std::vector<Contig>& contigs);
}  // namespace fasta

namespace trnaseek {
FeatureList run(const RunOptions& options, const std::filesystem::path& contigs_file, const ContigLengths& lengths);
// The reading of the finder's batch report (exposed for tests).
FeatureList parse_report(std::string_view text, const ContigLengths& lengths);
}  // namespace trnaseek

namespace rrnaseek {
FeatureList run(const RunOptions& options, const std::filesystem::path& contigs_file);
// The GFF3 text of the rRNA finder read back into features (exposed for tests).
FeatureList parse_gff(std::string_view text);
}  // namespace rrnaseek

namespace cmscan {
// Nothing when the step is skipped (no database folder or no model index).
std::optional<FeatureList> run(const RunOptions& options, const std::filesystem::path& contigs_file,
                               std::uint64_t total_bases, const std::unordered_set<std::string>& contig_ids,
                               const std::string& program);
}  // namespace cmscan

namespace minced {
FeatureList run(const std::filesystem::path& contigs_file, const std::string& program);
}  // namespace minced

namespace genecall {
FeatureList predict_cds(const RunOptions& options, const std::filesystem::path& contigs_file, std::uint64_t total_bases,
                        const FeatureList& avoid, const ContigLengths& lengths);
// The reading of the finder's "sco" text (exposed for tests).
FeatureList parse_sco(std::string_view text, const FeatureList& avoid, const ContigLengths& lengths);
}  // namespace genecall

namespace signalp {
std::optional<FeatureList> run(const RunOptions& options, const std::vector<Contig>& contigs,
                               const FeatureList& features, const std::string& program);
}  // namespace signalp

enum class SearchKind : std::uint8_t { Lsearch = 0, Profeng3 = 1 };

struct AnnotationDb {
  std::optional<double> evalue;
  std::filesystem::path path;
  std::string inference_prefix;
  std::optional<std::uint32_t> coverage;
  SearchKind kind = SearchKind::Lsearch;
};

namespace database {
std::vector<AnnotationDb> discover(const RunOptions& options);
// Builds the protein search database of the --proteins file where its stage looks for it (the
// output folder, base name "proteins"). Throws CoreError (ToolFailed "makelsearchdb").
void prepare_user_proteins(const RunOptions& options);
}  // namespace database

namespace cleanup {
std::string clean_product(const std::string& text);
}  // namespace cleanup

struct SearchHit {
  std::string subject;
  std::string description;
  std::uint64_t query = 0;
};

namespace annotate {
void run_cascade(const RunOptions& options, const std::vector<Contig>& contigs, FeatureList& features,
                 const std::vector<AnnotationDb>& stages);
// Applies one stage's sorted hits to the pending CDS (positions into `features`).
void apply_hits(FeatureList& features, const std::vector<std::size_t>& pending, const std::vector<SearchHit>& hits,
                const std::string& inference_prefix);
// One stage's result table read into hits, sorted by query number.
std::vector<SearchHit> read_hits(std::string_view text, SearchKind kind);
}  // namespace annotate

namespace postprocess {
void flag_possible_pseudogenes(const FeatureList& features);
void fix_colliding_gene_names(const std::vector<std::string>& contig_ids, FeatureList& features);
void assign_locus_tags(const RunOptions& options, const std::vector<std::string>& contig_ids, FeatureList& features);
}  // namespace postprocess

namespace outputs {
void write_all(const RunOptions& options, const std::vector<Contig>& contigs, FeatureList& features);
std::string gff_line(const Feature& feature);
std::string gff_attribute(std::string_view tag, const std::vector<std::string_view>& values);
std::string gff_score(double score);
std::vector<std::pair<std::string, std::string>> tbl_qualifiers(const Feature& feature);
std::optional<std::string> cog_from_db_xref(std::string_view text);
std::string feature_sequence(std::string_view contig_bases, const Feature& feature);
std::string reverse_complement(std::string_view bases);
std::string translate(std::string_view bases, std::uint8_t genetic_code);
// The FASTA record rule: ">id description" (or ">id"), then lines of 60.
void append_fasta_record(std::string& out, std::string_view id, std::string_view description,
                         std::string_view sequence);
}  // namespace outputs

std::string cds_protein(std::string_view contig_bases, const Feature& feature, std::uint8_t genetic_code);

namespace tbl2asn {
// False when the program was not found.
bool run(const RunOptions& options, const std::string& program, std::uint32_t accver, std::size_t contig_count);
}  // namespace tbl2asn

// Output folder and tool lookup.
// Throws base::Error with the context "preparing output directory".
void prepare_output_folder(const std::filesystem::path& outdir, bool force);
// Holds the output folder for one run through a lock file in it (".annotwell.lock", removed
// when the run ends): a second run into a busy folder is refused, since the runs would mix
// their files. Throws base::Error with the context "preparing output directory".
class OutputFolderLock {
 public:
  explicit OutputFolderLock(const std::filesystem::path& outdir);
  ~OutputFolderLock();
  OutputFolderLock(const OutputFolderLock&) = delete;
  OutputFolderLock& operator=(const OutputFolderLock&) = delete;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};
namespace text {
// Removes the finders' private folder of this run, made by the first step that needs it.
void remove_work_folder() noexcept;
}  // namespace text
// Every file name the run writes, deletes or replaces in the output folder (before the
// annotation stages' own temporaries are known).
std::vector<std::filesystem::path> output_names(const RunOptions& options);
bool find_on_path(const std::filesystem::path& program);
bool tool_available(const std::filesystem::path& program);
std::uint64_t count_hypothetical(const FeatureList& features);

}  // namespace orvan::annotwell
