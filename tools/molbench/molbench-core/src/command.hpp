// A subcommand as the entry sees it: its option table, its positional words and its run.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "io.hpp"

namespace orvan::molbench {

// One option of a command: its letters, its value name (empty for a switch) and where its value
// goes. Integers are signed 64-bit decimals (32-bit where the target is, a value beyond it refused
// as out of range; unsigned ones: an optional "+" and digits only), floats doubles; a list target
// collects repeats.
struct Opt {
  using Target =
      std::variant<bool*, std::string*, std::optional<std::string>*, std::int64_t*, std::optional<std::int64_t>*,
                   std::int32_t*, std::optional<std::uint64_t>*, double*, std::vector<std::string>*>;
  char short_name = 0;
  std::string long_name;
  std::string value_name;
  std::string help;
  Target target;
  // The value names a file the command reads (a pattern, region, primer or sequence file):
  // declared as an input before the command runs, so that no output of the run replaces it,
  // whichever the command opens first.
  bool names_input = false;
  // A separate next word that begins with "-" is taken as the value only when it is a negative
  // number; any other such word is an option, and this one lacks its value.
  bool negative_numbers_only = false;
  // A switch that takes no value at all: "--name=true" is refused rather than read.
  bool refuses_value = false;
  // A separate word that begins with a hyphen is not taken as the value (the option then has
  // none): such a value is given attached, as in --region=-10:-1. "-" alone is still a value.
  bool refuses_hyphen_value = false;
  // For a float: the value is read in decimal form only (no hexadecimal, no not-a-number payload).
  bool decimal_float = false;
  // An alias kept for old command lines: accepted, left out of the help page.
  bool hidden = false;
};

inline Opt switch_opt(char s, std::string l, bool* t, std::string help = {}) {
  return {s, std::move(l), {}, std::move(help), t};
}
// A switch that refuses an attached value.
inline Opt flag_opt(char s, std::string l, bool* t, std::string help = {}) {
  Opt o = switch_opt(s, std::move(l), t, std::move(help));
  o.refuses_value = true;
  return o;
}
template <typename T>
Opt value_opt(char s, std::string l, std::string value_name, T* t, std::string help = {}) {
  return {s, std::move(l), std::move(value_name), std::move(help), t};
}
// An option whose value is the path of a file the command reads.
template <typename T>
Opt input_opt(char s, std::string l, std::string value_name, T* t, std::string help = {}) {
  Opt o = value_opt(s, std::move(l), std::move(value_name), t, std::move(help));
  o.names_input = true;
  return o;
}
// A signed count whose separate next word is its value only when it reads as a negative number.
template <typename T>
Opt count_opt(char s, std::string l, std::string value_name, T* t, std::string help = {}) {
  Opt o = value_opt(s, std::move(l), std::move(value_name), t, std::move(help));
  o.negative_numbers_only = true;
  return o;
}
// The same option, accepted but not listed in the help.
inline Opt hidden_opt(Opt o) {
  o.hidden = true;
  return o;
}
// The same option refusing a separate value that begins with a hyphen.
inline Opt no_hyphen_value(Opt o) {
  o.refuses_hyphen_value = true;
  return o;
}
// `table` with each valued option refusing a separate value word that begins with a hyphen, as
// no_hyphen_value, but those whose long names are in `taking`, which take such a word as they are.
inline std::vector<Opt> hyphen_values_attached(std::vector<Opt> table,
                                               std::initializer_list<std::string_view> taking = {}) {
  for (Opt& o : table)
    if (!o.value_name.empty() && std::find(taking.begin(), taking.end(), o.long_name) == taking.end())
      o.refuses_hyphen_value = true;
  return table;
}
// A float written in decimal form: an optional sign, then digits with an optional fraction and
// exponent, or the words for infinity and not-a-number in any letter case (no hexadecimal, no
// blanks). Out of range reads as the infinity or zero it rounds to. Nothing for any other text.
std::optional<double> read_decimal_float(const std::string& text);
// The last component of a path ("x.fa.gz" of "data/run1/x.fa.gz"; trailing "/" and "." elements
// are no component), or the whole path when it has none (it ends in "..", or is a root).
std::string last_path_component(const std::string& path);
// The paths given to the input options of `options` (empty values left out).
std::vector<std::string> option_inputs(const std::vector<Opt>& options);

class Command {
 public:
  virtual ~Command() = default;
  // The option table, bound to this object's own fields.
  virtual std::vector<Opt> options() = 0;
  // A positional word after the subcommand word (input paths for most commands).
  virtual void positional(const std::string& word) { inputs.push_back(word); }
  // The value name and help text of the positional words, for the help page; an empty help
  // leaves them out of it.
  virtual std::pair<std::string, std::string> positional_help() const { return {}; }
  // The dispatch of the command: checks, output, inputs, run, flush. Failures throw base::Error.
  virtual void run() = 0;
  // False for the commands that run without the global option checks.
  virtual bool validates_config() const { return true; }

