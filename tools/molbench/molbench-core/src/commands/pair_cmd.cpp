/*
 * Matches the records of two read files by identifier and writes the mates at the same rank in two
 * output files. run_pair settles the output folder and names first, refuses any output that is
 * also an input, opens the writers, and only then loads both inputs whole into memory. It walks
 * the two lists together, and a record whose mate has not come up yet waits in a map for its side.
 * Whatever is still waiting at the end is unpaired, and is saved and counted only on request.
 */
#include "pair_cmd.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <orvan/base/error.hpp>

#include "../config.hpp"
#include "../fastx.hpp"
#include "search_area.hpp"
#include "split_parts.hpp"

namespace orvan::molbench::pair_cmd {

namespace {

// The toolkit's words for a failed file operation: "<op> <path>: <reason>", the reason in lower case.
base::Error path_error(const std::string& op, const std::string& path, int err) {
  return base::Error(split::path_error(op, path, err));
}

bool ends_with(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

// Splits off a compression suffix, then the last extension before it, so "reads.fq.GZ" gives
// "reads" and ".fq.gz". The suffix comes back in lower case whatever the input had. Output names
// are built by putting ".paired" or ".unpaired" between the two parts.
std::pair<std::string, std::string> trim_extension(const std::string& name) {
  std::string rest = name, suffix;
  if (ends_with(rest, ".gz") || ends_with(rest, ".GZ")) {
    suffix = ".gz";
  } else if (ends_with(rest, ".xz") || ends_with(rest, ".XZ")) {
    suffix = ".xz";
  } else if (rest.size() >= 4 && (ends_with(rest, ".zst") || ends_with(rest, ".ZST"))) {
    suffix = ".zst";
  }
  rest.resize(rest.size() - suffix.size());
  std::string ext;
  for (std::size_t i = rest.size(); i-- > 0;) {
    // A dot in a folder name is not an extension, so the search ends at the last slash.
    if (rest[i] == '/') break;
    if (rest[i] == '.') {
      ext = rest.substr(i);
      rest.resize(i);
      break;
    }
  }
  return {rest, ext + suffix};
}

bool dir_exists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Only a missing path counts as absent. Other failures, such as a denied permission, throw
  // instead of leading the caller to create the folder.
  if (errno == ENOENT) return false;
  throw path_error("stat", path, errno);
}

bool is_empty_dir(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) throw path_error("open", path, errno);
  bool empty = true;
  // readdir returns null both at the end and on failure, and only errno tells them apart, so it
  // must be cleared first.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    empty = false;
    break;
  }
  // A folder that could not be read through is reported as not empty, so the caller does not take
  // it for a blank one.
  if (errno != 0) empty = false;
  ::closedir(d);
  return empty;
}

