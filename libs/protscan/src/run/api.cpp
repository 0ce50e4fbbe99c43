// The in-process entries: the database build and the protein search from an argument list.
#include "orvan/protscan/api.hpp"

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "orvan/base/error.hpp"
#include "orvan/base/numfmt.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/protscan/fasta.hpp"
#include "orvan/protscan/io.hpp"
#include "orvan/protscan/masking.hpp"
#include "orvan/protscan/pipeline.hpp"
#include "run/output_sink.hpp"

namespace orvan::protscan {

namespace {
constexpr std::uint32_t kBuildNumber = 178;

const AlignArgs& lsearchp_args(const Cli& cli) {
  const auto* p = std::get_if<LsearchpCommand>(&cli.command);
  if (p == nullptr) throw EntryError("expected Command::Lsearchp, got something else");
  return p->args;
}

// A plain decimal without exponent that reads back to the same value (0.001 gives "0.001").
std::string plain_decimal(double v) {
  for (int digits = 0; digits <= 340; ++digits) {
    const std::string text = base::format_fixed(v, digits);
    if (std::stod(text) == v) return text;
  }
  return base::format_fixed(v, 340);
}
}  // namespace

std::size_t makedb(const std::string& input_fasta, const std::string& output_db) {
  FastaFile fasta(InputFile::open(input_fasta, 0));
  refuse_output_over_inputs(output_db, {input_fasta});
  const Masking masker;
  std::vector<SequenceRecord> records;
  // Masking is nearly all of the build's work: the records are read in lots, and each lot is
  // masked on the worker pool while the next ones are read. Each record is masked on its own,
  // so the residues are the same whatever runs where; the lots join the list in file order.
  using Lot = std::vector<SequenceRecord>;
  constexpr std::size_t kLot = 32;
  tbb::parallel_pipeline(
      4 * static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency())),
      tbb::make_filter<void, std::shared_ptr<Lot>>(tbb::filter_mode::serial_in_order,
                                                   [&](tbb::flow_control& fc) -> std::shared_ptr<Lot> {
                                                     auto lot = std::make_shared<Lot>();
                                                     while (lot->size() < kLot) {
                                                       auto r = fasta.read_record();
                                                       if (!r) break;
                                                       lot->emplace_back(std::move(r->sequence), std::move(r->title));
                                                     }
                                                     if (lot->empty()) {
                                                       fc.stop();
                                                       return nullptr;
                                                     }
                                                     return lot;
                                                   }) &
          tbb::make_filter<std::shared_ptr<Lot>, std::shared_ptr<Lot>>(tbb::filter_mode::parallel,
                                                                       [&](std::shared_ptr<Lot> lot) {
                                                                         for (auto& r : *lot) masker.mask_bit(r.first);
                                                                         return lot;
                                                                       }) &
          tbb::make_filter<std::shared_ptr<Lot>, void>(tbb::filter_mode::serial_in_order,
                                                       [&](std::shared_ptr<Lot> lot) {
                                                         for (auto& r : *lot) records.push_back(std::move(r));
                                                       }));
  // Written beside the target and renamed over it, so a reader never sees half a database; a
  // link is followed (the temporary sits beside the file it names) and a FIFO or device is
  // written into, never renamed over.
  base::OutputNode node{output_db, false};
  try {
    node = base::resolve_output(output_db);
  } catch (const base::Error&) {
  }
  // A database is read by position: a descriptor's name (/dev/stdout) would send it into a pipe or
  // write it over the start of a file opened for appending.
  if (node.descriptor >= 0)
    throw IoError(IoError::Kind::FileOpen, output_db + ": names a stream, not a file a database can be written to");
  if (node.through) {
    make_db(node.target.string(), records, kBuildNumber);
    return records.size();
  }
  const std::string target = node.target.string();
  std::string temp;
  try {
    make_db(claim_temp_beside(target, output_db, temp), records, kBuildNumber);
  } catch (...) {
    if (!temp.empty()) std::remove(temp.c_str());
    throw;
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    std::remove(temp.c_str());
    throw IoError(IoError::Kind::Io, std::strerror(err));
  }
  return records.size();
}

SearchSummary run_lsearchp_argv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"protscan", "lsearchp"};
  argv.insert(argv.end(), args.begin(), args.end());
  Cli cli;
  try {
    cli = Cli::try_parse_from(argv);
  } catch (const cli::ParseError& e) {
    throw EntryError(std::string("protscan lsearchp : arguments refusés : ") + e.what());
  }
  const AlignArgs& a = lsearchp_args(cli);
  if (!a.query) throw EntryError("protscan lsearchp : --query manquant");
  try {
    return run_lsearchp_scaffold(*a.query, a.db, a.output.out, a);
  } catch (const IoError& e) {
    throw EntryError(std::string("protscan lsearchp lib call: ") + e.what());
  }
}

AlignArgs build_lsearchp_args(const std::string& query, const std::string& db, const std::string& out, double evalue,
                              std::uint32_t threads, const std::string& outfmt) {
  const std::vector<std::string> argv{"protscan",  "lsearchp",
                                      "--query",   query,
                                      "--db",      db,
                                      "--out",     out,
                                      "--evalue",  plain_decimal(evalue),
                                      "--threads", std::to_string(threads),
                                      "--outfmt",  outfmt};
  Cli cli;
  try {
    cli = Cli::try_parse_from(argv);
  } catch (const cli::ParseError& e) {
    throw EntryError(std::string("build_lsearchp_args: protscan command-line parser parse: ") + e.what());
  }
  return lsearchp_args(cli);
}

SearchSummary run_lsearchp_simple(const std::string& query, const std::string& db, const std::string& out,
                                  double evalue, std::uint32_t threads, const std::string& outfmt) {
  const AlignArgs args = build_lsearchp_args(query, db, out, evalue, threads, outfmt);
  try {
    return run_lsearchp_scaffold(query, db, out, args);
  } catch (const IoError& e) {
    throw EntryError(std::string("protscan lsearchp lib call: ") + e.what());
  }
}

}  // namespace orvan::protscan
