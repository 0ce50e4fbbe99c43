// The fq2fa command: FASTQ (or FASTA) records written as FASTA, each sequence on one line.
#include <orvan/base/error.hpp>

#include "../../../src/inputs.hpp"
#include "../fastx.hpp"
#include "factories.hpp"

namespace orvan::molbench {

namespace {

void run_fq2fa(LineReader& in, OutputWriter& out) {
  FastxReader reader(in);
  FastxRecord r;
  while (reader.next(r)) write_fasta_record(out, r, 0);
}

class Fq2faCommand final : public Command {
 public:
  // The output file is not taken from a separate word that begins with a hyphen ("-" alone is one).
  std::vector<Opt> options() override { return hyphen_values_attached({value_opt('o', "out-file", "OUT_FILE", &out_file_)}); }
  void run() override {
    auto out = open_writer(out_file_);
    // Every input is opened before any is read, and none is refused for how it starts: what does
    // not begin with "@" goes to the FASTA reader, which drops the lines before its first header.
    std::vector<std::unique_ptr<LineReader>> readers;
    for (const auto& p : resolve_inputs(inputs)) readers.push_back(open_reader(p));
    for (auto& r : readers) run_fq2fa(*r, *out);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
};

}  // namespace

std::unique_ptr<Command> make_fq2fa_command() { return std::make_unique<Fq2faCommand>(); }

}  // namespace orvan::molbench
