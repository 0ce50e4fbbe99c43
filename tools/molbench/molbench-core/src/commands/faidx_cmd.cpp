#include "faidx_cmd.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <orvan/base/error.hpp>
#include <orvan/base/nucleotide.hpp>
#include <orvan/base/stream.hpp>
#include <unordered_map>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../pattern.hpp"
#include "alphabet.hpp"
#include "factories.hpp"
#include "sort_cmd.hpp"

namespace orvan::molbench {

namespace {

std::int64_t to_i64_or_zero(const std::string& s) {
  errno = 0;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  return errno == ERANGE ? 0 : v;
}

// The regions a run prints, chosen of an index: each region's record name by its lookup key,
// and the names asked that the index does not hold (warned of in their order).
struct Selection {
  std::unordered_map<std::string, std::string> lookup;
  std::vector<FaidxRegion> entries;
  std::vector<std::string> missing;
};

Selection select_regions(const FaiIndex& index, const std::vector<std::string>& requests, const FaidxOpts& o) {
  Selection sel;
  for (const auto& [name, rec] : index) {
    std::string key = o.full_head ? config::id_of(name) : name;
    if (o.ignore_case) key = unicode_lower(key);  // names and regions of any script

    sel.lookup[key] = name;
  }
  if (o.use_regexp) {
    std::vector<Pattern> patterns;
    for (const auto& r : requests) {
      try {
        patterns.emplace_back(r);
      } catch (const base::Error&) {
        throw base::Error("invalid regular expression: " + r);
      }
    }
    // Sorted keys: a fixed order of the selected records.
    std::vector<std::string> keys;
    for (const auto& kv : sel.lookup) keys.push_back(kv.first);
    std::sort(keys.begin(), keys.end());
    for (const auto& k : keys)
      if (std::any_of(patterns.begin(), patterns.end(), [&](const Pattern& re) { return re.search(k); }))
        sel.entries.push_back({k, 1, -1});
  } else {
    for (const auto& r : requests) {
      FaidxRegion g = parse_faidx_region(r);
      if (o.ignore_case) g.name = unicode_lower(g.name);
      if (!sel.lookup.count(g.name)) {
        sel.missing.push_back(g.name);
        continue;
      }
      sel.entries.push_back(g);
    }
  }
  return sel;
}

}  // namespace

FaidxRegion parse_faidx_region(const std::string& text) {
  static const Pattern full("^(.+?):(-?[0-9]+)-(-?[0-9]+)$");
  static const Pattern one("^(.+?):([0-9]+)$");
  static const Pattern open_end("^(.+?):(-?[0-9]+)-$");
  static const Pattern open_start("^(.+?):-(-?[0-9]+)$");
  std::vector<std::string> m;
  if (full.full_match(text, m)) return {m[1], to_i64_or_zero(m[2]), to_i64_or_zero(m[3])};
  if (one.full_match(text, m)) return {m[1], to_i64_or_zero(m[2]), to_i64_or_zero(m[2])};
  if (open_end.full_match(text, m)) return {m[1], to_i64_or_zero(m[2]), -1};
  if (open_start.full_match(text, m)) return {m[1], 1, to_i64_or_zero(m[2])};
  return {text, 1, -1};
}

std::string faidx_subseq(std::string_view fasta, const FaiIndex& index, const std::string& name, std::int64_t s,
                         std::int64_t e) {
  const auto it = index.find(name);
  if (it == index.end() || it->second.length == 0) return {};
  const FaiRecord& r = it->second;
  const std::int64_t L = r.length;
  if (s == 0) s = 1;
  if (s < 0) {
    if (s > e || s < -L) return {};  // -s would overflow for the smallest start
    s = L + s + 1;
  }
  if (s > L) return {};
  if (e > L) e = L;
  if (e == 0)
    e = L;
  else if (e < 0)
    e = L + e + 1;
  if (s - 1 > e) return {};
  const std::int64_t b = std::clamp<std::int64_t>(s - 1, 0, L);
  const std::int64_t en = std::clamp<std::int64_t>(e, 0, L);
  std::int64_t p, q;
  if (r.line_bases <= 0) {
    p = r.offset + b;
    q = r.offset + en;
  } else {
    p = r.offset + (b / r.line_bases) * r.line_width + b % r.line_bases;
    q = r.offset + (en / r.line_bases) * r.line_width + en % r.line_bases;
  }
  const auto F = static_cast<std::int64_t>(fasta.size());
  if (p >= F) return {};
  p = std::max<std::int64_t>(p, 0);
  q = std::clamp<std::int64_t>(q, 0, F);
  if (q <= p) return {};
  std::string out;
  out.reserve(static_cast<std::size_t>(q - p));
  for (std::int64_t i = p; i < q; ++i) {
    const char c = fasta[static_cast<std::size_t>(i)];
    if (c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

void revcomp(std::string_view alphabet, std::string& seq) {
  static constexpr auto dna = base::nucleotide::complement_table({.u_as_t = false});
  static constexpr auto rna = base::nucleotide::complement_table({.rna = true});
  const auto* t = alphabet == "DNAredundant" || alphabet == "DNA"   ? &dna
                  : alphabet == "RNAredundant" || alphabet == "RNA" ? &rna
                                                                    : nullptr;
  if (t)
    for (char& c : seq) c = (*t)[static_cast<unsigned char>(c)];
  std::reverse(seq.begin(), seq.end());
}

void run_faidx(OutputWriter& out, const FaidxOpts& o) {
  std::vector<std::string> list = o.inputs;
  if (list.empty()) list.push_back("-");
  list = with_input_list(list, false);
  const std::string fasta = list[0];
  if (fasta == "-") throw base::Error("stdin not supported");
  const std::string lp = ascii_lower(fasta);
  if (lp.ends_with(".gz")) throw base::Error("gzipped file not supported");
  if (lp.ends_with(".xz")) throw base::Error("xz compressed file not supported");
  if (lp.ends_with(".zst")) throw base::Error("zstd compressed file not supported");

  std::vector<std::string> requests;
  if (o.region_file && !o.region_file->empty()) {
    auto in = open_text_reader(*o.region_file);
    std::string line;
    while (in->getline(line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) requests.push_back(line);
    }
    if (!config::get().quiet) {
      const std::string m = std::to_string(requests.size()) + " patterns loaded from file";
      if (requests.empty())
        config::warn(m);
      else
        config::info(m);
    }
  }
  const bool only_index = list.size() == 1 && requests.empty();
  requests.insert(requests.end(), list.begin() + 1, list.end());

  // A file read through the system's stream names (/dev/stdin) has its index made in the run's scratch
  // folder, gone when the run ends: a run that asks for the index alone would make nothing. (A
  // device or a FIFO there is refused as such when opened.)
  if (only_index && !files_beside(fasta) && base::special_file(fasta) == base::SpecialFile::none)
    throw base::Error("cannot keep the FASTA index of " + fasta +
                      " beside it, in a folder of the system's (ask for regions, or give a file of a folder)");
  ScratchFolder scratch;
  const std::string index_path = index_path_for(fasta, o.full_head ? ".molbench.fai" : ".fai", scratch);
  const std::string pattern = o.full_head ? "^(.+)$" : config::get().id_pattern_text();
  config::info("create or read FASTA index ...");
  // The regions asked, chosen of the index the road is to use: of a kept one first (the records
  // they read are looked at before it is used), again of a new one when it was made. A run that
  // asks none gives the index itself: every record of it is looked at. A name the kept index does
  // not hold (one made under another --id-regexp names records otherwise) has the index compared
  // with the file's own before "sequence not found" is told; a run finding every name costs nothing.
  Selection sel;
  bool selected = false;
  const RecordsRead reads = [&](const FaiIndex& index) {
    sel = select_regions(index, requests, o);
    selected = true;
    RecordsAsked asked;
    for (const auto& g : sel.entries) asked.names.push_back(sel.lookup.at(g.name));
    asked.absent = !sel.missing.empty();
    return asked;
  };
  const auto [index, existed] =
      obtain_index(fasta, index_path, pattern, o.update_faidx, only_index ? RecordsRead() : reads);
  if (existed) {
    if (index.empty()) {
      config::warn("0 records loaded from " + index_path +
                   ", please check if it matches the FASTA file, or switch on the flag -U/--update-faidx");
      return;
    }
    config::info("  " + std::to_string(index.size()) + " records loaded from " + index_path);
  }
  if (only_index) return;

  const std::string data = read_fasta_bytes(fasta);
  if (!existed || !selected) sel = select_regions(index, requests, o);
  for (const auto& name : sel.missing) config::warn("sequence not found: " + name);
  const auto& lookup = sel.lookup;
  const auto& entries = sel.entries;
  const std::uint64_t width = config::get().line_width;
  const std::string fixed_alphabet = configured_alphabet_name();
  for (const auto& g : entries) {
    const std::string& name = lookup.at(g.name);
    std::string header = ">" + name;
    std::string seq;
    if (g.start >= 1 && g.end < 0) {
      seq = faidx_subseq(data, index, name, g.start, g.end);
    } else if (g.start <= g.end) {
      seq = faidx_subseq(data, index, name, g.start, g.end);
      header += ":" + std::to_string(g.start) + "-" + std::to_string(g.end);
    } else {
      seq = faidx_subseq(data, index, name, g.end, g.start);
      std::string alphabet = fixed_alphabet;
      if (alphabet.empty()) alphabet = seq.find_first_of("Uu") != std::string::npos ? "RNAredundant" : "DNAredundant";
      revcomp(alphabet, seq);
      header += ":" + std::to_string(g.start) + "-" + std::to_string(g.end);
    }
    out.write(header);
    out.put('\n');
    out.write(wrap(seq, width));
    if (o.immediate_output) out.flush();
    out.put('\n');
  }
}

namespace {

class FaidxCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // No value is taken from a separate word that begins with a hyphen: such a value is given attached.
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        flag_opt('f', "full-head", &o_.full_head),
        flag_opt('i', "ignore-case", &o_.ignore_case),
        flag_opt('r', "use-regexp", &o_.use_regexp),
        input_opt('l', "region-file", "REGION_FILE", &region_file_),
        flag_opt('I', "immediate-output", &o_.immediate_output),
        flag_opt('U', "update-faidx", &o_.update_faidx),
    });
  }
  void run() override {
    o_.inputs = inputs;
    if (!region_file_.empty()) o_.region_file = region_file_;
    auto out = open_writer(out_file_);
    run_faidx(*out, o_);
    out->finish();
  }

 private:
  FaidxOpts o_;
  std::optional<std::string> out_file_;
  std::string region_file_;
};

}  // namespace

std::unique_ptr<Command> make_faidx_command() { return std::make_unique<FaidxCommand>(); }

}  // namespace orvan::molbench
