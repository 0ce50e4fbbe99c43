/*
 * Splits each input into files by record count, number of parts, identifier or sequence region.
 * run_split settles folder, names and mode, then either loads all records into memory or, in
 * two-pass mode, works on a plain FASTA file and its index, fetching each sequence only when it is
 * written. In both roads grouping is finished before the first part is created, so a record that
 * cannot be grouped stops the run with no part written. The two-pass road has a fixed order:
 * obtain the plain file, open its index, write the parts, then clean up temporary files.
 */
#include "split_cmd.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <orvan/base/error.hpp>
#include <orvan/base/output_set.hpp>
#include <orvan/base/utf8.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "../pattern.hpp"
#include "factories.hpp"
#include "sort_cmd.hpp"
#include "split_parts.hpp"
#include "two_pass_index.hpp"

namespace orvan::molbench {

namespace {

namespace fs = std::filesystem;
using split::go_join;
using split::part_number;
using split::path_join;

const char* const kMissingMode = "one of flags should be given: -s/-p/-i/-r. type \"molbench split -h\" for help";

// Accepts ASCII digits only, whatever the locale.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A group list: keys in order of first appearance, items in input order.
template <typename T>
struct Groups {
  // keys[i] labels items[i]; the two vectors grow together and must stay the same length. Lookup
  // is a linear scan, which keeps the order of first appearance without a second structure.
  std::vector<std::string> keys;
  std::vector<std::vector<T>> items;
  void add(const std::string& key, T item) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) {
        items[i].push_back(std::move(item));
        return;
      }
    keys.push_back(key);
    items.push_back({std::move(item)});
  }
};

std::string region_error(const std::string& region, const std::string& name, std::size_t length) {
  return "region (" + region + ") not match sequence (" + name + ") with length of " + std::to_string(length);
}

// The part text of a region file name: "start:end_letters".
std::string region_part(std::int64_t start, std::int64_t end, const std::string& key) {
  // Only the letters are cleaned for use in a path. The two numbers and the colon go in as they
  // are, so region 1 to 3 with key "acg" reads "1:3_acg".
  return std::to_string(start) + ":" + std::to_string(end) + "_" + split::remove_invalid_path_chars(key);
}

// The records are borrowed pointers and must stay alive during the call. A dry run still prints
// the message, so the user sees the parts that would be made.
void write_part(const std::vector<const FastxRecord*>& recs, const std::string& out_dir, const std::string& file,
                bool dry_run) {
  split::write_seqs(recs, path_join(out_dir, file), dry_run);
  config::info("write " + std::to_string(recs.size()) + " sequences to file: " + go_join(out_dir, file));
}

// Cuts the records into consecutive runs: 7 records with a run of 3 give parts of 3, 3 and 1.
// `run` must be above 0, or the outer loop would not advance; both callers make sure of it.
void write_runs(const std::vector<FastxRecord>& records, std::uint64_t run, const std::string& prefix,
                const std::string& suffix, const std::string& out_dir, bool dry_run) {
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < records.size(); i += run) {
    std::vector<const FastxRecord*> part;
    for (std::size_t j = i; j < records.size() && j < i + run; ++j) part.push_back(&records[j]);
    write_part(part, out_dir, prefix + part_number(++k) + suffix, dry_run);
  }
}

// ---- the two-pass road ----

struct TwoPassCtx {
  std::string fasta_path, fai_path, extension;
  FaiIndex records;
  std::vector<std::string> names;
  bool dry_run = false, is_temp = false;
};

// The plain FASTA file to index: the input itself, or a temporary copy of standard input, of a
// gzip file or of a FIFO. Returns (path, is_temp).
std::pair<std::string, bool> two_pass_copy(const std::string& label, const std::string& refusal,
                                           two_pass::TempCopy& temp) {
  std::string name;
  // An input that can be indexed where it lies is returned as it is and is not temporary, so
  // cleanup leaves it and its index in place.
  if (!two_pass::needs_copy(label, name, temp.scratch)) return {label, false};
  config::info("read and write sequences to temporary file: " + name + " ...");
  const auto [n, fastq] = two_pass::write_plain_copy(label, name);
  temp.set(name);  // only once the copy is ours
  config::info(std::to_string(n) + " sequences saved");
  // Both refusals come after the copy, because the number of records and their format are known
  // only once the input has been read through.
  if (n == 0) throw base::Error("EOF");
  if (fastq) throw base::Error(refusal);
  // The copy was just written: an index left under its name belongs to other data.
  std::remove((name + ".molbench.fai").c_str());
  return {name, true};
}

