// ORF prediction of contigs with the in-process gene caller, and FASTA measures.
#include <algorithm>
#include <system_error>

#include "core/text_io.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/run.hpp"
#include "orvan/genecall/genecall.hpp"

namespace orvan::cardmatch {
namespace fs = std::filesystem;

// Yields an empty string when the path has no usable last component, as with "dir/", "." or "..".
// Bytes that are not valid UTF-8 are decoded lossily, so the result suits building names and
// messages, not reopening the file.
std::string file_name(const fs::path& path) {
  fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return {};
  return base::utf8::decode_lossy(name.string());
}

// The input's extension stays in the stem: "a/x.fna" with "out" gives "out/x.fna.temp.contig.fsa".
// filter_run and run_until_lsearch spell the same suffixes themselves, so a change here must be
// made there too.
OrfOutputs OrfOutputs::for_input(const fs::path& input, const fs::path& output_dir) {
  const std::string n = file_name(input);
  return {output_dir / (n + ".temp.contig.fsa"), output_dir / (n + ".temp.contigToORF.fsa"),
          output_dir / (n + ".temp.draft"), output_dir / (n + ".temp.potentialGenes")};
}

// Counts FASTA records whatever they hold; run_until_lsearch also calls it on protein input.
std::uint64_t count_orfs(const fs::path& path) {
  std::uint64_t n = 0;
  for_each_fasta_record(
      read_utf8_file(path), [&](std::string, const std::string&) { ++n; }, path.string());
  return n;
}

LengthRange min_max_sequence_length(const fs::path& path) {
  std::vector<std::uint64_t> lengths;
  for_each_fasta_record(
      read_utf8_file(path), [&](std::string, const std::string& seq) { lengths.push_back(seq.size()); }, path.string());
  // Must precede the reads of lengths[0] below. Lengths 300, 1200 and 50 then give min 50, max
  // 1200 and count 3.
  if (lengths.empty())
    throw base::Error(path.string() + " ne contient aucune séquence (min() sur une liste vide chez l'oracle)");
  LengthRange r{lengths[0], lengths[0], lengths.size()};
  for (auto l : lengths) {
    r.min = std::min(r.min, l);
    r.max = std::max(r.max, l);
  }
  return r;
}

OrfOutputs contig_to_orf(const fs::path& input, const fs::path& output_dir, bool low_quality, bool clean,
                         std::uint32_t threads) {
  std::error_code ec;
  auto st = fs::status(input, ec);
  if (ec || !fs::exists(st)) throw base::Error("FASTA d'entrée introuvable : " + input.string());
  const LengthRange range = min_max_sequence_length(input);
  // The shortest sequence decides for the whole file: contigs of 50000 and 1200 give min 1200,
  // hence "meta", and force_nonsd stays off.
  const bool meta = low_quality || range.min < 20000;
  OrfOutputs out = OrfOutputs::for_input(input, output_dir);
  genecall::Args args = genecall::Args::for_lib_call();
  args.input = input;
  args.output = out.main_output;
  args.aa_file = out.protein_fasta;
  args.nuc_file = out.nucleotide_fasta;
  args.start_file = out.potential_genes;
  args.train_file = std::nullopt;
  args.output_format = "gbk";
  args.trans_table = 11;
  args.mode = meta ? "meta" : "single";
  args.closed = false;
  args.mask = true;
  args.force_nonsd = !meta;
  args.quiet = true;
  args.threads = std::max<std::uint32_t>(threads, 1);
  // The caller writes its four files under their final names; files of an earlier run or a call that
  // stopped part way must not pass for this input's genes, so none is left unless the call succeeds.
  const fs::path written[] = {out.protein_fasta, out.nucleotide_fasta, out.main_output, out.potential_genes};
  auto remove_written = [&] {
    // The error code keeps an absent file from throwing, which inside the catch block would
    // replace the original failure.
    for (const fs::path& f : written) fs::remove(f, ec);
  };
  remove_written();
  try {
    base::with_context("appel de la bibliothèque genecall", [&] { genecall::run(std::move(args)); });
    // Only existence is tested; an empty protein file passes, and run_until_lsearch handles it.
    if (!fs::exists(out.protein_fasta, ec))
      throw base::Error("genecall n'a pas produit le fichier protéique attendu : " + out.protein_fasta.string());
  } catch (...) {
    remove_written();
    throw;
  }
  // Only the main output goes; filter_run still reads both FASTA files.
  if (clean) fs::remove(out.main_output, ec);
  return out;
}

}  // namespace orvan::cardmatch
