// Line and field helpers shared by the readers of the finders' outputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::annotwell::text {

// Lines cut at "\n", one "\r" before it dropped; a last line without "\n" is kept.
std::vector<std::string_view> lines(std::string_view text);
// Pieces between every `separator` (empty pieces kept).
std::vector<std::string_view> split(std::string_view text, std::string_view separator);
// Pieces between runs of ASCII white space.
std::vector<std::string_view> split_ascii_ws(std::string_view text);
std::string_view trim_ascii(std::string_view text);
std::string lower_ascii(std::string_view text);
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);
// Small patterns, found leftmost first (the forms a regular expression would find):
// the first `digits sep digits` (two groups), the first `word-word` (word characters being ASCII
// letters, digits and "_"), the first `prefix digits`, and every "n" followed by digits replaced.
std::optional<std::pair<std::string_view, std::string_view>> number_pair(std::string_view text, char sep);
std::optional<std::string_view> word_pair(std::string_view text);
std::optional<std::string_view> prefixed_number(std::string_view text, std::string_view prefix);
std::string replace_n_numbers(std::string_view text, std::string_view with);
// The system's temporary folder.
std::filesystem::path temp_folder();
// The finders' report files of this run, each under a fixed name inside a folder of the run's
// own, made with owner-only rights in the temporary folder at first use, so that no planted
// file or link sits where a finder writes. The folder and its files are removed by
// `remove_work_folder` and when the process is ended by SIGINT, SIGTERM or SIGHUP. `name` must
// be one of "trnaseek.txt", "genecall.sco" or "rrnaseek.tblout". Throws CoreError (Io).
std::filesystem::path work_file(std::string_view name);
// Removes a work file when the step that wrote it ends, however it ends.
class WorkFileRemover {
 public:
  explicit WorkFileRemover(std::filesystem::path path) : path_(std::move(path)) {}
  ~WorkFileRemover() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  WorkFileRemover(const WorkFileRemover&) = delete;
  WorkFileRemover& operator=(const WorkFileRemover&) = delete;

 private:
  std::filesystem::path path_;
};
// The parts the rRNA finder may write beside its table ("part-<i>.hmm", "part-<i>.tblout").
inline constexpr std::size_t kRrnaParts = 8;
// The run's folder itself (made at first use); throws CoreError (Io).
std::filesystem::path work_folder();
void remove_work_folder() noexcept;
// The output folder's lock file to remove too when a signal ends the process (empty: none).
void remove_lock_on_signal(const std::filesystem::path& lock);
// Reads a whole input of at most `limit` bytes; a larger or endless input fills `error` and
// returns false without holding more than the limit.
bool read_bounded(const std::filesystem::path& path, std::uint64_t limit, std::string& data, std::string& error);
// The most input bytes a run may hold: a quarter of the memory the process may use (physical
// memory, lowered by an address-space limit), the contigs being held about three times over.
std::uint64_t input_limit();
// Writes a whole file through the house's atomic replace; throws CoreError (Io).
void write_output(const std::filesystem::path& path, std::string_view data);
// The same for a scratch file this process reads back and removes: not forced to disk.
void write_scratch(const std::filesystem::path& path, std::string_view data);
// Reads a whole file; throws std::system_error-free: returns false and fills `error` on failure.
bool read_whole(const std::filesystem::path& path, std::string& data, std::string& error);

}  // namespace orvan::annotwell::text