// Opens the index of `fasta`, making it first when there is none, when the user asks for a new one
// or when the existing one is stale. Returns nothing, after a warning, if the index holds no
// record; callers then stop without writing parts.
std::optional<TwoPassCtx> two_pass_open_index(const std::string& fasta, const std::string& extension,
                                              const SplitOpts& o, bool is_temp, two_pass::TempCopy& temp) {
  TwoPassCtx ctx;
  ctx.fasta_path = fasta;
  ctx.fai_path = index_path_for(fasta, ".molbench.fai", temp.scratch);
  ctx.extension = extension;
  ctx.dry_run = o.dry_run;
  ctx.is_temp = is_temp;
  std::error_code ec;
  std::optional<KeptIndex> kept;
  // Only a regular file is read as the index: anything else there is replaced by the one made anew.
  const bool readable = base::regular_file_at(ctx.fai_path);
  // Checking for staleness needs the index loaded, and the loaded records are taken over further
  // down instead of being read again. With a forced update the old file is not read at all.
  if (!o.update_faidx && readable)
    kept.emplace(
        fasta, ctx.fai_path, [&](IndexReach& reach) { return two_pass::read_index_map(ctx.fai_path, true, &reach); },
        [&] { return two_pass::index_of(fasta, two_pass::LineValues::own); }, two_pass::header_index_name);
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // present and is removed before a new index is written.
  if ((o.update_faidx || (kept && kept->stale())) && fs::exists(fs::symlink_status(ctx.fai_path, ec))) {
    // A folder there goes with all it holds.
    refuse_emptying_folder(ctx.fai_path);
    fs::remove_all(ctx.fai_path, ec);
    if (ec) throw base::Error(split::path_error("remove", ctx.fai_path, ec.value()));
    config::info("delete the old FASTA index file: " + ctx.fai_path);
  }
  config::info("create or read FASTA index ...");
  // The path is looked at again because the block above may just have removed what `readable` saw.
  if (!base::regular_file_at(ctx.fai_path)) {
    config::info("create FASTA index for " + fasta);
    ctx.records = two_pass::build_index(fasta, ctx.fai_path, two_pass::LineValues::own);
  } else {
    config::info("read FASTA index from " + ctx.fai_path);
    ctx.records = kept ? kept->take() : two_pass::read_index_map(ctx.fai_path, true);
  }
  if (ctx.records.empty()) {
    config::warn("  0 records loaded from " + ctx.fai_path +
                 ", please check if it matches the fasta file, or switch on the flag -U/--update-faidx");
    return std::nullopt;
  }
  config::info("  " + std::to_string(ctx.records.size()) + " records loaded from " + ctx.fai_path);
  // The names are read as a list of their own, since write_fai_chunks and the grouping by
  // identifier walk them in sequence.
  for (auto& [name, len] : two_pass::read_index_names(ctx.fai_path, false)) ctx.names.push_back(std::move(name));
  return ctx;
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Binary mode keeps the byte positions of the index valid on every platform. The file closes when
// the returned pointer goes out of scope.
FilePtr open_fasta(const std::string& path) {
  FilePtr f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) throw base::Error(split::path_error("open", path, errno));
  return f;
}

// Writes one record found through the index. `scratch` is the caller's, so that its buffers are
// reused from one record to the next.
void write_index_record(const TwoPassCtx& ctx, std::FILE* fasta, split::PartWriter& w, const std::string& name,
                        FastxRecord& scratch) {
  const auto it = ctx.records.find(name);
  // In region mode the names come from a reading of the FASTA file and not from the index, so a
  // name can be absent if the two disagree.
  if (it == ctx.records.end()) throw base::Error("sequence (" + name + ") not found in file: " + ctx.fasta_path);
  const std::string bytes = two_pass::fetch_record(fasta, it->second, ctx.fasta_path);
  scratch.name = name;
  scratch.seq.clear();
  // The fetched bytes still hold the line breaks of the file; they are dropped so that the record
  // has a plain sequence, as it would from the reader.
  for (const char c : bytes)
    if (c != '\n' && c != '\r') scratch.seq.push_back(c);
  scratch.qual.reset();
  w.write(scratch);
}

