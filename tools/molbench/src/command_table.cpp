#include "command_table.hpp"

#include "../molbench-core/src/commands/factories.hpp"

namespace orvan::molbench {

const std::vector<CommandInfo>& command_table() {
  // Declaration order is the help order. A word whose factory is empty is refused as unknown.
  static const std::vector<CommandInfo> table = {
      {"seq", "transform sequences (extract ID, filter by length, remove gaps, reverse complement...)",
       make_seq_command},
      {"stats", "simple statistics of FASTA/Q files", make_stats_command},
      {"grep", "search sequences by ID/name/sequence/sequence motifs, mismatch allowed", search_area_factory("grep")},
      {"sort", "sort sequences by id/name/sequence/length", reshape_area_factory("sort")},
      {"head", "print first N FASTA/Q records", make_head_command},
      {"sample", "sample sequences by number or proportion", search_area_factory("sample")},
      {"subseq", "get subsequences by region/gtf/bed, including flanking sequences", make_subseq_command},
      {"translate", "translate DNA/RNA to protein sequence (supporting ambiguous bases)", make_translate_command},
      {"faidx", "create the FASTA index file and extract subsequences", make_faidx_command},
      {"fx2tab", "convert FASTA/Q to tabular format (and length, GC content, average quality...)", make_fx2tab_command},
      {"tab2fx", "convert tabular format to FASTA/Q format", make_tab2fx_command},
      {"replace", "replace name/sequence by regular expression", reshape_area_factory("replace")},
      {"rmdup", "remove duplicated sequences by ID/name/sequence", make_rmdup_command},
      {"split", "split sequences into files by id/seq region/size/parts (mainly for FASTA)",
       reshape_area_factory("split")},
      {"sliding", "extract subsequences in sliding windows", make_sliding_command},
      {"locate", "", search_area_factory("locate")},
      {"common", "find common sequences of multiple files by id/name/sequence", search_area_factory("common")},
      {"rename", "rename duplicated IDs", make_rename_command},
      {"shuffle", "shuffle sequences", reshape_area_factory("shuffle")},
      {"duplicate", "duplicate sequences N times", make_duplicate_command},
      {"range", "print FASTA/Q records in a range (start:end)", make_range_command},
      {"mutate", "edit sequence (point mutation, insertion, deletion)", reshape_area_factory("mutate")},
      {"convert", "convert FASTQ quality encoding between Sanger, Solexa and Illumina", make_convert_command},
      {"sum", "compute message digest for all sequences in FASTA/Q files", make_sum_command},
      {"concat", "concatenate sequences with the same ID from multiple files", make_concat_command},
      {"fq2fa", "convert FASTQ to FASTA", make_fq2fa_command},
      {"fa2fq", "retrieve corresponding FASTQ records by a FASTA file", make_fa2fq_command},
      {"pair", "match up paired-end reads from two fastq files", search_area_factory("pair")},
      {"restart", "reset start position for circular genome", make_restart_command},
      {"sana", "définition complète des options de sana", make_sana_command},
      {"scat", "real time recursive concatenation and streaming of FASTA/Q files", make_scat_command},
      {"watch", "monitoring and online histograms of sequence features", make_watch_command},
      {"amplicon", "", search_area_factory("amplicon")},
      {"fish", "look for short sequences in larger sequences using local alignment", search_area_factory("fish")},
      {"head-genome", "print sequences of the first genome with common prefixes in name", make_head_genome_command},
      {"merge-slides", "merge sliding windows generated from the sliding command", make_merge_slides_command},
      {"split2", "split sequences into files by size/parts (FASTA, PE/SE FASTQ)", reshape_area_factory("split2")},
      {"version", "print version information", make_version_command},
      {"genautocomplete", "generate shell autocompletion script (bash|zsh|fish|powershell)",
       make_genautocomplete_command},
  };
  return table;
}

std::string canonical_command(const std::string& word) {
  if (word == "concate") return "concat";
  if (word == "rotate") return "restart";
  if (word == "dup") return "duplicate";
  if (word == "stat") return "stats";
  return word;
}

}  // namespace orvan::molbench
