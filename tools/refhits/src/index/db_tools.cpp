/*
 * Runs three index commands: cmp compares two databases, seq2fasta prints template sequences and
 * db prints statistics. Each parses its words, checks the files' digests before loading their
 * contents, and returns the exit status. Results go to standard output through out and flush_out,
 * while error messages and the verdict of cmp go to standard error. Failures while reading travel
 * as exceptions to report_read_error, which picks text and status; inner catch blocks turn some
 * into ExitError so that they end with status 1 instead of 22.
 */
#include "orvan/refhits/db_tools.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "orvan/base/program_start.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/index_digest.hpp"
#include "orvan/refhits/length_file.hpp"
#include "orvan/refhits/make_db.hpp"

namespace orvan::refhits {

namespace {

std::string fixed(double v) {
  // The longest finite double takes 317 characters with %f: a sign, 309 digits, the point and 6
  // decimals.
  char buf[384];
  std::snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

// Two bits hold a letter and the last letter sits in the lowest bits: code 27 is 00 01 10 11, so
// with 4 letters it spells ACGT. The stop at 32 keeps the shift below 64; letters further left
// stay A.
std::string spell(std::uint64_t code, std::uint32_t letters) {
  std::string s(letters, 'A');
  for (std::uint32_t i = 0; i < letters && i < 32; ++i) s[letters - 1 - i] = "ACGT"[(code >> (2 * i)) & 3];
  return s;
}

void err(const std::string& s) { std::fputs(s.c_str(), stderr); }

// The count comes first, then the items, so a list of 3 and 9 prints as 2, 3, 9. A missing list
// prints as 0.
std::string list_text(const std::optional<ValueView>& v) {
  if (!v) return "0\n";
  std::uint64_t c = v->first();
  std::string s = std::to_string(c);
  for (std::uint64_t i = 1; i <= c; ++i) s += ", " + std::to_string(v->get(i));
  return s + "\n";
}

// Equal means the same items in the same order. A count that runs past the stored values makes get
// throw, so such damage is not reported as a difference.
bool lists_equal(const ValueView& x, const ValueView& y) {
  std::uint64_t c = x.first();
  if (y.first() != c) return false;
  for (std::uint64_t i = 1; i <= c; ++i)
    if (x.get(i) != y.get(i)) return false;
  return true;
}

const std::string& cmp_help() {
  static const std::string text = [] {
    auto row = [](const char* a, const char* b, const char* c) {
      char buf[256];
      std::snprintf(buf, sizeof buf, "# %16s\t%-32s\t%s\n", a, b, c);
      return std::string(buf);
    };
    return std::string("# refhits cmp compare two indexed refhits databases.\n") +
           row("Options:", "Desc:", "Default:") + row("-t_db", "DB to compare to", "") +
           row("-s_db", "DB to compare with", "") + row("-tmp", "Set directory for temporary files", "") +
           row("-v", "Version", "") + row("-h", "Shows this help message", "") + "#\n";
  }();
  return text;
}

constexpr const char* kSeq2FastaHelp =
    "refhits seq2fasta prints the fasta sequence of a given refhits index to stdout.\n# Options "
    "are:\tDesc:\t\t\t\t\tDefault:\tRequirements:\n#\t-t_db\tTemplate DB\t\t\t\tNone\t\tREQUIRED\n#\t-seqs\tComma "
    "separated list of templates\tPrint entire index.\n#\t-h\tShows this help message\n";

constexpr const char* kDbHelp =
    "# REFHITS db gives statistics on a REFHITS database\n# Options are:\t\tDesc:\t\t\t\t\tRequirements:\n#\n#\t-t_"
    "db\t\tTemplate DB\t\t\t\tREQUIRED\n#\t-h\t\tShows this help message\n#\n";

// Writes to standard output; a failed write is an error of the command, said once with status 1
// (it is no reading error of the database).
void out(const std::string& s) {
  if (std::fwrite(s.data(), 1, s.size(), stdout) != s.size())
    throw ExitError(std::string("write failed: ") + std::strerror(errno) + "\n", 1);
}
// stdout may be buffered, so a write that fwrite accepted can fail only here.
void flush_out() {
  if (std::fflush(stdout) != 0) throw ExitError(std::string("write failed: ") + std::strerror(errno) + "\n", 1);
}

// The export and the statistics print their result on the standard output: refused before the
// database is read when that was closed at the start.
int refuse_closed_standard_output(const char* what) {
  try {
    base::claim_standard_output(what);
  } catch (const base::Error& e) {
    err(std::string(e.what()) + "\n");
    return 1;
  }
  return 0;
}

// Runs `f`, which reads `path`; a short read it meets is given the file's name, which the report
// prints before "Reading error." (the readers' own texts name no file).
template <class F>
decltype(auto) reading(const std::string& path, F&& f) {
  try {
    return f();
  } catch (base::Error& e) {
    // The path is added only while the error carries a single message, so a file already named is
    // not named twice. As e is a reference, the rethrow carries the added path.
    if (is_short_read(e) && e.messages().size() == 1) e.context(path);
    throw;
  }
}

}  // namespace

int report_read_error(const std::exception& e) {
  // Tested first, so an ExitError keeps its own text and status.
  if (const auto* x = dynamic_cast<const ExitError*>(&e)) {
    err(x->what());
    return x->status();
  }
  if (const auto* x = dynamic_cast<const base::Error*>(&e)) {
    if (is_short_read(*x)) {
      // The file the caller named, outermost first.
      std::string where;
      // Entry 0 is the reader's own text and is left out. With the one context a.comp.b the line
      // reads "a.comp.b: Reading error."
      for (std::size_t i = x->messages().size(); i-- > 1;) where += x->messages()[i] + ": ";
      err(where + "Reading error.\n");
      return 1;
    }
    // The error's own text says which file and what is wrong with it.
    err(std::string(x->what()) + "\n");
  }
  // Other failures, including exceptions that are no base::Error, end with this status, which is
  // EINVAL on Linux.
  const int code = 22;
  err("Error: " + std::to_string(code) + " (" + std::strerror(code) + ")\n");
  return code;
}

// Compares contents, not layout: a's entries are walked and each key is looked up in b, so the
// table sizes may differ. Walking one side is enough as long as keys are distinct, because n is
// equal: if all of a's keys are in b, b has no others. The walk stops at the first difference.
bool maps_equal(const HashMapRefhits& a, const HashMapRefhits& b) {
  // A nonzero prefix on either side counts as a difference, even when both are the same.
  if (a.n != b.n || a.v_index != b.v_index || a.mlen != b.mlen || a.kmersize != b.kmersize || a.flag != b.flag ||
      a.prefix_len != b.prefix_len || a.prefix != 0 || b.prefix != 0 || a.db_size != b.db_size) {
    auto line = [](const char* name, std::uint64_t x, std::uint64_t y) {
      err(std::string(name) + ":\t" + std::to_string(x) + ", " + std::to_string(y) + "\n");
    };
    line("n", a.n, b.n);
    line("v_index", a.v_index, b.v_index);
    line("mlen", a.mlen, b.mlen);
    line("kmersize", a.kmersize, b.kmersize);
    line("flag", a.flag, b.flag);
    line("prefix_len", a.prefix_len, b.prefix_len);
    line("prefix", a.prefix, b.prefix);
    line("DB_size", a.db_size, b.db_size);
    return false;
  }
  auto check = [&](std::uint64_t key, std::uint64_t start) {
    ValueView x = a.values.tail_from(start);
    auto y = b.find(key);
    if (y && lists_equal(x, *y)) return true;
    err("Kmer:\t" + std::to_string(key) + "\n" + spell(key, a.mlen) + "\n" + list_text(x) + list_text(y));
    return false;
  };
  if (!a.hashed) {
    // In a direct table the slot number is the key itself, and null_index marks an empty slot.
    for (std::uint64_t slot = 0; slot < a.size; ++slot) {
      std::uint64_t start = a.exist.get(slot);
      if (start != a.null_index && !check(slot, start)) return false;
    }
    return true;
  }
  // Entry i of key_index and entry i of value_index belong to the same key, so the buckets need
  // not be visited.
  for (std::uint64_t i = 0; i < a.n; ++i)
    if (!check(a.key_index.get(i), a.value_index.get(i))) return false;
  return true;
}

int cmp_run(const std::vector<std::string>& words) {
  std::string t_db, s_db;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool has_value = i + 1 < words.size();
    if (w == "-t_db" || w == "-s_db") {
      // An option without its value is passed over here and caught by the test for empty names
      // below.
      if (has_value) (w == "-t_db" ? t_db : s_db) = words[++i];
    } else if (w == "-tmp") {
      if (!has_value) continue;
      const std::string& v = words[i + 1];
      if (v.empty()) {
        err("Invalid output directory specified.\n");
        return 1;
      }
      // A word starting with a dash is taken as the next option, so i stays and the loop reads
      // that word in its turn.
      if (v[0] == '-') continue;
      if (v.back() != '/') {
        err("Invalid output directory specified.\n");
        return 1;
      }
      ++i;
    } else if (w == "-v") {
      std::printf("%s\n", kIndexVersion);
      return 0;
    } else if (w == "-h") {
      out(cmp_help());
      return 0;
    } else {
      err("# Invalid option:\t" + w + "\n# Printing help message:\n" + cmp_help());
      return 1;
    }
  }
  if (t_db.empty() || s_db.empty()) {
    err("Insufficient number of agruments parsed.\n" + cmp_help());
    return 1;
  }
  if (t_db == s_db) {
    err("Indexes to compare cannot be the same.\n");
    return 1;
  }
  err("# Comparing *.comp.b\n");
  try {
    const std::string first = t_db + ".comp.b", second = s_db + ".comp.b";
    // Both are mapped whole, which a device or a FIFO cannot be.
    refuse_special_input(first);
    refuse_special_input(second);
    // Both are opened before either is read: one that cannot be is reported by the opener (its
    // path, the system's error number and text), and that number is the exit status.
    const FilePtr first_file = open_with_mode(first, "rb"), second_file = open_with_mode(second, "rb");
    check_index_digests(database_files(t_db));
    check_index_digests(database_files(s_db));
    HashMapRefhits a = reading(first, [&] { return map_index_file(first); });
    HashMapRefhits b = reading(second, [&] { return map_index_file(second); });
    // A mismatch is a result, not an error: the status is 0 either way.
    err(maps_equal(a, b) ? "# Hashmaps match.\n" : "# Hashmaps does not match.\n");
  } catch (const std::exception& e) {
    return report_read_error(e);
  }
  return 0;
}

int seq2fasta_run(const std::vector<std::string>& words) {
  std::optional<std::string> t_db;
  std::vector<std::int32_t> seqs;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool has_value = i + 1 < words.size();
    if (w == "-t_db") {
      if (has_value) t_db = words[++i];
    } else if (w == "-seqs") {
      if (!has_value) continue;
      const std::string& v = words[++i];
      // A later -seqs replaces the earlier list. An empty value leaves the list empty, which
      // selects all templates.
      seqs.clear();
      if (v.empty()) continue;
      std::size_t at = 0;
      for (;;) {
        std::size_t end = v.find(',', at);
        std::string piece = v.substr(at, end == std::string::npos ? std::string::npos : end - at);
        char* stop = nullptr;
        long x = piece.empty() ? 0 : std::strtol(piece.c_str(), &stop, 10);
        // Each piece must be a number to its last character: the empty piece in 1,,2 and the
        // letter in 3x are both refused. The test for an empty piece comes first because stop is
        // still null then.
        if (piece.empty() || piece.find('\0') != std::string::npos || stop != piece.c_str() + piece.size()) {
          err("Invalid list parsed.\n");
          return 1;
        }
        seqs.push_back(static_cast<std::int32_t>(x));
        if (end == std::string::npos) break;
        at = end + 1;
      }
      // The printing loop only moves forward through the packed file, so the numbers must ascend.
      // Duplicates stay: 3,1,3 prints templates 1, 3 and 3.
      std::sort(seqs.begin(), seqs.end());
    } else if (w == "-h") {
      out(kSeq2FastaHelp);
      return 0;
    } else {
      err(kSeq2FastaHelp);
      return 1;
    }
  }
  if (!t_db) {
    err(std::string("\nNeed a db\n") + kSeq2FastaHelp);
    return 1;
  }
  if (const int status = refuse_closed_standard_output("the sequences")) return status;
  try {
    try {
      check_index_digests(database_files(*t_db));
    } catch (const base::Error& e) {
      // As an ExitError this ends with status 1; a plain base::Error could give 22.
      throw ExitError(std::string(e.what()) + "\n", 1);
    }
    // The length file's count and size agree (a count of 0 is no length file the index writes);
    // value 0 is the k-mer size, the lengths of templates 1.. follow.
    std::vector<std::uint32_t> lengths;
    try {
      auto [kmerindex, rest] = reading(*t_db + ".length.b", [&] { return read_length_file(*t_db); });
      lengths.push_back(kmerindex);
      lengths.insert(lengths.end(), rest.begin(), rest.end());
    } catch (const base::Error& e) {
      // Short reads and ExitErrors pass unchanged, so report_read_error can still give them their
      // own text and status.
      if (dynamic_cast<const ExitError*>(&e) || is_short_read(e)) throw;
      throw ExitError(std::string(e.what()) + "\n", 1);
    }
    // Entry 0, the k-mer size, is counted too, so templates are numbered 1 to count - 1.
    const auto count = static_cast<std::uint32_t>(lengths.size());
    // Read by position, which a FIFO cannot be.
    refuse_special_input(*t_db + ".seq.b");
    auto seq_file = open_with_mode(*t_db + ".seq.b", "rb");
    // Damaged lengths would print other templates' letters, and a cut packed file the letters of
    // none: the packed file must hold exactly their words.
    {
      const std::uint64_t need = packed_template_bytes({lengths.begin() + 1, lengths.end()});
      struct stat st {};
      if (::fstat(::fileno(seq_file.get()), &st) == 0 && S_ISREG(st.st_mode)) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size != need)
          throw ExitError(*t_db + ".seq.b: " + std::to_string(size) + " bytes, but the lengths of " + *t_db +
                              ".length.b need " + std::to_string(need) + "\n",
                          1);
      }
    }
    auto name_file = open_with_mode(*t_db + ".name", "rb");
    std::setvbuf(name_file.get(), nullptr, _IOFBF, 8192);
    // A name file of other lines than templates would print templates under no name or another's,
    // as if whole.
    std::vector<std::string> names;
    try {
      names = read_template_names(name_file.get(), *t_db, count - 1);
    } catch (const base::Error& e) {
      throw ExitError(std::string(e.what()) + "\n", 1);
    }
    name_file.reset();
    // The index beside them, when there is one, counts the same templates in the same form: its
    // header is read, not its arrays.
    try {
      check_files_against_index_header(*t_db);
    } catch (const base::Error& e) {
      if (dynamic_cast<const ExitError*>(&e) || is_short_read(e)) throw;
      throw ExitError(std::string(e.what()) + "\n", 1);
    }

    // Every selected number names a template of the index.
    for (std::int32_t t : seqs)
      if (t < 1 || static_cast<std::uint32_t>(t) >= count) {
        // Found before the first record goes out, so a bad number leaves no partial output.
        err("Invalid template number: " + std::to_string(t) + "\n");
        return 1;
      }
    if (seqs.empty())
      for (std::uint32_t t = 1; t < count; ++t) seqs.push_back(static_cast<std::int32_t>(t));

    // A template of len letters takes len / 32 + 1 words of 8 bytes, so 64 letters take 3 words,
    // not 2. If templates 1 and 2 have 64 and 10 letters, template 3 starts at word 3 + 1 = 4,
    // byte 32.
    std::uint64_t word_at = 0;  // words of the templates before `seq_at`
    std::uint32_t seq_at = 1;
    std::vector<std::uint64_t> words_buf;
    std::vector<std::uint8_t> codes;
    std::string record;
    for (std::int32_t st : seqs) {
      auto t = static_cast<std::uint32_t>(st);
      while (seq_at < t) word_at += lengths[seq_at++] / 32 + 1;
      // seq_at now equals t and word_at is its first word. The words of t are added only when a
      // later template is asked for, so a repeated number reads the same place again.
      const std::uint32_t len = lengths[t];
      words_buf.resize(len / 32 + 1);
      if (std::fseek(seq_file.get(), static_cast<long>(word_at * 8), SEEK_SET) != 0)
        throw base::Error(std::string("seek failed: ") + std::strerror(errno));
      read_exact(seq_file.get(), std::as_writable_bytes(std::span(words_buf)));
      // names holds template 1 at index 0, where lengths has the k-mer size.
      record = ">" + names[t - 1] + "\n";
      for (std::uint32_t j = 0; j < len; ++j) record += "ACGT"[letter_at(words_buf.data(), j)];
      record += '\n';
      out(record);
    }
    flush_out();
  } catch (const std::exception& e) {
    return report_read_error(e);
  }
  return 0;
}