// Writes one group as one part, with a single output file open at a time. In a dry run nothing is
// fetched or created, and only the message appears.
void write_fai_group(const TwoPassCtx& ctx, std::FILE* fasta, const std::vector<std::string>& names,
                     const std::string& file, const std::string& out_dir) {
  const std::string path = go_join(out_dir, file);
  if (!ctx.dry_run) {
    split::PartWriter w(path);
    FastxRecord r;
    for (const auto& n : names) write_index_record(ctx, fasta, w, n, r);
    w.finish();
  }
  config::info("write " + std::to_string(names.size()) + " sequences to file: " + path);
}

// Writes consecutive parts in the order of the index: 5 names with 2 per part give 2, 2 and 1. k
// is the number of the current part and count its records so far. In a dry run w stays null, hence
// the tests before finish().
void write_fai_chunks(const TwoPassCtx& ctx, const std::string& out_dir, const std::string& prefix,
                      std::uint64_t per_part) {
  FilePtr fasta = open_fasta(ctx.fasta_path);
  std::uint64_t k = 1, count = 0;
  std::unique_ptr<split::PartWriter> w;
  FastxRecord r;
  auto path_of = [&](std::uint64_t n) { return go_join(out_dir, prefix + part_number(n) + ctx.extension); };
  // Parts are opened at their first record, so no empty last part is ever created.
  for (const auto& name : ctx.names) {
    if (!ctx.dry_run) {
      if (!w) w = std::make_unique<split::PartWriter>(path_of(k));
      write_index_record(ctx, fasta.get(), *w, name, r);
    }
    if (++count == per_part) {
      config::info("write " + std::to_string(count) + " sequences to file: " + path_of(k));
      if (w) w->finish();
      w.reset();
      ++k;
      count = 0;
    }
  }
  if (count > 0) {
    config::info("write " + std::to_string(count) + " sequences to file: " + path_of(k));
    if (w) w->finish();
  }
}

// Removes the copy and its index only when the input was copied and the user did not ask to keep
// it; the user's own file is not touched. temp.keep() comes last, so it is not reached if a
// removal fails.
void cleanup(const TwoPassCtx& ctx, bool keep_temp, two_pass::TempCopy& temp) {
  if (!keep_temp && ctx.is_temp)
    for (const std::string& p : {ctx.fasta_path, ctx.fai_path})
      if (std::remove(p.c_str()) != 0) throw base::Error(split::path_error("remove", p, errno));
  temp.keep();
}

// Group 1 of the identifier expression in a record name, the whole name when it does not match.
// The default expression's \S and \s mean white space of any script, which the expression
// engine here reads as ASCII only: under it the identifier is cut at the first white-space code
// point, and a name that begins with one is its own identifier.
std::string two_pass_id_of(const std::string& name, const Pattern& pattern, bool default_rule) {
  if (!default_rule) return pattern.first_group(name).value_or(name);
  for (std::size_t pos = 0; pos < name.size();) {
    // next_code_point moves pos past the character, so its start is saved first: in "chr1 test"
    // the blank is at 4 and the identifier is "chr1". Bytes that form no code point are passed
    // over as ordinary characters.
    const std::size_t at = pos;
    const auto cp = base::utf8::next_code_point(name, pos);
    if (cp && base::utf8::is_space(*cp)) return at == 0 ? name : name.substr(0, at);
  }
  return name;
}

