// Help texts of a mapping run: its options and the tab-separated table's column flags.
#include <string>
#include <vector>

#include "orvan/refhits/mapping_options.hpp"

namespace orvan::refhits {

namespace {

// Builds two help texts as plain strings in which every line starts with "#", and leaves printing
// them to the caller. The option list is kept as data in titled sections, and usage_text walks it
// in order, sending each entry through the same row formatter as the heading line. The help on
// column flags is separate: it derives each flag's number from the column's place in a list.
// Nothing here parses options, so a default shown is only text and does not follow a change in the
// code that applies it.
struct Row {
  const char* option;
  const char* description;
  const char* shown_default;
};

// The title is stored without its colon, which usage_text adds, and the rows are printed in the
// order they are held.
struct Section {
  const char* title;
  std::vector<Row> rows;
};

// Right-aligns the option in 16 characters and left-aligns the description in 32, with a tab after
// each: "-i" gets 14 spaces before it, "Output prefix" 19 after it. The default comes last without
// padding, so an empty one leaves the line ending in a tab.
std::string row_text(const char* option, const char* description, const char* shown_default) {
  // Descriptions longer than the column are written whole.
  std::string out = "# ";
  std::string opt = option;
  // The size is unsigned, so for an option over 16 characters the subtraction would wrap to a huge
  // count and the string constructor would throw. The test leaves such an option whole instead.
  if (opt.size() < 16) out += std::string(16 - opt.size(), ' ');
  out += opt + "\t";
  std::string desc = description;
  out += desc;
  // Padding follows the text here, so the default starts in the same place for any description of
  // up to 32 characters.
  if (desc.size() < 32) out += std::string(32 - desc.size(), ' ');
  out += "\t";
  out += shown_default;
  out += "\n";
  return out;
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// An option may stand in more than one section, as -ml does with two descriptions, and is printed
// in each; a changed default then has to be edited in each place.
const std::vector<Section>& sections() {
  static const std::vector<Section> all = {
      {"Input",
       {{"-i", "Single end input(s)", "stdin"},
        {"-ipe", "Paired end input(s)", ""},
        {"-int", "Interleaved input(s)", ""}}},
      {"Output",
       {{"-o", "Output prefix", ""},
        {"-ef", "Output additional features", "False"},
        {"-vcf", "Output vcf file, 2 to apply FT", "False"},
        {"-sam", "Output sam, 4/2096 for mapped/aligned", "False"},
        {"-nc", "No consensus file", "False"},
        {"-na", "No aln file", "False"},
        {"-nf", "No frag file", "False"},
        {"-matrix", "Output assembly matrix", "False"},
        {"-a", "Output all template mappings", "False"},
        {"-and", "Use both mrs and p-value on consensus", "or"},
        {"-oa", "Use neither mrs or p-value on consensus", "False"},
        {"-tsv", "Tsv flag", "0"},
        {"-tsvh", "Help on -tsv", ""}}},
      {"Consensus",
       {{"-bc", "Minimum support to call bases", "0"},
        {"-bcNano", "Altered indel calling for ONT data", "False"},
        {"-bcd", "Minimum depth to cal bases", "1"},
        {"-bcg", "Maintain insignificant gaps", "False"},
        {"-ID", "Minimum consensus ID", "1.0%"},
        {"-md", "Minimum depth", "0.0"},
        {"-dense", "Skip insertion in consensus", "False"},
        {"-ref_fsa", "Use n's on indels", "False"}}},
      {"General",
       {{"-t_db", "Template DB", ""},
        {"-p", "P-value", "0.05"},
        {"-shm", "Use DB in shared memory", "0"},
        {"-mmap", "Memory map *.comp.b", "False"},
        {"-tmp", "Set directory for temporary files", ""},
        {"-mf", "Max number of fragments to store in memory", "1000000"},
        {"-t", "Number of threads", "1"},
        {"-status", "Extra status", "False"},
        {"-verbose", "Extra verbose", "False"},
        {"-c", "Citation", ""},
        {"-v", "Version", ""},
        {"-h", "Shows this help message", ""}}},
      {"Template mapping",
       {{"-VozArevo", "VozArevo version", "1"},
        {"-mem_mode", "Base VozArevo on template mappings", "False"},
        {"-proxi", "Proximity scoring (negative for soft)", "False/1.0"},
        {"-ex_mode", "Searh kmers exhaustively", "False"},
        {"-deCon", "Remove contamination", "False"},
        {"-Sparse", "Only count kmers", "False"},
        {"-ss", "Sparse sorting (q,c,d)", "q"},
        {"-Mt1", "Map everything to one template", "False/0"},
        {"-pm", "Pairing method (p,u,f)", "u"},
        {"-1t1", "One query to one template", "False"},
        {"-hmm", "Use a HMM to assign template(s)", "False"},
        {"-ck", "Count k-mers over pseudo alignment", "False"},
        {"-localopen", "Penalty for opening a local chain", "6"},
        {"-mct", "Max overlap between templates", "0.1"},
        {"-lc", "Length corrected template chaining", "False"}}},
      {"Chaining",
       {{"-k", "K-mersize", "DB defined"},
        {"-ts", "Trim front of seeds", "0"},
        {"-ssa", "Seeds soround alignments", "False"},
        {"-ex_mode", "Searh kmers exhaustively", "False"},
        {"-fpm", "Pairing method (p,u,f)", "u"},
        {"-mq", "Minimum mapping quality", "0"},
        {"-localopen", "Penalty for local opening", "6"}}},
      {"Alignment",
       {{"-ca", "Circular alignments", "False"},
        {"-mrs", "Minimum relative alignment score", "0.5"},
        {"-mrc", "Minimum query coverage", "0.0"},
        {"-ml", "Minimum alignment length", "16"},
        {"-reward", "Score for match", "1"},
        {"-penalty", "Penalty for mismatch", "2"},
        {"-gapopen", "Penalty for gap opening", "3"},
        {"-gapextend", "Penalty for gap extension", "1"},
        {"-per", "Reward for pairing reads", "7"},
        {"-Npenalty", "Penalty matching N", "0"},
        {"-transition", "Penalty for transition", "2"},
        {"-transversion", "Penalty for transversion", "2"},
        {"-sasm", "Skip alignment", "False"}}},
      {"Trimming",
       {{"-mp", "Minimum phred score", "20"},
        {"-mi", "Minimum internal phred score", "0"},
        {"-eq", "Minimum avg. quality score", "0"},
        {"-5p", "Trim 5 prime", "0"},
        {"-3p", "Trim 3 prime", "0"},
        {"-ml", "Minimum length", "16"},
        {"-xl", "Maximum length on se", "2147483647"},
        {"-boot", "Bootstrap sub-sequence", "False"}}},
      {"Presets",
       {{"-apm", "Sets both pm and fpm", "u"},
        {"-arvex", "Set ARVEX penalties and rewards", "False"},
        {"-velmora2", "Set 2ng gen Velmora preset", "False"},
        {"-velmora3", "Set 3rd gen Velmora preset", "False"},
        {"-ont", "Set 3rd gen genefinding preset", "False"}}},
  };
  return all;
}

}  // namespace

std::string usage_text() {
  std::string out =
      std::string("# REFHITS-") + kRefhitsVersion + " maps and/or aligns raw reads to a template database.\n";
  // The headings go through row_text like the options, so a change to its widths moves both
  // together.
  out += row_text("Options:", "Desc:", "Default:");
  for (const auto& section : sections()) {
    // The lone "#" line sets a section off from whatever precedes it, including the headings
    // before the first one.
    out += std::string("#\n# ") + section.title + ":\n";
    for (const auto& r : section.rows) out += row_text(r.option, r.description, r.shown_default);
  }
  out += "#\n";
  return out;
}

// Each column owns one bit, so a sum of the listed numbers names exactly one set of columns: 1 +
// 1024 = 1025 stands for Template_Name and Score.
std::string tsv_flag_help() {
  // The order fixes the numbers, since the entry at index i is shown as 1 << i. A name inserted in
  // the middle would double the number of every column after it.
  static const char* const columns[] = {
      "Template_Name",  "Template_Length", "Template_Identity", "Template_Coverage", "Template_Depth", "Query_Identity",
      "Query_Coverage", "Query_Depth",     "Read_Count_Map",    "Read_Count_Aln",    "Score",          "Expected",
      "q_value",        "p_value",         "VozArevo_Score",    "VozArevo_Quality"};
  std::string out = "# Tsv flags, add to combine:\n#\n";
  // The bound has to match the 16 names above; a larger one would read past the array.
  for (int bit = 0; bit < 16; ++bit) {
    std::string value = std::to_string(1 << bit);
    // resize pads on the right, and would cut a number of more than 8 digits; the largest here,
    // 32768, has five.
    value.resize(8, ' ');
    out += "# " + value + "\t" + columns[bit] + "\n";
  }
  out += "#\n";
  return out;
}

}  // namespace orvan::refhits