int db_run(const std::vector<std::string>& words) {
  std::optional<std::string> t_db;
  // Words are taken in pairs, so whatever follows -t_db is its value, even -h. A last -t_db
  // without a value is passed over and caught by the test below.
  for (std::size_t i = 0; i < words.size(); i += 2) {
    const std::string& w = words[i];
    if (w == "-t_db" && i + 1 < words.size()) {
      t_db = words[i + 1];
    } else if (w == "-h") {
      out(kDbHelp);
      return 0;
    } else if (w != "-t_db") {
      err(" Invalid option:\t" + w + "\n Printing help message:\n" + kDbHelp);
      return 1;
    }
  }
  if (!t_db) {
    err(std::string("Insuffient amount of arguments handed!!!\n") + kDbHelp);
    return 1;
  }
  if (const int status = refuse_closed_standard_output("the statistics")) return status;
  try {
    try {
      check_index_digests(database_files(*t_db));
    } catch (const base::Error& e) {
      err(std::string(e.what()) + "\nWrong format of DB.\n");
      return 1;
    }
    out("DB:\t" + *t_db + "\n");
    // Flushed part by part, so what was found before a later failure has already been printed.
    flush_out();
    const std::string comp = *t_db + ".comp.b";
    // The sequence file's size is taken by seeking to its end, and the index is read twice (its
    // header, then the whole map): a FIFO can serve neither.
    refuse_special_input(*t_db + ".seq.b");
    refuse_special_input(comp);
    {
      auto seq = open_with_mode(*t_db + ".seq.b", "rb");
      if (std::fseek(seq.get(), 0, SEEK_END) != 0) throw base::Error("seek failed");
      long size = std::ftell(seq.get());
      // Two bits a letter make four letters a byte. Packed words count whole, so a template of 10
      // letters, held in one 8-byte word, adds 32.
      out("# nucleotides:\t" + std::to_string(4 * static_cast<std::uint64_t>(size)) + "\n");
      flush_out();
    }
    {
      auto f = open_with_mode(comp, "rb");
      // Matches write_header: three 4-byte numbers and five 8-byte ones, 12 + 40 = 52. The numbers
      // are copied out with memcpy because the buffer need not be aligned for them.
      std::byte header[52];
      reading(comp, [&] { read_exact(f.get(), header); });
      std::uint64_t size, n;
      std::memcpy(&size, header + 20, 8);
      std::memcpy(&n, header + 28, 8);
      // Tested on the header alone, before the map is loaded.
      if (size < n) {
        err(comp + ": " + std::to_string(n) + " keys in the header, past its table of " + std::to_string(size) +
            " slots (damaged index)\nWrong format of DB.\n");
        return 1;
      }
    }
    HashMapRefhits map;
    try {
      map = reading(comp, [&] { return HashMapRefhits::load(comp); });
    } catch (const base::Error& e) {
      // A short read gets the common "Reading error." text; other errors are reported as a wrong
      // format.
      if (is_short_read(e)) return report_read_error(e);
      err(std::string(e.what()) + "\n");  // names the file and what is wrong in it
      err("Wrong format of DB.\n");
      return 1;
    } catch (const std::exception&) {
      err("Wrong format of DB.\n");
      return 1;
    }
    std::string s = "# templates:\t" + std::to_string(map.db_size - 1) + "\nk:\t" + std::to_string(map.kmersize) +
                    "\nm:\t" + std::to_string(map.mlen) + "\nhc:\t" + std::to_string(map.flag & 1) + "\n";
    if (map.prefix_len != 0)
      s += "prefix:\t" + spell(map.prefix, map.prefix_len) + "\n";
    else if (map.prefix != 0)
      s += "prefix:\t-\n";
    // The fraction is the share of all 4^k possible k-mers that are present: 4 keys at k = 2 give
    // 4 / 16, printed as 0.250000.
    s += "# uniq k-mers:\t" + std::to_string(map.n) + "\nk-mer fraction covered:\t" +
         fixed(double(map.n) / std::pow(4.0, map.kmersize)) + "\ninferred tax size:\t" + std::to_string(map.v_index) +
         "\n";
    std::uint64_t lists = 0;
    // A list takes its count plus one element, which is the step to the next. For the values 2, 5,
    // 7, 1, 9 the walk goes 0, 3, 5 and counts 2 lists.
    for (std::uint64_t pos = 0; pos < map.v_index; ++lists) pos += map.values.tail_from(pos).first() + 1;
    s += "# inferred taxids:\t" + std::to_string(lists) + "\n";
    out(s);
    flush_out();
    std::uint32_t lo = map.db_size, hi = 1;
    double sum = 0, sum_sq = 0;
    std::uint64_t taken = 0;
    // j walks entries while taken counts keys. In a direct table exist also holds the empty slots,
    // which carry 1 and are skipped, so j may run well past n.
    for (std::uint64_t j = 0; taken < map.n; ++j) {
      std::uint64_t pos = map.hashed ? map.value_index.get(j) : map.exist.get(j);
      if (pos == 1) continue;
      auto c = static_cast<std::uint32_t>(map.values.tail_from(pos).first());
      lo = std::min(lo, c);
      hi = std::max(hi, c);
      sum += c;
      // Each square is divided by n as it is added, so sum_sq ends as the mean of the squares. The
      // product needs 64 bits: 70000 squared is past the 32-bit range.
      sum_sq += double(std::uint64_t{c} * c) / double(map.n);
      ++taken;
    }
    double mean = sum / double(map.n);
    // The mean of the squares minus the square of the mean: counts 1 and 3 give sum_sq 5, mean 2
    // and variance 1.
    double var = sum_sq - mean * mean;
    out("k-mer co-occurence var:\t" + fixed(var) + "\nk-mer co-occurence mean:\t" + fixed(mean) +
        "\nk-mer co-occurence min:\t" + std::to_string(lo) + "\nk-mer co-occurence max:\t" + std::to_string(hi) + "\n");
    flush_out();
  } catch (const std::exception& e) {
    return report_read_error(e);
  }
  return 0;
}

}  // namespace orvan::refhits
