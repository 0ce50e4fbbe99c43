// The seq command: filter records by length and quality, reshape and rewrite them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../fastx.hpp"
#include "../io.hpp"
#include "alphabet.hpp"

namespace orvan::molbench {

// Holds the seq command's settings together with its input and output paths; seq_opts_from turns
// them into a SeqOpts, the form run_seq takes for each input. The two structs repeat their
// defaults, so a default changed here needs the same change there.
struct SeqArgs {
  std::vector<std::string> inputs;
  std::int64_t min_len = -1;
  std::int64_t max_len = -1;
  std::optional<std::string> out_file;
  bool reverse = false, complement = false, only_id = false, only_name = false, only_seq = false, only_qual = false,
       upper_case = false, lower_case = false, remove_gaps = false;
  std::string gap_letters = "- \t.";
  bool dna2rna = false, rna2dna = false, color = false;
  std::int64_t qual_ascii_base = 33;
  double min_qual = -1, max_qual = -1;
  bool validate_seq = false;
};

// Names no files, but adds line_width, which SeqArgs lacks.
struct SeqOpts {
  std::string gap_letters = "- \t.";
  std::int64_t min_len = -1, max_len = -1;
  std::uint64_t line_width = 60;
  // The byte that stands for quality 0: at 33, the character 'I' (73) reads as quality 40.
  std::int64_t qual_ascii_base = 33;
  double min_qual = -1, max_qual = -1;
  bool reverse = false, complement = false, only_id = false, only_name = false, only_seq = false, only_qual = false,
       upper_case = false, lower_case = false, remove_gaps = false, dna2rna = false, rna2dna = false,
       validate_seq = false, color = false;
};

std::optional<std::string> validate_seq_opts(const SeqOpts& o);
std::optional<std::string> validate_seq_case_opts(const SeqOpts& o);
void emit_seq_warnings(const SeqArgs& a);
double avg_qual(const std::optional<std::string>& qual, std::int64_t base);
// Indexed by byte value, so a plain char must be cast to unsigned char first; a negative one would
// index outside the table.
std::array<unsigned char, 256> complement_table(Alphabet a);
std::string wrap_bytes(const std::string& text, std::uint64_t width);
SeqOpts seq_opts_from(const SeqArgs& a, bool output_is_file);
// Processes one input into `out`; returns the number of records written.
std::uint64_t run_seq(LineReader& in, OutputWriter& out, const SeqOpts& o);

}  // namespace orvan::molbench
