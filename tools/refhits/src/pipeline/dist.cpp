// The dist command. Options and the database are checked; the distance computation itself is
// not part of this system, so a run that passes every check stops with a fixed message.
#include "orvan/refhits/dist.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>

#include "../utils/decimal_word.hpp"
#include "../utils/help_row.hpp"
#include "orvan/refhits/db_tools.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/index_digest.hpp"

namespace orvan::refhits {

namespace {

// Runs a command that parses its options and then checks a template index step by step. A help
// option answers and returns 0 as soon as it is met, so words after it are not looked at. The
// database files first pass a digest check; then the main file's header is read, and its tables
// are read through with sizes worked out from that header. Failures are either reported on the
// spot as a wrong format or thrown to one outer handler, which prints a file name if one is still
// recorded.
constexpr std::pair<int, const char*> kMethods[] = {{1, "k-mer hamming distance"},
                                                    {2, "Shared k-mers"},
                                                    {4, "k-mer query coverage"},
                                                    {8, "k-mer template coverage"},
                                                    {16, "k-mer avg. coverage"},
                                                    {32, "k-mer inv. avg. coverage"},
                                                    {64, "Jaccard distance"},
                                                    {128, "Jaccard similarity"},
                                                    {256, "Cosine distance"},
                                                    {512, "Cosine similarity"},
                                                    {1024, "Szymkiewicz–Simpson similarity"},
                                                    {2048, "Szymkiewicz–Simpson dissimilarity"},
                                                    {4096, "Chi-square distance"}};

// Dividing first finds the overflow before it happens: 2^62 times 8 is refused because 2^62
// exceeds the maximum divided by 8. A zero b is let through, as its product is 0.
std::uint64_t checked_mul(std::uint64_t a, std::uint64_t b, const char* what) {
  if (b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b) throw base::Error(what);
  return a * b;
}

// Reads the bytes and drops them, in pieces of at most 64 KiB: 150000 bytes take reads of 65536,
// 65536 and 18928. A seek would not do, since it can move past the end of a truncated file without
// failing.
void skip_bytes(std::FILE* f, std::uint64_t n) {
  std::vector<std::byte> buf(1 << 16);
  while (n > 0) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(n, buf.size()));
    read_exact(f, std::span<std::byte>(buf.data(), step));
    n -= step;
  }
}

}  // namespace

// Goes to the normal output for -h, and to the error stream after an unknown word.
std::string dist_help_text() {
  std::string out = "#refhits dist calculates distances between templates from a refhits index\n";
  out += help_row("Options are:", "Desc:", "Default:");
  out += help_row("-t_db", "Template DB", "");
  out += help_row("-o", "Output file", "DB");
  out += help_row("-f", "Output flags", "1");
  out += help_row("-fh", "Help on option \"-f\"", "");
  out += help_row("-d", "Distance method", "1");
  out += help_row("-dh", "Help on option \"-d\"", "");
  out += help_row("-m", "Allocate matrix on the disk", "False");
  out += help_row("-tmp", "Set directory for temporary files", "");
  out += help_row("-t", "Number of threads", "1");
  out += help_row("-h", "Shows this helpmessage", "");
  return out;
}

