// Process-wide settings built once from the global options and read by every command.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace orvan::molbench {

enum class SeqType { automatic, dna, rna, protein, unlimit };

// The global options exactly as the command line gave them.
struct RawFlags {
  bool quiet = false;
  std::string seq_type = "auto";
  std::optional<std::int64_t> threads;
  std::int64_t line_width = 60;
  std::string id_regexp;
  bool id_ncbi = false;
  std::int64_t alphabet_guess_seq_length = 10000;
  std::string infile_list;
  bool skip_file_check = false;
  std::int64_t compress_level = -1;
  std::string out_file = "-";
};

struct Config {
  bool quiet = false;
  SeqType seq_type = SeqType::automatic;
  std::int64_t threads = 1;
  std::uint64_t line_width = 60;
  std::uint64_t alphabet_guess_seq_length = 10000;
  std::optional<std::string> infile_list;
  bool skip_file_check = false;
  std::int64_t compress_level = -1;
  std::optional<std::string> out_file;
  std::string id_pattern;  // empty: the default rule (first word of the header)
  // The identifier expression in force as text (the default one when `id_pattern` is empty).
  std::string id_pattern_text() const { return id_pattern.empty() ? "^(\\S+)\\s?" : id_pattern; }

  // Checks the raw values when `validate` is set (throws base::Error with the message);
  // otherwise falls back to usable values.
  static Config from_raw(const RawFlags& raw, bool validate);
};

std::optional<SeqType> parse_seq_type(std::string text);
// The thread count a MOLBENCH_THREADS value asks for: an optionally signed decimal; none when the
// value is absent or unusable.
std::optional<std::int64_t> threads_from_env(const char* text);

namespace config {
void install(Config c);
const Config& get();
// "[INFO]" line on standard error unless quiet.
void info(const std::string& message);
// Yellow "[WARN]" line on standard error, never silenced.
void warn(const std::string& message);
// The record identifier of a header under the global identifier rule.
std::string id_of(const std::string& header);
}  // namespace config

}  // namespace orvan::molbench