// Each mode follows the same steps, and size or part count takes precedence over identifier, and
// identifier over region. Parts go out one at a time, and sequences are not all held in memory.
void run_two_pass(const std::string& label, const SplitOpts& o, const std::string& base_prefix,
                  const std::string& out_dir) {
  // This road writes records without quality, so the format ending is fixed and a given extension
  // is added after it.
  const std::string extension = ".fasta" + o.extension.value_or("");
  two_pass::TempCopy temp;
  const char* const upper_refusal = "Sorry, two-pass mode does not support FASTQ format";
  const char* const lower_refusal = "sorry, two-pass mode does not support FASTQ format";
  // A count of 0 is treated as not given, and a size wins over a number of parts when both are
  // set.
  if ((o.by_size && *o.by_size > 0) || (o.by_part && *o.by_part > 0)) {
    const bool by_size = o.by_size && *o.by_size > 0;
    if (!by_size) config::info("split into " + std::to_string(*o.by_part) + " parts");
    const auto [path, is_temp] = two_pass_copy(label, upper_refusal, temp);
    const auto ctx = two_pass_open_index(path, extension, o, is_temp, temp);
    if (!ctx) {
      if (o.keep_temp) temp.keep();
      return;
    }
    std::uint64_t per_part = 0;
    std::string prefix;
    if (by_size) {
      per_part = *o.by_size;
      prefix = o.by_size_prefix.value_or(base_prefix);
    } else {
      const std::uint64_t n = ctx->names.size(), p = *o.by_part;
      // The share is rounded up so that no record is left over. 10 records in 4 parts: 10 / 4 = 2,
      // raised to 3, giving 3, 3, 3 and 1. In 6 parts: raised from 1 to 2, which fills only 5
      // parts, and the message says so.
      per_part = n / p;
      if (n % p != 0) {
        ++per_part;
        if (n % per_part == 0) config::info("corrected: split into " + std::to_string(n / per_part) + " parts");
      }
      prefix = o.by_part_prefix.value_or(base_prefix);
    }
    write_fai_chunks(*ctx, out_dir, prefix, per_part);
    cleanup(*ctx, o.keep_temp, temp);
    return;
  }
  if (o.by_id) {
    const std::string pattern_text = config::get().id_pattern_text();
    config::info("split by ID. idRegexp: " + pattern_text);
    const auto [path, is_temp] = two_pass_copy(label, lower_refusal, temp);
    const auto ctx = two_pass_open_index(path, extension, o, is_temp, temp);
    if (!ctx) {
      if (o.keep_temp) temp.keep();
      return;
    }
    std::unique_ptr<Pattern> pattern;
    try {
      pattern = std::make_unique<Pattern>(pattern_text);
    } catch (const base::Error& e) {
      throw base::Error("fail to compile regexp: " + e.top());
    }
    Groups<std::string> groups;
    for (const auto& name : ctx->names) {
      // The special rule applies only when the expression is exactly the default text; any other
      // one goes through the pattern engine.
      std::string id = two_pass_id_of(name, *pattern, pattern_text == "^(\\S+)\\s?");
      // With case ignored, "ChrX" and "chrx" fall into one group, and the lower-case key also
      // names the part. The record keeps its own name, which is needed to find it in the index.
      groups.add(o.ignore_case ? unicode_lower(id) : id, name);
    }
    const std::string prefix = o.by_id_prefix.value_or(base_prefix);
    FilePtr fasta = open_fasta(ctx->fasta_path);
    for (std::size_t g = 0; g < groups.keys.size(); ++g)
      write_fai_group(*ctx, fasta.get(), groups.items[g],
                      prefix + split::remove_invalid_path_chars(groups.keys[g]) + extension, out_dir);
    cleanup(*ctx, o.keep_temp, temp);
    return;
  }
  if (!o.by_region || o.by_region->empty()) throw base::Error(kMissingMode);
  // Parsed before the input is copied, so a bad region is refused without that work.
  const auto [start, end] = parse_split_region(*o.by_region);
  config::info("split by region: " + *o.by_region);
  const auto [path, is_temp] = two_pass_copy(label, lower_refusal, temp);
  config::info("read sequence IDs and sequence region from FASTA file ...");
  Groups<std::string> groups;
  {
    auto in = open_reader(path);
    // One record at a time: only names and region letters are kept.
    for (auto b = in->peek(); b && (*b == '\n' || *b == '\r'); b = in->peek()) in->skip();
    FastxReader stream(*in);
    FastxRecord r;
    while (stream.next(r)) {
      const auto slice = region_slice(r.seq, start, end);
      // One sequence that the region does not fit ends the whole run, at a point where no part has
      // been written.
      if (!slice) throw base::Error(region_error(*o.by_region, r.name, r.seq.size()));
      // The index knows each record under its header with tab runs as one blank.
      groups.add(base::utf8::decode_lossy(*slice), replace_tabs(r.name));
    }
  }
  const auto ctx = two_pass_open_index(path, extension, o, is_temp, temp);
  if (!ctx) {
    if (o.keep_temp) temp.keep();
    return;
  }
  const std::string prefix = o.by_region_prefix.value_or(base_prefix);
  FilePtr fasta = open_fasta(ctx->fasta_path);
  for (std::size_t g = 0; g < groups.keys.size(); ++g)
    write_fai_group(*ctx, fasta.get(), groups.items[g], prefix + region_part(start, end, groups.keys[g]) + extension,
                    out_dir);
  cleanup(*ctx, o.keep_temp, temp);
}

}  // namespace

