/*
 * Sorts records by ID, full name, sequence or length, either wholly in memory or through a FASTA
 * index. Both roads build one Item per record, refuse repeated IDs, let order() compute a
 * permutation of positions and then write the records in that order. The in-memory road keeps
 * every record; the two-pass road keeps only keys and fetches each record by its index name at
 * output. Items, records and names are parallel lists, so an entry added to one needs its partner
 * at the same position.
 */
#include "sort_cmd.hpp"

#include <clocale>
#include <cstdio>
#include <cwctype>
#include <numeric>
#include <orvan/base/error.hpp>
#include <orvan/base/utf8.hpp>
#include <unordered_set>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"
#include "two_pass_index.hpp"

namespace orvan::molbench {

namespace {

// Compares bytes as unsigned values, so non-ASCII text sorts after ASCII, and reduces the result
// to -1, 0 or 1.
int byte_cmp(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One record's keys as the orders see them.
struct Item {
  // The ID or full name, in lower case under -i; in length mode it decides between equal counts.
  std::string sort_key;
  std::string seq_key;               // sequence mode: a folded copy or a prefix
  // Points into the records list, so it is valid only while that list neither grows nor moves.
  const std::string* seq = nullptr;  // sequence mode: the record's own sequence when no copy is needed
  std::uint64_t count = 0;           // length mode
  std::string_view seq_view() const { return seq ? std::string_view(*seq) : std::string_view(seq_key); }
};

enum class Mode { key, seq, length };

// by_name is no mode of its own: it only changes which text becomes the sort key.
Mode mode_of(const SortOpts& o) {
  if (o.by_length || o.by_bases) return Mode::length;
  if (o.by_seq) return Mode::seq;
  return Mode::key;
}

// Positions of `items` in output order; a stable sort, so equal items keep their reading order.
std::vector<std::size_t> order(const std::vector<Item>& items, const SortOpts& o) {
  std::vector<std::size_t> p(items.size());
  std::iota(p.begin(), p.end(), std::size_t{0});
  const Mode mode = mode_of(o);
  const bool rev = o.reverse;
  auto less = [&](std::size_t x, std::size_t y) {
    const Item& a = items[x];
    const Item& b = items[y];
    switch (mode) {
      case Mode::length:
        // Equal counts: the sort keys ascending, whatever the direction.
        if (a.count != b.count) return rev ? a.count > b.count : a.count < b.count;
        return a.sort_key < b.sort_key;
      case Mode::seq: {
        const int c = byte_cmp(a.seq_view(), b.seq_view());
        // Reversal tests c > 0 rather than negating the forward test. Equal items then compare
        // false both ways, as std::stable_sort requires, and keep their reading order in reverse
        // too.
        return rev ? c > 0 : c < 0;
      }
      case Mode::key:
        break;
    }
    // Natural order applies to keys only; sequences and the ties of length mode are compared as
    // plain bytes.
    const int c = o.natural_order ? natural_cmp(a.sort_key, b.sort_key) : byte_cmp(a.sort_key, b.sort_key);
    return rev ? c > 0 : c < 0;
  };
  std::stable_sort(p.begin(), p.end(), less);
  return p;
}

std::string duplicate_message(const std::string& key) {
  return "duplicated sequences found: " + key + ". use \"molbench rename\" to rename duplicated IDs";
}

void remove_or_fail(const std::string& path) {
  if (std::remove(path.c_str()) != 0) throw base::Error("remove " + path + ": " + two_pass::os_reason(errno));
}

}  // namespace

void check_sort_flags(const SortOpts& o) {
  if (o.keep_temp && !o.two_pass) throw base::Error("flag -k (--keep-temp) must be used with flag -2 (--two-pass)");
  if (o.update_faidx && !o.two_pass)
    throw base::Error("flag -U (--update-faidx) must be used with flag -2 (--two-pass)");
  if (o.by_bases && o.two_pass) throw base::Error("-b/--by-bases is not incompatible with -2/--two-pass ");
  // Length and bases count as one choice, so -l and -b may be given together; the count then
  // leaves out the gap letters.
  const int modes = (o.by_length || o.by_bases ? 1 : 0) + (o.by_seq ? 1 : 0) + (o.by_name ? 1 : 0);
  if (modes > 1)
    throw base::Error("only one of the flags -l (--by-length), -n (--by-name) and -s (--by-seq) is allowed");
  if ((o.by_length || o.by_bases) && o.ignore_case && !config::get().quiet)
    config::warn("flag -i (--ignore-case) is ignored when flag -l (--by-length) given");
}

// Compares digit runs by value and everything else by byte, so "chr9" comes before "chr10".
// Returns 0 for texts that differ only in leading zeros, such as "a007" and "a7".
int natural_cmp(std::string_view a, std::string_view b) {
  // Byte order equals code-point order for UTF-8, and digits are single bytes, so the walk can
  // stay on bytes.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && is_digit(a[ei])) ++ei;
      while (ej < b.size() && is_digit(b[ej])) ++ej;
      std::size_t si = i, sj = j;
      while (si < ei && a[si] == '0') ++si;
      while (sj < ej && b[sj] == '0') ++sj;
      const std::size_t la = ei - si, lb = ej - sj;
      // With leading zeros gone, the longer run is the larger number. Nothing is converted to an
      // integer, so runs of any length compare without overflow.
      if (la != lb) return la < lb ? -1 : 1;
      // The runs have equal length here, so text order is numeric order.
      const int c = a.substr(si, la).compare(b.substr(sj, lb));
      if (c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  const bool ra = i < a.size(), rb = j < b.size();
  // When one text ends first, the one with bytes left is the greater.
  return ra == rb ? 0 : ra ? 1 : -1;
}

// Counts the letters that are not gaps: "AC-G.T" with the gap letters "-." gives 4. Without gap
// letters it is the plain length.
std::uint64_t base_count(std::string_view seq, std::string_view gap_letters) {
  if (gap_letters.empty()) return seq.size();
  bool gap[256] = {};
  // The cast keeps bytes above 127 from becoming negative indexes.
  for (const char c : gap_letters) gap[static_cast<unsigned char>(c)] = true;
  std::uint64_t n = 0;
  for (const char c : seq) n += gap[static_cast<unsigned char>(c)] ? 0 : 1;
  return n;
}

std::string unicode_lower(std::string_view text) {
  // Created once, on the first call, and kept for the life of the process. If the locale can't be
  // had, only ASCII letters are folded and other text is copied unchanged.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c));
      ++pos;
      continue;
    }
    // next_code_point moves pos forward, so the start is kept to copy the original bytes when they
    // don't decode or have no other lower-case form.
    const std::size_t start = pos;
    const auto cp = base::utf8::next_code_point(text, pos);
    if (!cp || !utf8) {
      out.append(text.substr(start, pos - start));
      continue;
    }
    const auto lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(*cp), utf8));
    if (lower == *cp) {
      out.append(text.substr(start, pos - start));
      continue;
    }
    if (lower < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (lower >> 6)));
    } else if (lower < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (lower >> 12)));
      out.push_back(static_cast<char>(0x80 | ((lower >> 6) & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (lower >> 18)));
      out.push_back(static_cast<char>(0x80 | ((lower >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((lower >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (lower & 0x3F)));
  }
  return out;
}

// Reads all inputs into one list, so the order and the check for repeated IDs span every file and
// not each one alone.
void run_sort_files(std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out, const SortOpts& o) {
  check_sort_flags(o);
  config::info("read sequences ...");
  const Mode mode = mode_of(o);
  std::vector<FastxRecord> records;
  std::vector<Item> items;
  std::unordered_set<std::string> seen;
  bool fastq = false;
  for (auto& in : inputs) {
    // Records of earlier inputs already have their items; only those appended from here on get new
    // ones.
    const std::size_t first = records.size();
    read_all_records(*in, records, false);
    in.reset();
    for (std::size_t k = first; k < records.size(); ++k) {
      const FastxRecord& r = records[k];
      std::string key = o.by_name ? r.name : config::id_of(r.name);
      // The check uses the key before case folding: under -i, "Seq1" and "seq1" are both accepted
      // and then tie in the order. The set takes a copy, which leaves the key free to be moved
      // below.
      if (!seen.insert(key).second) throw base::Error(duplicate_message(key));
      Item it;
      it.sort_key = o.ignore_case ? unicode_lower(key) : std::move(key);
      if (mode == Mode::seq && o.ignore_case) it.seq_key = ascii_lower(r.seq);
      if (mode == Mode::length) it.count = o.by_bases ? base_count(r.seq, o.gap_letters) : r.seq.size();
      items.push_back(std::move(it));
      // One record with a quality turns the whole output into FASTQ.
      fastq |= r.qual.has_value();
    }
  }
  // Sequences are compared in place once every record is read (the list no longer moves).
  if (mode == Mode::seq && !o.ignore_case)
    for (std::size_t k = 0; k < records.size(); ++k) items[k].seq = &records[k].seq;
  const std::uint64_t width = fastq ? 0 : config::get().line_width;
  config::info(std::to_string(records.size()) + " sequences loaded");
  config::info("sorting ...");
  // Positions, not keys, are sorted: records whose keys meet under -i are each written once.
  const auto p = order(items, o);
  config::info("output ...");
  for (const std::size_t i : p) {
    if (fastq)
      write_fastq_record(out, records[i]);
    else
      write_fasta_record(out, records[i], width);
  }
}

// Opens its own output, and only after reading and sorting, so a repeated ID is reported before
// the output is touched.
void run_sort_two_pass(const std::vector<std::string>& inputs, const std::optional<std::string>& out_file,
                       const SortOpts& o) {
  check_sort_flags(o);
  two_pass::TempCopy temp;
  const auto src =
      two_pass::open_indexed_input(inputs, {.update = o.update_faidx, .strict_removal = true, .extra_cr = false}, temp);
  if (src.map.empty()) {
    if (o.keep_temp) temp.keep();
    return;
  }
  const std::string& fasta = src.fasta;
  const std::string& index = src.index;

  const Mode mode = mode_of(o);
  std::vector<Item> items;
  std::vector<std::string> names;  // the index name of each item
  std::unordered_set<std::string> seen;
  // Keeps two texts per record: name is what the index knows and what the output step looks up,
  // key_source is what the sort key is made from.
  auto add = [&](const std::string& name, const std::string& key_source, Item it) {
    std::string id = o.by_name ? key_source : config::id_of(key_source);
    if (!seen.insert(id).second) throw base::Error(duplicate_message(id));
    it.sort_key = o.ignore_case ? unicode_lower(id) : std::move(id);
    items.push_back(std::move(it));
    names.push_back(name);
  };
  // Keys and lengths both come from the index, so the sequences need not be read to sort by them.
  if (mode != Mode::seq) {
    config::info("read sequence IDs and lengths from FASTA index ...");
    for (auto& [name, length] : two_pass::read_index_names(index, false)) {
      Item it;
      // A negative length counts as 0; cast directly, it would wrap to a huge value and sort as
      // the longest.
      it.count = static_cast<std::uint64_t>(length < 0 ? 0 : length);
      // Only the sort key comes from the decoded text; the lookup keeps the index name's bytes as
      // read.
      const std::string text = base::utf8::decode_lossy(name);
      add(name, text, std::move(it));
    }
  } else {
    config::info("read sequence IDs and sequence prefix from FASTA file ...");
    auto in = open_reader(fasta);
    // Blank lines at the start are passed over before the FASTX reader takes its first byte.
    for (auto b = in->peek(); b && *b == '\n'; b = in->peek()) in->skip();
    FastxReader stream(*in);
    FastxRecord r;
    while (stream.next(r)) {
      Item it;
      // A prefix length of 0 keeps the whole sequence. Otherwise sequences that agree within the
      // prefix count as equal: with length 4, "ACGTA" and "ACGTC" stay in reading order.
      const std::size_t keep =
          o.seq_prefix_length == 0 ? r.seq.size() : std::min<std::size_t>(r.seq.size(), o.seq_prefix_length);
      it.seq_key.assign(r.seq, 0, keep);
      // The index knows the record under its header with tab runs as one blank.
      add(replace_tabs(r.name), r.name, std::move(it));
    }
  }
  config::info(std::to_string(items.size()) + " sequences loaded");
  config::info("sorting ...");
  const auto p = order(items, o);
  config::info("output ...");
  auto out = open_writer(out_file);
  for (const std::size_t i : p) two_pass::write_indexed_record(*out, src, names[i]);
  // Removes the copy and its index by hand so that a failure ends in an error; this happens once
  // the records are written, since they are fetched from that copy.
  if (src.copied && !o.keep_temp) {
    remove_or_fail(fasta);
    remove_or_fail(index);
  }
  // Called with or without -k, because files that were to go have been removed just above.
  temp.keep();
  out->finish();
}

namespace {

class SortCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // The gap letters may begin with a hyphen, as their default does; a negative prefix length is
    // read, to be refused as no such length.
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        flag_opt('l', "by-length", &o_.by_length),
        flag_opt('n', "by-name", &o_.by_name),
        flag_opt('s', "by-seq", &o_.by_seq),
        flag_opt('b', "by-bases", &o_.by_bases),
        value_opt('G', "gap-letters", "GAP_LETTERS", &o_.gap_letters),
        flag_opt('r', "reverse", &o_.reverse),
        flag_opt('i', "ignore-case", &o_.ignore_case),
        flag_opt('N', "natural-order", &o_.natural_order),
        count_opt('L', "seq-prefix-length", "SEQ_PREFIX_LENGTH", &prefix_),
        flag_opt('2', "two-pass", &o_.two_pass),
        flag_opt('U', "update-faidx", &o_.update_faidx),
        flag_opt('k', "keep-temp", &o_.keep_temp),
    }, {"gap-letters", "seq-prefix-length"});
  }
  void run() override {
    // Both roads receive the option, but only the two-pass one reads it.
    o_.seq_prefix_length = prefix_.value_or(10000);
    if (o_.two_pass) {
      const auto paths = resolve_inputs(inputs);
      // Must run before the sort, which opens the output path itself.
      two_pass::refuse_output_over_input(output_path(out_file_), paths);
      run_sort_two_pass(paths, out_file_, o_);
      return;
    }
    auto out = open_writer(out_file_);
    auto readers = open_inputs(inputs);
    run_sort_files(readers, *out, o_);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  // An unsigned count: a negative value or one beyond 64 bits is refused by the parser.
  std::optional<std::uint64_t> prefix_ = 10000;
  SortOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_sort_command() { return std::make_unique<SortCommand>(); }

}  // namespace orvan::molbench