namespace {

// A record that carries qualities is written as FASTQ whatever the flag says. FASTA sequences go
// out on a single line, without wrapping.
void write_pair_rec(OutputWriter& w, const FastxRecord& r, bool fastq) {
  if (fastq || r.qual) {
    write_fastq_record(w, r);
  } else {
    w.put('>');
    w.write(r.name);
    w.put('\n');
    w.write(r.seq);
    w.put('\n');
  }
}

// True when `a` and `b` name the same file.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  // equivalent sets an error when a path does not exist, so an output not yet created does not
  // count as the same file.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> run_pair(const PairOpts& o) {
  if (!o.positionals.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < o.positionals.size(); ++i) joined += (i ? " " : "") + o.positionals[i];
    throw base::Error("no positional arguments are allowed: " + joined);
  }
  if (o.read1.empty() || o.read2.empty()) throw base::Error("flag -1/--read1 and -2/--read2 needed");
  if (o.read1 == o.read2) throw base::Error("values of flag -1/--read1 and -2/--read2 can not be the same");

  const std::string outdir = o.out_dir && !o.out_dir->empty() ? *o.out_dir : go_dir(o.read1);
  // Both folders are cleaned before the comparison so that different spellings of one path can
  // match. The result decides the naming below and keeps the folder holding the first input from
  // being emptied.
  const bool read1_folder = go_clean(go_dir(o.read1)) == go_clean(outdir);
  if (!read1_folder && outdir != "." && outdir != "./") {
    if (!dir_exists(outdir)) {
      std::error_code ec;
      make_output_folder(outdir, ec);
      if (ec) throw path_error("mkdir", outdir, ec.value());
    } else if (!is_empty_dir(outdir)) {
      if (o.force) {
        // Emptying a folder that holds an input would destroy it before it is read. What it holds
        // goes once the pairs are in place: a run that fails leaves it as it was.
        refuse_emptying_folder(outdir, {o.read1, o.read2});
        empty_output_folder(outdir);
      } else {
        config::warn("outdir not empty: " + outdir + ", you can use --force to overwrite");
      }
    }
  }
  std::unique_ptr<LineReader> in1, in2;
  try {
    in1 = open_reader(o.read1);
  } catch (const base::Error& e) {
    throw base::Error(o.read1 + ": fastx: " + e.top());
  }
  try {
    in2 = open_reader(o.read2);
  } catch (const base::Error& e) {
    throw base::Error(o.read2 + ": fastx: " + e.top());
  }
  const std::string* reads[2] = {&o.read1, &o.read2};
  std::string paired[2], unpaired[2];
  for (int s = 0; s < 2; ++s) {
    const std::string base_name = go_base(*reads[s]);
    const auto [b, ext] = trim_extension(base_name);
    // Beside the first input the name needs ".paired" to differ from the input's own; in another
    // folder the original base name is kept.
    paired[s] = read1_folder ? go_join(outdir, b + ".paired" + ext) : go_join(outdir, base_name);
    unpaired[s] = go_join(outdir, b + ".unpaired" + ext);
  }
  // An output that is one of the inputs would be emptied before it is read.
  for (const auto& out : {paired[0], paired[1], unpaired[0], unpaired[1]})
    for (const auto* in : reads)
      if (out == *in || same_file(out, *in))
        throw base::Error("output file " + out + " would overwrite the input " + *in);
  // Inputs from different folders can share a base name: a/r.fq and b/r.fq sent to one folder
  // would both be written to the same file.
  if (paired[0] == paired[1]) throw base::Error("both paired outputs would be written to " + paired[0]);
  std::unique_ptr<OutputWriter> w[2];
  for (int s = 0; s < 2; ++s) {
    try {
      w[s] = std::make_unique<OutputWriter>(std::optional<std::string>(paired[s]), config::get().compress_level);
    } catch (const base::Error& e) {
      throw base::Error(paired[s] + ": " + e.top());
    }
  }
  std::vector<FastxRecord> recs[2];
  bool fastq[2];
  LineReader* ins[2] = {in1.get(), in2.get()};
  for (int s = 0; s < 2; ++s) {
    try {
      fastq[s] = read_all_records(*ins[s], recs[s], true);
    } catch (const base::Error& e) {
      throw base::Error(*reads[s] + ": " + e.top());
    }
    if (recs[s].empty()) throw base::Error(*reads[s] + ": EOF");
  }
  // waiting[s] holds the records of side s whose mate has not been seen, keyed by identifier.
  std::map<std::string, FastxRecord> waiting[2];
  std::uint64_t pairs = 0;
  std::size_t c1 = 0, c2 = 0;
  const std::size_t n1 = recs[0].size(), n2 = recs[1].size();
  // Example: with A B C against B A C, the first step puts A and B in waiting, the second finds
  // B's mate then A's, and the third matches C directly. The outputs hold B, A, C in both files,
  // so pairs come in the order they are completed.
  while (c1 < n1 || c2 < n2) {
    if (c1 < n1 && c2 < n2) {
      const std::string id1 = config::id_of(recs[0][c1].name), id2 = config::id_of(recs[1][c2].name);
      // Files already in step take this path throughout and never touch the maps.
      if (id1 == id2) {
        write_pair_rec(*w[0], recs[0][c1], fastq[0]);
        write_pair_rec(*w[1], recs[1][c2], fastq[1]);
        ++pairs;
        ++c1;
        ++c2;
        continue;
      }
    }
    if (c1 < n1) {
      FastxRecord& r = recs[0][c1];
      std::string id = config::id_of(r.name);
      // The mate can only be in the other side's map. Both members of a pair are written together,
      // which keeps the two outputs aligned record for record.
      const auto it = waiting[1].find(id);
      if (it != waiting[1].end()) {
        write_pair_rec(*w[0], r, fastq[0]);
        write_pair_rec(*w[1], it->second, fastq[1]);
        waiting[1].erase(it);
        ++pairs;
      } else {
        // The record is moved out of the list, so recs[0][c1] must not be used after this. A
        // repeated identifier replaces the record already waiting under it.
        waiting[0].insert_or_assign(std::move(id), std::move(r));
      }
      ++c1;
    }
    // This side is advanced in the same step, and also alone once the first list has run out.
    if (c2 < n2) {
      FastxRecord& r = recs[1][c2];
      std::string id = config::id_of(r.name);
      const auto it = waiting[0].find(id);
      if (it != waiting[0].end()) {
        write_pair_rec(*w[0], it->second, fastq[0]);
        write_pair_rec(*w[1], r, fastq[1]);
        waiting[0].erase(it);
        ++pairs;
      } else {
        waiting[1].insert_or_assign(std::move(id), std::move(r));
      }
      ++c2;
    }
  }
  std::uint64_t lone[2] = {0, 0};
  if (o.save_unpaired) {
    for (int s = 0; s < 2; ++s) {
      // No file is created for a side with nothing left over.
      if (waiting[s].empty()) continue;
      std::unique_ptr<OutputWriter> u;
      try {
        u = std::make_unique<OutputWriter>(std::optional<std::string>(unpaired[s]), config::get().compress_level);
      } catch (const base::Error& e) {
        throw base::Error(unpaired[s] + ": " + e.top());
      }
      // The map is ordered, so unpaired records come out sorted by identifier, not in input order.
      for (const auto& [id, r] : waiting[s]) {
        write_pair_rec(*u, r, fastq[s]);
        ++lone[s];
      }
      u->finish();
    }
  }
  w[0]->finish();
  w[1]->finish();
  if (!config::get().quiet) {
    config::info(std::to_string(pairs) + " paired-end reads saved to " + paired[0] + " and " + paired[1]);
    if (o.save_unpaired)
      for (int s = 0; s < 2; ++s) {
        if (lone[s] > 0)
          config::info(std::to_string(lone[s]) + " unpaired reads saved to " + unpaired[s]);
        else
          config::info("no unpaired reads in " + *reads[s]);
      }
  }
  return {pairs, lone[0] + lone[1]};
}

}  // namespace orvan::molbench::pair_cmd

namespace orvan::molbench {

namespace {

class PairCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return hyphen_values_attached({
        input_opt('1', "read1", "READ1", &o_.read1),
        input_opt('2', "read2", "READ2", &o_.read2),
        value_opt('O', "out-dir", "OUT_DIR", &o_.out_dir),
        flag_opt('u', "save-unpaired", &o_.save_unpaired),
        flag_opt('f', "force", &o_.force),
    });
  }
  // Words are collected rather than refused here so that run_pair can name all of them in one
  // error.
  void positional(const std::string& word) override { o_.positionals.push_back(word); }
  std::pair<std::string, std::string> positional_help() const override {
    return {"POSITIONALS", "Positionnels (refusés par `run_pair`)"};
  }
  void run() override {
    auto out = open_writer(std::nullopt);
    pair_cmd::run_pair(o_);
    out->finish();
  }

 private:
  PairOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_pair_command() { return std::make_unique<PairCommand>(); }

}  // namespace orvan::molbench