// Reads a whole text as a signed decimal number with an optional sign. An empty text, a lone sign
// or any other character is refused as invalid syntax.
std::int64_t go_atoi(const std::string& text) {
  auto fail = [&](const char* reason) { return base::Error("strconv.Atoi: parsing \"" + text + "\": " + reason); };
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) throw fail("invalid syntax");
  // The negative side reaches one further than the positive one: 2^63 against 2^63 - 1.
  const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) throw fail("invalid syntax");
    const auto d = static_cast<std::uint64_t>(text[i] - '0');
    // Tested before multiplying, so v never passes the limit. For 9223372036854775808 the last
    // step compares 922337203685477580 with 922337203685477579 and throws; with a minus sign the
    // limit is one higher and the number is accepted.
    if (v > (limit - d) / 10) throw fail("value out of range");
    v = v * 10 + d;
  }
  // Negating while still unsigned lets the lowest 64-bit value through, which cannot be negated as
  // a signed number.
  return negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
}

// Returns 1-based start and end, both non-zero, where negative numbers count from the end of the
// sequence. "2:-2" is accepted, "-3:2" is refused.
std::pair<std::int64_t, std::int64_t> parse_split_region(const std::string& text) {
  // The text must hold "-?\d+:-?\d+" somewhere: a digit right before a colon, then an optional
  // minus sign and a digit.
  bool found = false;
  for (std::size_t k = 1; k + 1 < text.size() && !found; ++k) {
    if (text[k] != ':' || !is_digit(text[k - 1])) continue;
    // Steps over one minus sign after the colon: in "1:-5" the colon is at 1 and the digit is
    // looked for at 3.
    const std::size_t d = text[k + 1] == '-' ? k + 2 : k + 1;
    found = d < text.size() && is_digit(text[d]);
  }
  if (!found) throw base::Error("invalid region: " + text + ". type \"molbench subseq -h\" for more examples");
  const std::size_t c1 = text.find(':');
  const std::size_t c2 = text.find(':', c1 + 1);
  // The search above only proves the shape. The numbers are the full text before the first colon
  // and the text up to a second colon or the end, so "x1:2" passes the search but fails in
  // go_atoi, and "1:2:3" is read as 1 to 2.
  const std::int64_t start = go_atoi(text.substr(0, c1));
  const std::int64_t end = go_atoi(text.substr(c1 + 1, c2 == std::string::npos ? std::string::npos : c2 - c1 - 1));
  if (start == 0 || end == 0) throw base::Error("both start and end should not be 0");
  if (start < 0 && end > 0) throw base::Error("when start < 0, end should not > 0");
  return {start, end};
}

