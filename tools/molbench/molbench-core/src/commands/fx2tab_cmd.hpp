// The fx2tab command: one tab-separated row per record with optional computed columns.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

// Default-constructed, every flag is false and both letter lists are empty, so optional output has
// to be asked for; qual_ascii_base is the one number and starts at 33.
struct Fx2tabOpts {
  bool length = false, gc = false, gc_skew = false;
  std::vector<std::string> base_content, base_count;
  bool case_sensitive = false, only_id = false, name = false, header_line = false, alphabet = false, avg_qual = false;
  std::int64_t qual_ascii_base = 33;
  bool seq_hash = false, no_qual = false;
};

double base_content(std::string_view seq, char letter);
std::uint64_t base_count_list(std::string_view seq, std::string_view letters, bool case_sensitive);
std::string alphabet_str(std::string_view seq);
std::string format_two_decimals(double x);
std::string fx2tab_header(const Fx2tabOpts& o);
// The readers and the writer come by non-const reference, so the caller has to keep both alive for
// the whole call.
void run_fx2tab(std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out, const Fx2tabOpts& o);

}  // namespace orvan::molbench
