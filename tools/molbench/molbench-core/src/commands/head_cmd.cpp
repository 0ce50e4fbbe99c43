/*
 * Copies records from the inputs until a limit shared by all of them is used up. HeadCommand::run
 * keeps one HeadProgress and hands it to run_head for each input in turn, so the inputs must be
 * processed in order.
 */
#include "head_cmd.hpp"

#include <orvan/base/error.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"

namespace orvan::molbench {

std::uint64_t run_head(LineReader& in, OutputWriter& out, std::int64_t number, HeadProgress& progress) {
  if (number < 1) throw base::Error("value of flag --number should be greater than 0");
  // -1 marks the first input, which takes the full number. If that is 10 and the input holds 4
  // records, the next one starts with 6 left.
  std::int64_t left = progress.remaining == -1 ? number : progress.remaining;
  if (left == 0) {
    // Returning before the FastxReader exists leaves the input unread once the limit is reached.
    progress.remaining = 0;
    return 0;
  }
  // One record at a time, and nothing read past the limit.
  FastxReader stream(in);
  const std::uint64_t width = config::get().line_width;
  std::uint64_t written = 0;
  FastxRecord r;
  while (left > 0 && stream.next(r)) {
    if (stream.fastq())
      write_fastq_record(out, r);
    else
      write_fasta_record(out, r, width);
    ++written;
    --left;
  }
  // Stored after the loop, so an input that ends early passes its unused share on.
  progress.remaining = left;
  return written;
}

namespace {

class HeadCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return hyphen_values_attached(
        {
            value_opt('o', "out-file", "OUT_FILE", &out_file_),
            // Any signed value is taken here; the run refuses those below 1.
            value_opt('n', "number", "NUMBER", &number_,
                      "accepte les valeurs négatives ; l'oracle les refuse ensuite avec « value of flag --number "
                      "should be greater than 0 » (head)"),
        },
        {"number"});
  }
  void run() override {
    auto out = open_writer(out_file_);
    HeadProgress progress;
    for (auto& r : open_inputs(inputs, {.text_before_header = true})) run_head(*r, *out, number_, progress);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  std::int64_t number_ = 10;
};

}  // namespace

std::unique_ptr<Command> make_head_command() { return std::make_unique<HeadCommand>(); }

}  // namespace orvan::molbench