// Turns a region into letters, for a sequence of 10: -3 to -1 gives start 8 and end 10, and 2 to
// -2 gives 2 to 9. Returns nothing for an empty sequence or a region that does not fit. A zero,
// which parse_split_region refuses, stands for the first or last letter.
std::optional<std::string> region_slice(const std::string& seq, std::int64_t s, std::int64_t t) {
  const auto len = static_cast<std::int64_t>(seq.size());
  if (len == 0) return std::nullopt;
  std::int64_t start = 0;
  if (s < 0) {
    if (s > t) return std::nullopt;
    // A negative start beyond the beginning is moved to the first letter: -12 on 10 letters starts
    // at 1.
    start = len < -s ? 1 : len + s + 1;
  } else {
    start = s == 0 ? 1 : s;
  }
  if (start > len) return std::nullopt;
  // An end past the sequence is cut to its length, whereas a start past it is refused above.
  const std::int64_t end = t > 0 ? std::min(t, len) : t == 0 ? len : len + t + 1;
  // An end just before the start is allowed and gives an empty slice: 3 to -3 on 4 letters has
  // start 3 and end 2. Anything smaller would make the length below negative.
  if (end < start - 1) return std::nullopt;
  return seq.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(end - start + 1));
}

// Splits one input. `prepared` belongs to the caller and is shared by all inputs of the command,
// so folder preparation can take account of earlier ones.
void run_split(const std::string& label, const SplitOpts& o, std::set<std::string>& prepared) {
  // The input is opened and its start checked before anything else of the run: a file that is no
  // FASTA/FASTQ is told as such whatever the flags.
  std::unique_ptr<LineReader> input;
  if (!o.two_pass) input = open_one(label);
  if (o.keep_temp && !o.two_pass) throw base::Error("flag -k (--keep-temp) must be used with flag -2 (--two-pass)");
  if (o.update_faidx && !o.two_pass)
    throw base::Error("flag -U (--update-faidx) must be used with flag -2 (--two-pass)");
  const bool is_stdin = label == "-";
  const std::string user_ext = o.extension.value_or("");
  std::string stem, suffix, out_dir;
  if (is_stdin) {
    stem = "stdin";
    suffix = user_ext;
    out_dir = "stdin.split";
  } else {
    const auto parts = split::trim_extension2(label);
    stem = parts.stem;
    suffix = parts.ext + (!user_ext.empty() ? user_ext : parts.compression);
    out_dir = label + ".split";
  }
  if (o.out_dir && !o.out_dir->empty()) out_dir = *o.out_dir;
  // A dry run leaves the output folder alone.
  if (!o.dry_run) split::prepare_out_dir(out_dir, o.force, prepared);
  const std::string base_prefix = split::base(stem) + ".part_";
  if (o.two_pass) {
    run_two_pass(label, o, base_prefix, out_dir);
    return;
  }
  // When several modes are given, the first of size, parts, identifier and region is used. The
  // region text is parsed only if region is the mode that runs, and before the records are read.
  const bool by_size = o.by_size && *o.by_size > 0, by_part = o.by_part && *o.by_part > 0;
  const bool by_region = o.by_region && !o.by_region->empty();
  if (!by_size && !by_part && !o.by_id && !by_region) throw base::Error(kMissingMode);
  std::pair<std::int64_t, std::int64_t> region{0, 0};
  if (!by_size && !by_part && !o.by_id) region = parse_split_region(*o.by_region);

  // Changes `suffix` as a side effect for standard input, so each mode must call it before
  // building any file name.
  auto read_all = [&] {
    auto records = split::read_fastx_records(*input);
    // Standard input names its parts after the format of its first record.
    if (is_stdin && !records.empty()) suffix = (records.front().qual ? ".fastq" : ".fasta") + user_ext;
    return records;
  };
  if (by_size) {
    const auto records = read_all();
    config::info("split into " + std::to_string(*o.by_size) + " seqs per file");
    write_runs(records, *o.by_size, o.by_size_prefix.value_or(base_prefix), suffix, out_dir, o.dry_run);
    return;
  }
  if (by_part) {
    config::info("split into " + std::to_string(*o.by_part) + " parts");
    config::info("read sequences ...");
    const auto records = read_all();
    config::info("read " + std::to_string(records.size()) + " sequences");
    const std::uint64_t c = records.size(), p = *o.by_part;
    // Rounded up, so parts are consecutive blocks: 7 records in 3 parts make runs of 3, giving 3,
    // 3 and 1. An empty input gives a run of 0, which must not reach write_runs.
    const std::uint64_t run = c / p + (c % p ? 1 : 0);
    if (run > 0) write_runs(records, run, o.by_part_prefix.value_or(base_prefix), suffix, out_dir, o.dry_run);
    return;
  }
  if (o.by_id) {
    config::info("split by ID. idRegexp: " + config::get().id_pattern_text());
    config::info("read sequences ...");
    const auto records = read_all();
    config::info("read " + std::to_string(records.size()) + " sequences");
    // The groups point into `records`, which must therefore stay alive and unchanged until the
    // last part is written.
    Groups<const FastxRecord*> groups;
    for (const auto& r : records) {
      std::string id = config::id_of(r.name);
      groups.add(o.ignore_case ? unicode_lower(id) : id, &r);
    }
    const std::string prefix = o.by_id_prefix.value_or(base_prefix);
    for (std::size_t g = 0; g < groups.keys.size(); ++g)
      write_part(groups.items[g], out_dir, prefix + split::remove_invalid_path_chars(groups.keys[g]) + suffix,
                 o.dry_run);
    return;
  }
  config::info("split by region: " + *o.by_region);
  config::info("read sequences ...");
  const auto records = read_all();
  config::info("read " + std::to_string(records.size()) + " sequences");
  Groups<const FastxRecord*> groups;
  for (const auto& r : records) {
    const auto slice = region_slice(r.seq, region.first, region.second);
    if (!slice) throw base::Error(region_error(*o.by_region, r.name, r.seq.size()));
    groups.add(base::utf8::decode_lossy(*slice), &r);
  }
  const std::string prefix = o.by_region_prefix.value_or(base_prefix);
  // Writing starts only after every record has been sliced, so a region that does not fit one of
  // them leaves no parts behind.
  for (std::size_t g = 0; g < groups.keys.size(); ++g)
    write_part(groups.items[g], out_dir, prefix + region_part(region.first, region.second, groups.keys[g]) + suffix,
               o.dry_run);
}