int dist_run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  if (words.empty()) {
    err << "Too few arguments handed.\n";
    return 1;
  }
  std::string db, output;
  std::int32_t threads = 1;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The reference stays on the option even after i moves to its value, so messages name the
    // option.
    const std::string& w = words[i];
    const bool has_value = i + 1 < words.size();
    auto missing = [&] {
      err << "Missing argument at \"" << w << "\".\n";
      return 1;
    };
    auto invalid = [&](const std::string& option) {
      err << "Invalid value parsed at \"" << option << "\".\n";
      return 1;
    };
    if (w == "-t_db" || w == "-o") {
      if (!has_value) return missing();
      (w == "-t_db" ? db : output) = words[++i];
    } else if (w == "-f" || w == "-d" || w == "-t") {
      if (!has_value) return missing();
      // Values of -f and -d must parse too, although only the thread count is kept.
      const auto n = decimal_word(words[++i], DecimalOverflow::wraps);
      if (!n) return invalid(w);
      if (w == "-t") threads = *n;
    } else if (w == "-m") {
    } else if (w == "-tmp") {
      // The value is optional: a closing -tmp is accepted, a next word starting with '-' is
      // refused, and anything else is skipped.
      if (has_value) {
        if (!words[i + 1].empty() && words[i + 1][0] == '-') return invalid("-tmp");
        ++i;
      }
    } else if (w == "-fh") {
      out << "# Format flags output, add them to combine them.\n#\n#        1\tRelaxed Phylip\n#        4\tInclude "
             "distance method(s) in phylip file\n";
      return 0;
    } else if (w == "-dh") {
      out << "# Distance / Similarity calculation methods, add them to combine them:\n#\n";
      for (const auto& [value, name] : kMethods) {
        char buf[16];
        // The text takes 11 characters for these values, '#', nine columns and a tab, so it fits
        // the buffer with its end mark.
        std::snprintf(buf, sizeof buf, "#%9d\t", value);
        out << buf << name << '\n';
      }
      out << "#\n";
      return 0;
    } else if (w == "-h") {
      out << dist_help_text();
      return 0;
    } else {
      err << "Unknown " << (!w.empty() && w[0] == '-' ? "option" : "argument") << ":" << w << '\n' << dist_help_text();
      return 1;
    }
  }
  if (db.empty()) {
    err << "Too few arguments handed.\n";
    return 1;
  }
  // Tested after all words are read, so "-t 0 -h" still prints the help.
  if (threads < 1) {
    err << "refhits dist: native nonpositive thread count is not admitted\n";
    return 1;
  }
  if (output.empty()) output = db + ".phy";
  err.flush();

  // Name of the file being opened, for the handler at the end. It is emptied once an open
  // succeeds, so that a later read failure is not printed with a file name.
  std::string current = output;
  try {
    // Opened under a temporary name: the distances are never computed here, so the run always fails
    // and the file it would have replaced stays as it was.
    ReplacingFile outfile(output);
    try {
      // Comes before any field is used, so a digest mismatch ends the run before sizes are taken
      // from the file.
      check_index_digests(database_files(db));
    } catch (const base::Error& e) {
      err << e.what() << "\nWrong format of DB.\n";
      return 1;
    }
    current = db + ".comp.b";
    FilePtr comp = open_with_mode(current, "rb");
    current.clear();
    // The fields have no names in the file and must be read in this order; those not needed are
    // read only to move on.
    const std::uint32_t templates = read_u32(comp.get());
    const std::uint32_t k = read_u32(comp.get());
    read_u32(comp.get());  // prefix length
    read_u64(comp.get());  // prefix
    const std::uint64_t size = read_u64(comp.get());
    const std::uint64_t n = read_u64(comp.get());
    const std::uint64_t v_index = read_u64(comp.get());
    read_u64(comp.get());  // null index
    if (size < n) {
      err << "Wrong format of DB.\n";
      return 1;
    }
    // A direct table has one entry for each of the 4^k possible k-mers, so k = 16 needs size
    // 4294967296. The test k < 32 must come first, as a shift by 64 bits is undefined.
    const bool direct = k < 32 && size == (std::uint64_t{1} << (2 * k));
    const std::uint64_t value_width = templates < 65535 ? 2 : 4;
    if (direct) {
      // Entries are 8 bytes wide once v_index no longer fits 32 bits. In the other layout the
      // width of this first table depends on n instead.
      skip_bytes(comp.get(), checked_mul(size, v_index >> 32 ? 8 : 4, "index size overflow"));
      skip_bytes(comp.get(), checked_mul(v_index, value_width, "values size overflow"));
      read_u32(comp.get());
    } else {
      skip_bytes(comp.get(), checked_mul(size, n >> 32 ? 8 : 4, "index size overflow"));
      skip_bytes(comp.get(), checked_mul(v_index, value_width, "values size overflow"));
      // n + 1 would wrap to 0 here, and checked_mul could not notice it.
      if (n == std::numeric_limits<std::uint64_t>::max()) throw base::Error("offset size overflow");
      skip_bytes(comp.get(), checked_mul(n + 1, k <= 16 ? 4 : 8, "offset size overflow"));
      skip_bytes(comp.get(), checked_mul(n, v_index > 4294967294u ? 8 : 4, "offset size overflow"));
      // Reads the field after the last table, so a file that ends right after its tables still
      // fails.
      read_u32(comp.get());
    }
    current = db + ".name";
    // The names are not read; opening the file only shows that it can be opened.
    FilePtr names = open_with_mode(current, "rb");
    current.clear();
    // The header's fields checked as every reader of the index checks them (the distances would
    // be read off a damaged one as from a sound one).
    try {
      check_files_beside_index(db + ".comp.b", read_index_header(db + ".comp.b"));
    } catch (const base::Error& e) {
      // A file that ends too early goes to the outer handler as a read failure, and other errors
      // are reported here as a wrong format.
      if (is_short_read(e)) throw;
      err << e.what() << "\nWrong format of DB.\n";
      return 1;
    }
  } catch (const std::exception& e) {
    if (!current.empty()) err << "Filename:\t" << current << '\n';
    err.flush();
    // Open failures name their file; reading failures come without one.
    return report_read_error(e);
  }
  // Reached only when every check has passed; the result is still 1, so a caller does not take the
  // run for a success.
  err << "native C export memory requires Linux x86_64\n";
  return 1;
}

}  // namespace orvan::refhits
