// rrnaprofile: makes the rRNA finder's profile files. Without a subcommand it writes one profile
// model (text form) made from a reference copy and the copies it is built from, calibrated for
// E-values; "find" runs the finder with a profile file and prints its GFF3, so that a first
// model can gather the copies of the next. scripts/make_profiles.py drives both.
#include <cstdio>
#include <string>
#include <vector>

#include "model/builder.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/cli.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/profile/text_io.hpp"
#include "orvan/rrnaseek/rrnafind.hpp"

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
  orvan::base::start_program(argc, argv);
  orvan::base::cli::App app("rrnaprofile: the rRNA finder's profile files");
  // Without a subcommand: one profile model from gene copies.
  std::string name, reference, copies, output;
  double effective = 4.0;
  unsigned seed = 42;
  app.add_option("--name", name, "model name (16S_rRNA, 23S_rRNA, 5S_rRNA, ...)");
  app.add_option("--reference", reference, "FASTA whose first sequence gives the model's positions");
  app.add_option("--copies", copies, "FASTA of the gene copies to count");
  app.add_option("--effn", effective, "weight of all copies together against the prior")
      ->check(orvan::base::cli::positive_number());
  app.add_option("--seed", seed, "seed of the calibration's random sequences");
  app.add_option("-o", output, "text profile to write");
  bool protein = false;
  std::string description;
  app.add_flag("--protein", protein, "the copies are proteins");
  app.add_option("--description", description, "the model's description line");
  app.require_subcommand(0, 1);
  auto* find = app.add_subcommand("find", "the finder's GFF3 of a FASTA file");
  std::string profile_file, fasta;
  unsigned threads = 1;
  find->add_option("profile", profile_file, "text profile file")->required();
  find->add_option("fasta", fasta, "FASTA file to search")->required();
  find->add_option("--cpus", threads, "threads");
  try {
    app.parse(argc, argv);
  } catch (const orvan::base::cli::ParseError& e) {
    return app.exit(e);
  }
  try {
    if (find->parsed()) {
      // The features go to the standard output: refused before the search when it was closed.
      orvan::base::claim_standard_output("the features");
      // The finder reads its sequences as plain text: a compressed file is named as such, where
      // its bytes were shown as a line before the first header.
      if (const auto c = orvan::base::file_compression(fasta); c != orvan::base::Compression::none)
        throw orvan::base::Error(fasta + ": " +
                                 orvan::base::compressed_input_reason(c, "rrnaprofile find", "plain FASTA"));
      const std::string gff = orvan::rrnafind::run(profile_file, fasta, threads);
      std::fwrite(gff.data(), 1, gff.size(), stdout);
      if (std::fflush(stdout) != 0) throw orvan::base::Error("cannot write the standard output");
      return 0;
    }
    if (name.empty() || reference.empty() || copies.empty() || output.empty()) {
      std::fprintf(stderr, "%s", app.help().c_str());
      std::fprintf(stderr, "Error: --name, --reference, --copies and -o are required\n");
      return 2;
    }
    // The profile must not replace a FASTA it is made from (under its own name or a link).
    orvan::base::refuse_outputs_over_inputs({reference, copies}, {output});
    const auto ref = read_sequences(reference);
    const auto members = read_sequences(copies);
    orvan::rrnafind::model::BuildOptions options;
    options.effective_count = effective;
    options.protein = protein;
    options.description = description;
    auto hmm = orvan::rrnafind::model::build_model(name, ref.front(), members, options);
    orvan::rrnafind::model::calibrate(hmm, seed);
    orvan::base::write_file_atomic(output, orvan::profile::write_ascii_hmm(hmm));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
  return 0;
}