namespace {

// Each option is bound to a field of o_, which then serves unchanged for all inputs of the
// command.
class SplitCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // A separate word that begins with a hyphen is a value only for the counts (which the unsigned
    // reader then refuses with its own reason) and the region; other values are given attached.
    return hyphen_values_attached(
        {
            flag_opt('i', "by-id", &o_.by_id),
            value_opt('p', "by-part", "BY_PART", &o_.by_part),
            value_opt('s', "by-size", "BY_SIZE", &o_.by_size),
            value_opt(0, "by-id-prefix", "BY_ID_PREFIX", &o_.by_id_prefix),
            value_opt('O', "out-dir", "OUT_DIR", &o_.out_dir, "Sortie : la présence compte (défaut `<fichier>.split`)"),
            flag_opt('d', "dry-run", &o_.dry_run),
            value_opt('e', "extension", "EXTENSION", &o_.extension),
            value_opt('r', "by-region", "BY_REGION", &o_.by_region, "`-r` : région (négatifs acceptés)"),
            switch_opt('f', "force", &o_.force,
                       "Booléens : `-f` ≡ `-f=true`, `-f=false` accepté, valeur nécessairement attachée (`=`), "
                       "absents = faux"),
            switch_opt('I', "ignore-case", &o_.ignore_case),
            switch_opt('2', "two-pass", &o_.two_pass),
            switch_opt('k', "keep-temp", &o_.keep_temp),
            switch_opt('U', "update-faidx", &o_.update_faidx),
            value_opt(0, "by-part-prefix", "BY_PART_PREFIX", &o_.by_part_prefix),
            value_opt(0, "by-size-prefix", "BY_SIZE_PREFIX", &o_.by_size_prefix),
            value_opt(0, "by-region-prefix", "BY_REGION_PREFIX", &o_.by_region_prefix),
        },
        {"by-part", "by-size", "by-region"});
  }
  void run() override {
    // One set lives for the whole command, not for one input, so it is created outside the loop.
    // Inputs are split in order, and an error in one ends the run before the next.
    std::set<std::string> prepared;
    for (const auto& label : resolve_inputs(inputs)) run_split(label, o_, prepared);
  }

 private:
  SplitOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_split_command() { return std::make_unique<SplitCommand>(); }

}  // namespace orvan::molbench
