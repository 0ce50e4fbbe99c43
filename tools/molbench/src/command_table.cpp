/*
 * Holds the one list of subcommand words that both the argument parser and the help texts work
 * from. The parser first passes the typed word through canonical_command, then searches the table
 * for an exact name and calls that entry's factory to make the command. Root help prints the
 * entries in the order they stand here, and an empty description simply leaves the word alone on
 * its line. Aliases live outside the table, which keeps them out of the help.
 */
#include "command_table.hpp"

#include "../molbench-core/src/commands/factories.hpp"

namespace orvan::molbench {

// The table is built on the first call and lives until the program ends. Callers rely on that: the
// parser keeps a pointer to the chosen entry and reads its name and description later for the
// command's help, so returning a fresh vector by value would leave that pointer dangling. Rows
// that go through an area factory repeat their own word as its argument, so renaming such a
// command touches both places.
const std::vector<CommandInfo>& command_table() {
  // Declaration order is the help order. A word whose factory is empty is refused as unknown.
  static const std::vector<CommandInfo> table = {
      {"seq", "", make_seq_command},
      {"stats", "print one table row per input file: record count and length figures", make_stats_command},
      {"grep", "keep the records whose identifier, header or sequence matches a pattern", search_area_factory("grep")},
      {"sort", "", reshape_area_factory("sort")},
      {"head", "write the first records of the input", make_head_command},
      {"sample", "keep a random subset of the records, by count or by proportion", search_area_factory("sample")},
      {"subseq", "cut regions out of sequences, by position or by BED/GTF features, with flanks", make_subseq_command},
      {"translate", "turn nucleotide sequences into amino acids by a genetic code", make_translate_command},
      {"faidx", "build a FASTA index and read whole records or regions through it", make_faidx_command},
      {"fx2tab", "write each record as one tab-separated line, with optional computed columns", make_fx2tab_command},
      {"tab2fx", "turn tab-separated lines back into FASTA or FASTQ records", make_tab2fx_command},
      {"replace", "", reshape_area_factory("replace")},
      {"rmdup", "drop the records whose identifier, header or sequence was seen before", make_rmdup_command},
      {"split", "cut each input into part files by record count, part count, identifier or region letters",
       reshape_area_factory("split")},
      {"sliding", "write the fixed-width windows of every sequence at a fixed step", make_sliding_command},
      {"locate", "", search_area_factory("locate")},
      {"common", "keep the records found in every input file, by identifier, header or sequence",
       search_area_factory("common")},
      {"rename", "", make_rename_command},
      {"shuffle", "developer note: the parsed values fill both the option record and the shared settings slot",
       reshape_area_factory("shuffle")},
      {"duplicate", "write every record a given number of times", make_duplicate_command},
      {"range", "write the records between two positions of the input, counted from either end", make_range_command},
      {"mutate", "", reshape_area_factory("mutate")},
      {"convert", "rewrite FASTQ qualities from one encoding into another", make_convert_command},
      {"sum", "", make_sum_command},
      {"concat", "join the sequences that share an identifier across several files", make_concat_command},
      {"fq2fa", "write FASTQ records as FASTA, qualities left out", make_fq2fa_command},
      {"fa2fq", "", make_fa2fq_command},
      {"pair", "match the reads of two paired files by identifier into two outputs that keep mates in step",
       search_area_factory("pair")},
      {"restart", "", make_restart_command},
      {"sana", "définition complète des options de sana", make_sana_command},
      {"scat", "developer note: the complete settings wait in the shared settings slot for the run to take back",
       make_scat_command},
      {"watch", "report a running histogram of one measure of every record (length, quality, GC)", make_watch_command},
      {"amplicon", "", search_area_factory("amplicon")},
      {"fish", "align short query sequences against every record and list the hits", search_area_factory("fish")},
      {"head-genome", "write the leading records that belong to the first genome of the input",
       make_head_genome_command},
      {"merge-slides", "", make_merge_slides_command},
      {"split2", "", reshape_area_factory("split2")},
      {"version", "", make_version_command},
      {"genautocomplete", "", make_genautocomplete_command},
  };
  return table;
}

// Matching is exact and case-sensitive, and any other word comes back unchanged, to be accepted or
// refused by the table search. The result is not resolved a second time, so each alias must map
// straight to a name in the table. For example "dup" becomes "duplicate", and the usage line of
// its help then shows "duplicate".
std::string canonical_command(const std::string& word) {
  if (word == "concate") return "concat";
  if (word == "rotate") return "restart";
  if (word == "dup") return "duplicate";
  if (word == "stat") return "stats";
  return word;
}

}  // namespace orvan::molbench
