// The translate command: nucleotide records into amino acids, by frame and genetic code.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

struct TranslateOpts {
  std::vector<std::string> inputs;
  std::vector<std::string> frame{"1"};
  std::int64_t transl_table = 1;
  bool trim = false, clean = false, allow_unknown_codon = false, init_codon_as_m = false;
  std::int64_t list_transl_table = -1, list_transl_table_amb = -1;
  bool append_frame = false, out_subseqs = false;
  std::int64_t min_len = 0;
  bool skip_translate_errors = false;
};

// Identifier and description of a header (the description starts after the blanks that follow
// the identifier).
std::pair<std::string, std::string> parse_id_and_desc(const std::string& header);
// The frames to translate, in order; throws base::Error on an unreadable or unknown frame.
std::vector<int> parse_frames(const std::vector<std::string>& texts);
void run_translate(OutputWriter& out, const TranslateOpts& o);

}  // namespace orvan::molbench
