// The per-template results of a mapping run once every fragment has its template: the walk over
// the templates that decides, assembles and writes each one's rows, texts and per-read lines.
// The standard run and the split-database run share it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "orvan/refhits/align.hpp"
#include "orvan/refhits/assembly.hpp"
#include "orvan/refhits/mapping_options.hpp"
#include "orvan/refhits/variant_rows.hpp"
#include "orvan/refhits/vozarevo.hpp"

namespace orvan::refhits {

class MatrixEventFile;
class ResultStream;

// The settings a run's options give the alignment, the consensus and the variant rows.
align::AlignSettings align_settings_of(const MappingOptions& o);
assembly::ConsensusSettings consensus_settings_of(const MappingOptions& o);
VcfSettings vcf_settings_of(const MappingOptions& o);
vozarevo::Settings vozarevo_settings_of(const MappingOptions& o);

struct TemplateWalk {
  const MappingOptions* options = nullptr;
  std::uint32_t n = 0;                                  // template numbers 0 .. n-1
  const std::vector<std::uint32_t>* lengths = nullptr;  // by template number
  const std::vector<std::string>* names = nullptr;      // by template number - 1
  const vozarevo::Tallies* tallies = nullptr;
  std::vector<vozarevo::File>* batches = nullptr;  // the assignment's batch files
  // The k-mer index of an accepted template (loaded on first use).
  std::function<const align::HashMapCci&(std::uint32_t)> template_index;
  // Split-database run: the numbers that open a later part are no templates.
  bool split_db = false;
  std::vector<std::uint32_t> part_starts;
  bool want_fsa = true, want_aln = true;
  MatrixEventFile* matrix_events = nullptr;
  std::FILE* sam_out = nullptr;  // where the SAM text is emptied after each template
  // Where the result texts are emptied as they grow (from `open_result_files`); none keeps them whole.
  ResultStream* results = nullptr;
  // The run's threads, which assemble a template's fragments (a pool is made without it).
  base::ThreadPool* pool = nullptr;
};

// The result texts, headers already in place; rows are appended.
struct ResultTexts {
  std::string res, fsa, aln, frag, tsv, vcf, mapstat, sam, mat;
};

// Opens the result files the options ask for under temporary names, before the walk that fills them.
void open_result_files(const MappingOptions& o, const TemplateWalk& walk, ResultStream& files);
// Writes what is left of the texts and `mappings` (the all-mappings text, ".frag_raw.gz" with "-a")
// and gives every result file its final name, all together once each one is whole.
void write_result_files(const MappingOptions& o, const TemplateWalk& walk, ResultTexts& texts, std::string& mappings,
                        ResultStream& files);

// Walks templates 1 .. n-1 in order. Progress lines ("-verbose") go to `err`. Throws on failure.
void write_template_results(const TemplateWalk& walk, ResultTexts& texts, std::ostream& err);

}  // namespace orvan::refhits
