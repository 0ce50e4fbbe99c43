#include "sample_cmd.hpp"

#include <cmath>
#include <cstdio>
#include <orvan/base/error.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"
#include "go_rand.hpp"

namespace orvan::molbench {

std::string go_float(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.6f", x);
  return buf;
}

std::uint64_t count_records(const std::string& path) {
  // The first of two passes: a FIFO could not give its bytes to the second.
  auto in = open_reader(path, base::InputReads::repeatedly);
  RecordStream stream(*in);
  FastxRecord r;
  std::uint64_t n = 0;
  while (stream.next(r)) ++n;
  return n;
}

namespace {

// A record as the streamed modes write it: by the stream's format, FASTA wrapped at `width`.
void write_streamed(OutputWriter& out, const FastxRecord& r, bool fastq, std::uint64_t width) {
  if (fastq)
    write_fastq_record(out, r);
  else
    write_fasta_record(out, r, width);
}

}  // namespace

std::int64_t run_sample(OutputWriter& out, const SampleOpts& o) {
  if (o.inputs.size() > 1) throw base::Error("no more than one file needed (" + std::to_string(o.inputs.size()) + ")");
  // The first path of the shared resolution is the one sampled: with no input or the one input
  // "-", the files of the global list stand in its place.
  const auto files = resolve_inputs(o.inputs);
  const std::string file = files.empty() ? "-" : files.front();
  if (o.two_pass && file == "-")
    throw base::Error("two-pass mode (-2) will failed when reading from stdin. please disable flag: -2");
  if (o.number == 0 && o.proportion == 0) throw base::Error("one of flags -n (--number) and -p (--proportion) needed");
  if (o.number < 0) throw base::Error("value of -n (--number) and should be greater than 0");
  if (o.proportion < 0 || o.proportion > 1)
    throw base::Error("value of -p (--proportion) (" + go_float(o.proportion) + ") should be in range of (0, 1]");

  GoRand rng = GoRand::with_seed(o.rand_seed);
  const std::uint64_t width = config::get().line_width;
  std::int64_t written = 0;
  FastxRecord r;

  if (o.number > 0 && o.two_pass) {
    config::info("sample by number");
    config::info("first pass: counting seq number");
    const std::uint64_t n = count_records(file);
    config::info("seq number: " + std::to_string(n));
    config::info("second pass: reading and sampling");
    auto in = open_reader(file, base::InputReads::repeatedly);
    RecordStream stream(*in);
    // The 1.1 margin makes reaching `number` likely before the input ends.
    const double threshold = static_cast<double>(o.number) / static_cast<double>(n) * 1.1;
    while (stream.next(r)) {
      if (threshold < rng.float64()) continue;
      write_streamed(out, r, stream.fastq(), width);
      if (++written == o.number) break;
    }
  } else if (o.number > 0) {
    config::info("sample by number");
    config::info("loading all sequences into memory...");
    std::vector<FastxRecord> all;
    {
      auto in = open_reader(file);
      RecordStream stream(*in);
      while (stream.next(r)) all.push_back(std::move(r));
    }
    if (!all.empty()) {
      const std::uint64_t w = all.front().qual && !all.front().qual->empty() ? 0 : width;
      const double threshold = static_cast<double>(o.number) / static_cast<double>(all.size());
      for (const auto& rec : all) {
        if (threshold < rng.float64()) continue;
        if (rec.qual && !rec.qual->empty())
          write_fastq_record(out, rec);
        else
          write_fasta_record(out, rec.name, rec.seq, w);
        if (++written == o.number) break;
      }
    }
  } else {
    config::info("sample by proportion");
    auto in = open_reader(file);
    RecordStream stream(*in);
    while (stream.next(r)) {
      if (!(rng.float64() <= o.proportion)) continue;
      write_streamed(out, r, stream.fastq(), width);
      ++written;
    }
  }
  config::info(std::to_string(written) + " sequences outputted");
  return written;
}

namespace {

class SampleCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return hyphen_values_attached(
        {
            value_opt('o', "out-file", "OUT_FILE", &out_file_),
            value_opt('n', "number", "NUMBER", &o_.number,
                      "accepte les valeurs négatives ; l'oracle les refuse ensuite"),
            proportion_opt(),
            value_opt('s', "rand-seed", "RAND_SEED", &o_.rand_seed),
            flag_opt('2', "two-pass", &o_.two_pass),
        },
        {"number", "proportion", "rand-seed"});
  }
  void run() override {
    auto out = open_writer(out_file_);
    o_.inputs = inputs;
    run_sample(*out, o_);
    out->finish();
  }

 private:
  // A decimal float: digits with an optional fraction and exponent, or the words for infinity and
  // not-a-number; no hexadecimal, no payload after nan.
  Opt proportion_opt() {
    Opt o = value_opt('p', "proportion", "PROPORTION", &o_.proportion);
    o.decimal_float = true;
    return o;
  }
  std::optional<std::string> out_file_;
  SampleOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_sample_command() { return std::make_unique<SampleCommand>(); }

}  // namespace orvan::molbench
