/*
 * Writes the leading records whose descriptions begin with the same words and stops writing at the
 * first that breaks the pattern. run_head_genome cuts the description from each header, splits it
 * into words and asks GenomeWords whether a new genome begins. One GenomeWords serves all inputs
 * of a command, so a genome may continue from one input into the next.
 */
#include "head_genome_cmd.hpp"

#include <orvan/base/error.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"

namespace orvan::molbench {

// Compares with the first record's words, not the previous record's. If the first is "a b c" and
// the second "a b d", the shared count becomes 2; a third "a b c" shares 3 and therefore starts
// another genome. The minimum must be at least 1, or a shared count of 0 would look like one not
// fixed yet.
bool GenomeWords::starts_other_genome(const std::vector<std::string>& words, std::int64_t mini_common_words) {
  if (!first_words) {
    first_words = words;
    return false;
  }
  const auto& f = *first_words;
  const std::size_t n = std::min(f.size(), words.size());
  std::size_t i = 0;
  while (i < n && f[i] == words[i]) ++i;
  // The second record fixes the shared count; every later one must match it exactly.
  if (static_cast<std::int64_t>(i) < mini_common_words || (common != 0 && common != i)) {
    done = true;
    return true;
  }
  if (common == 0) common = i;
  return false;
}

std::string description_of(const std::string& header) {
  if (config::get().id_pattern_text() != "^(\\S+)\\s?") return {};
  const std::size_t gap = header.find_first_of(" \t");
  if (gap == std::string::npos) return {};
  const std::size_t from = header.find_first_not_of(" \t", gap);
  // A header with only blanks after its identifier gives an empty description, which
  // run_head_genome refuses.
  return from == std::string::npos ? std::string() : header.substr(from);
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t s = text.find_first_not_of(" \t", i);
    if (s == std::string_view::npos) break;
    std::size_t e = text.find_first_of(" \t", s);
    if (e == std::string_view::npos) e = text.size();
    words.emplace_back(text.substr(s, e - s));
    i = e;
  }
  return words;
}

std::uint64_t run_head_genome(LineReader& in, OutputWriter& out, std::int64_t mini_common_words, GenomeWords& state) {
  if (mini_common_words < 1) throw base::Error("value of flag --mini-common-words should be greater than 0");
  // Inputs after the one where the genome ended are not read at all.
  if (state.done) return 0;
  RecordStream records(in);
  const std::uint64_t width = config::get().line_width;
  std::uint64_t written = 0;
  bool other = false;  // past the first genome: the rest is read through, a bad record still fails
  FastxRecord r;
  while (records.next(r)) {
    if (other) continue;
    const std::string desc = description_of(r.name);
    if (desc.empty()) throw base::Error("no description: " + config::id_of(r.name));
    // The record that starts the other genome is not written.
    if (state.starts_other_genome(split_words(desc), mini_common_words)) {
      other = true;
      continue;
    }
    write_record(out, r, width);
    ++written;
  }
  return written;
}

namespace {

class HeadGenomeCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return hyphen_values_attached(
        {
            value_opt('o', "out-file", "OUT_FILE", &out_file_),
            count_opt('m', "mini-common-words", "MINI_COMMON_WORDS", &mini_common_words_),
        },
        {"mini-common-words"});
  }
  void run() override {
    auto out = open_writer(out_file_);
    GenomeWords state;
    for (auto& r : open_inputs(inputs, {.text_before_header = true, .carriage_returns = true}))
      run_head_genome(*r, *out, mini_common_words_, state);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  std::int64_t mini_common_words_ = 1;
};

}  // namespace

std::unique_ptr<Command> make_head_genome_command() { return std::make_unique<HeadGenomeCommand>(); }

}  // namespace orvan::molbench
