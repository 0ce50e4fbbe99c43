/*
 * Repeats each FASTA or FASTQ record a given number of times; the command opens one writer, passes
 * the inputs through run_duplicate in turn, and finishes the output after the last.
 */
#include "duplicate_cmd.hpp"

#include <orvan/base/error.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"

namespace orvan::molbench {

std::uint64_t run_duplicate(LineReader& in, OutputWriter& out, std::int64_t times) {
  if (times < 1) throw base::Error("value of flag --times should be greater than 0");
  RecordStream reader(in);
  const std::uint64_t width = config::get().line_width;
  std::uint64_t written = 0;
  FastxRecord r;
  while (reader.next(r))
    for (std::int64_t k = 0; k < times; ++k, ++written) write_record(out, r, width);
  return written;
}

namespace {

class DuplicateCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return hyphen_values_attached(
        {
            value_opt('o', "out-file", "OUT_FILE", &out_file_),
            count_opt('n', "times", "TIMES", &times_),
        },
        {"times"});
  }
  void run() override {
    auto out = open_writer(out_file_);
    for (auto& r : open_inputs(inputs, {.text_before_header = true, .carriage_returns = true}))
      run_duplicate(*r, *out, times_);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  // The default of 1 writes each record once, so the records pass through without repeats.
  std::int64_t times_ = 1;
};

}  // namespace

std::unique_ptr<Command> make_duplicate_command() { return std::make_unique<DuplicateCommand>(); }

}  // namespace orvan::molbench