  std::vector<std::string> inputs;
};

// Ends the running command with `status` after the message it printed itself (a check that ends
// the process at once): thrown, never a call of exit, so that the command leaves through the
// entry's road like any failure and every output it staged is removed on the way.
struct CommandExit {
  int status;
};
[[noreturn]] inline void end_command(int status) { throw CommandExit{status}; }

struct CommandInfo {
  std::string name;
  std::string about;
  std::function<std::unique_ptr<Command>()> make;  // empty: the word is not available
};

// The output of a command: its own -o path, else the global one, else standard output.
std::optional<std::string> output_path(const std::optional<std::string>& own);
bool output_is_file(const std::optional<std::string>& own);
// Opens the output; refuses a file that is one of the inputs declared so far (by device and
// inode, links followed), since the rename at the end would replace the input with the output.
std::unique_ptr<OutputWriter> open_writer(const std::optional<std::string>& own);
// Declares a file output that a command writes by a path of its own (the BAM file of fish): it is
// refused when it is one of the inputs or outputs declared so far, and every input declared later
// is checked against it. "-" (standard output) is not checked.
void declare_output(const std::string& path);
// Refuses a file output that a command names itself (a part of a split, each named once) when it
// is one of the inputs declared so far.
void refuse_output_over_inputs(const std::string& path);
// Refuses, before a command clears or fills a folder of its own, an input declared so far that
// lies in it (under its own name or a link).
void refuse_inputs_in_folder(const std::string& folder);
// Refuses, before a command empties or removes a folder (an output folder under -f/--force), an
// input that lies in it through any spelling or link: one of `inputs` or one declared so far.
void refuse_emptying_folder(const std::string& folder, const std::vector<std::string>& inputs = {});
// The output folders of a run (-O/--out-dir): made when missing, and under -f/--force emptied of
// what they held. While an OutputFolders lives (the entry's, around a command's run), a forced
// folder keeps its entries until `published`, once the run's outputs have taken their names: the
// entries the outputs did not replace are removed then. A run that fails leaves the folder as it
// was, and removes the folders it made when they are still empty. Without one, a forced folder is
// emptied at once.
class OutputFolders {
 public:
  OutputFolders();
  ~OutputFolders();
  OutputFolders(const OutputFolders&) = delete;
  OutputFolders& operator=(const OutputFolders&) = delete;
  // Removes what the forced folders held before the run; throws base::Error "remove <path>: <reason>".
  void published();

 private:
  bool outer_ = false;
};
// Makes `folder` and every missing folder above it; `ec` tells a failure.
void make_output_folder(const std::string& folder, std::error_code& ec);
// Empties `folder` (see OutputFolders) once the run has succeeded. Throws base::Error
// "remove <path>: <reason>" when an entry cannot be removed (at once, without a live OutputFolders).
void empty_output_folder(const std::string& folder);
// Declares the inputs of the running command and refuses any of them that is an output opened
// so far. Commands open their outputs both before and after resolving their inputs, so each side
// checks against the other.
void declare_inputs(const std::vector<std::string>& paths);
// Forgets the declared inputs and opened outputs (at the start of each command line).
void reset_declared_files();
// ASCII letters in lower case; other bytes unchanged.
std::string ascii_lower(std::string s);
// The pieces of a text between separators, empty ones kept.
std::vector<std::string> split_on(std::string_view text, char sep);
// Every comma-separated piece of every value, in order, untrimmed, empty pieces kept.
std::vector<std::string> split_commas(const std::vector<std::string>& values);

}  // namespace orvan::molbench
