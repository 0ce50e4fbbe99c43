// profsearch: the profile search program on its own command line.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "orvan/base/error.hpp"
#include "orvan/profile/profsearch.hpp"

int main(int argc, char** argv) {
  using orvan::profile::ProfsearchArgs;
  ProfsearchArgs a;
  CLI::App app("profsearch: search profile(s) against a sequence database");
  std::string hmm_file, seq_file, output, tblout, domtblout;
  std::optional<double> e_value, inc_e, dom_e, incdom_e, z, dom_z, f1, f2, f3;
  std::optional<std::uint64_t> textw, threads;
  std::optional<std::int32_t> seed;
  app.add_option("hmmfile", hmm_file, "text profile library")->required();
  app.add_option("seqfile", seq_file, "FASTA target sequences")->required();
  app.add_option("-o", output, "report file (standard output by default)");
  app.add_option("--tblout", tblout, "per-sequence table");
  app.add_option("--domtblout", domtblout, "per-domain table");
  app.add_option("-E", e_value, "sequence reporting E-value");
  app.add_option("--incE", inc_e, "sequence inclusion E-value");
  app.add_option("--domE", dom_e, "domain reporting E-value");
  app.add_option("--incdomE", incdom_e, "domain inclusion E-value");
  app.add_option("-Z", z, "search space size for sequence E-values");
  app.add_option("--domZ", dom_z, "search space size for domain E-values");
  app.add_option("--F1", f1, "MSV filter P-value threshold");
  app.add_option("--F2", f2, "Viterbi filter P-value threshold");
  app.add_option("--F3", f3, "Forward filter P-value threshold");
  app.add_option("--textw", textw, "report line width (0: unlimited)");
  app.add_option("--cpu", threads, "worker threads");
  app.add_option("--seed", seed, "seed of the stochastic traceback");
  app.add_flag("--notextw", a.no_textw, "no limit on the report line width");
  app.add_flag("--noali", a.no_ali, "leave the alignments out of the report");
  app.add_flag("--max", a.max, "every heuristic filter off");
  app.add_flag("--nobias", a.no_bias, "composition bias filter off");
  app.add_flag("--nonull2", a.no_null2, "null2 corrections off");
  CLI11_PARSE(app, argc, argv);
  a.hmm_file = hmm_file;
  a.seq_file = seq_file;
  if (!output.empty()) a.output = output;
  if (!tblout.empty()) a.tblout = tblout;
  if (!domtblout.empty()) a.domtblout = domtblout;
  a.e_value = e_value;
  a.inc_e = inc_e;
  a.dom_e = dom_e;
  a.incdom_e = incdom_e;
  a.z = z;
  a.dom_z = dom_z;
  a.f1 = f1;
  a.f2 = f2;
  a.f3 = f3;
  a.textw = textw;
  a.threads = threads;
  a.seed = seed;
  try {
    orvan::profile::profsearch::run(std::move(a));
  } catch (const orvan::base::Error& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
  return 0;
}
