// The reports of one searched record: the batch report and the interactive text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/reader.hpp"

namespace orvan::trnaseek {

struct SearchSwitches;
struct Gene;
struct Annotation;

// What the reports need of a searched record.
struct RecordInfo {
  std::string name;
  std::int64_t length = 0;
  int number = 0;                       // from 1, in input order
  std::vector<Annotation> annotations;  // the features of a GenBank record
};

// The batch lines (or FASTA-only records) of one record, and its counts toward the totals.
void write_batch_record(const RecordInfo& record, std::vector<Gene>& genes, SearchSwitches& sw);
// The interactive text of one record and its summary, counting toward the totals.
void display_gene_set(const RecordInfo& record, std::vector<Gene>& genes, SearchSwitches& sw);

// "[start,stop]" or "c[start,stop]"; on a linear sequence a start below 1 is lowered by one more.
std::string location_text(const Gene& g, const SearchSwitches& sw);
// The tag peptide of a tmRNA in one-letter codes as the batch report writes it, and its end
// (1-based, the stop codons that follow the frame included).
std::string batch_tag_peptide(const Gene& g, int code, int& tag_end);

}  // namespace orvan::trnaseek
