// rrnaprofile: one rRNA profile model (text form) from a reference copy and the copies it is
// built from, calibrated for E-values. scripts/make_profiles runs it for each molecule.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "model/builder.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/profile/text_io.hpp"

namespace {

std::vector<std::string> read_sequences(const std::string& path) {
  auto reader = orvan::base::FastxReader::open(path);
  std::vector<std::string> out;
  orvan::base::SeqRecord rec;
  while (reader.next(rec)) out.push_back(rec.seq);
  if (reader.format() == orvan::base::FastxFormat::fastq) throw orvan::base::Error(path + ": not FASTA");
  if (out.empty()) throw orvan::base::Error(path + ": no sequence");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("rrnaprofile: an rRNA profile model from gene copies");
  std::string name, reference, copies, output;
  double effective = 4.0;
  unsigned seed = 42;
  app.add_option("--name", name, "model name (16S_rRNA, 23S_rRNA, 5S_rRNA, ...)")->required();
  app.add_option("--reference", reference, "FASTA whose first sequence gives the model's positions")->required();
  app.add_option("--copies", copies, "FASTA of the gene copies to count")->required();
  app.add_option("--effn", effective, "weight of all copies together against the prior")->check(CLI::PositiveNumber);
  app.add_option("--seed", seed, "seed of the calibration's random sequences");
  app.add_option("-o", output, "text profile to write")->required();
  CLI11_PARSE(app, argc, argv);
  try {
    const auto ref = read_sequences(reference);
    const auto members = read_sequences(copies);
    orvan::rrnafind::model::BuildOptions options;
    options.effective_count = effective;
    auto hmm = orvan::rrnafind::model::build_model(name, ref.front(), members, options);
    orvan::rrnafind::model::calibrate(hmm, seed);
    orvan::base::write_file_atomic(output, orvan::profile::write_ascii_hmm(hmm));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
  return 0;
}
