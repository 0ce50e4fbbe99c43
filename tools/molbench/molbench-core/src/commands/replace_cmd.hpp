// The replace command: names (or FASTA sequences) rewritten by a regular expression, with
// placeholders for the record number, the file name and a key-value table, optionally only for
// records chosen by identifier, name or sequence.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "../io.hpp"
#include "edit_regex.hpp"

namespace orvan::molbench {

struct ReplaceOpts {
  std::string pattern;
  std::string replacement;
  std::int64_t nr_width = 1;
  std::string kv_file;
  bool keep_key = false;
  bool keep_untouch = false;
  std::int64_t key_capt_idx = 1;
  std::string key_miss_repl;
  bool by_seq = false;
  bool ignore_case = false;
  std::vector<std::string> f_pattern;
  std::string f_pattern_file;
  bool f_use_regexp = false;
  bool f_invert_match = false;
  bool f_by_name = false;
  bool f_by_seq = false;
  bool f_ignore_case = false;
  bool f_only_positive_strand = false;
  std::string out_file = "-";
};

struct FilterPatterns {
  std::vector<EditRegex> regexes;
  std::vector<std::string> seqs;
  std::set<std::string> ids;
  std::size_t size() const { return regexes.size() + seqs.size() + ids.size(); }
};

// Tab-separated key and value per line (further fields ignored, lines without a tab skipped, a
// later key wins); keys ASCII-lower-cased with `fold`. Throws base::Error.
std::unordered_map<std::string, std::string> read_kvs(const std::string& path, bool fold);
// The non-empty lines of a pattern file, trailing carriage returns removed. Throws base::Error.
std::vector<std::string> load_pattern_file(const std::string& path);
FilterPatterns build_filter_patterns(const ReplaceOpts& o, const std::vector<std::string>& patterns);
// True when some "(" is followed, after at least one character, by the nearest ")".
bool has_capture_group(const std::string& text);

// Edits the records of every input into `out`. Throws base::Error.
void run_replace_files(const std::vector<std::string>& inputs, OutputWriter& out, const ReplaceOpts& o);

}  // namespace orvan::molbench
