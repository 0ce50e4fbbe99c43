#include "inputs.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <orvan/base/atomic_file.hpp>
#include <orvan/base/error.hpp>
#include <orvan/base/stream.hpp>
#include <utility>

#include "../molbench-core/src/command.hpp"
#include "../molbench-core/src/commands/split_parts.hpp"
#include "../molbench-core/src/config.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::molbench {

namespace {
// "stat <path>: <reason>" of a path that does not exist; empty when it exists or its status cannot
// be queried for another reason (that surfaces when the file is opened).
std::string missing_reason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return {};
  if (errno == ENOENT || errno == ENOTDIR) return split::path_error("stat", path, errno);
  return {};
}

// A list line of white space only (the list is UTF-8 text: a no-break or ideographic space is white
// space as much as a blank).
bool blank_line(const std::string& s) { return base::utf8::trim(s).empty(); }

// The positional paths with the entries of the global input list.
std::vector<std::string> listed_inputs(const std::vector<std::string>& positional, bool check_list);
}  // namespace

std::vector<std::string> resolve_inputs(const std::vector<std::string>& positional) {
  return resolve_inputs(positional, !config::get().skip_file_check);
}

std::vector<std::string> resolve_inputs(const std::vector<std::string>& positional, bool check_list) {
  for (const auto& p : positional) {
    if (p == "-") continue;
    const std::string r = missing_reason(p);
    if (!r.empty()) throw base::Error(r);
  }
  return with_input_list(positional, check_list);
}

std::vector<std::string> with_input_list(const std::vector<std::string>& positional, bool check_list) {
  auto list = listed_inputs(positional, check_list);
  declare_inputs(list);
  return list;
}

namespace {
std::vector<std::string> listed_inputs(const std::vector<std::string>& positional, bool check_list) {
  std::vector<std::string> list = positional;
  if (list.empty()) list.push_back("-");
  const Config& c = config::get();
  if (!c.infile_list) return list;
  const std::string& lp = *c.infile_list;
  if (lp != "-") declare_inputs({lp});
  std::string text;
  if (lp == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
    if (std::cin.bad()) throw base::Error("read file list from '-': read error");
  } else {
    // Read once through the shared opener: a device (which may never end) is refused by name. A
    // folder opens but cannot be read, a failure worded as every other of the list file.
    struct stat st {};
    if (::stat(lp.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      throw base::Error("read file list from '" + lp + "': " + split::path_error("open", lp, EISDIR));
    try {
      text = base::read_file(lp);
    } catch (const base::InputError& e) {
      throw base::Error("read file list from '" + lp + "': " + open_failure_text(lp, e));
    } catch (const base::Error& e) {
      throw base::Error("read file list from '" + lp + "': " + std::string(e.what()));
    }
  }
  // The list is UTF-8 text: one that is not cannot be read as a list.
  if (!base::utf8::is_valid(text))
    throw base::Error("read file list from '" + lp + "': " + (lp == "-" ? "" : "open " + lp + ": ") +
                      "stream did not contain valid UTF-8");
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!blank_line(line)) entries.push_back(line);
    start = end + 1;
  }
  if (check_list) {
    for (const auto& e : entries) {
      if (e == "-") continue;
      const std::string r = missing_reason(e);
      if (!r.empty()) throw base::Error("check file '" + e + "': " + r);
    }
  }
  if (entries.empty()) {
    config::warn("no files found in file list: " + lp);
    return list;
  }
  if (list.size() == 1 && list[0] == "-") return entries;
  list.insert(list.end(), entries.begin(), entries.end());
  return list;
}
}  // namespace

std::unique_ptr<LineReader> open_one(const std::string& path, base::InputReads reads, const FastxStart& start) {
  std::unique_ptr<LineReader> r;
  try {
    r = open_reader(path, reads);
  } catch (const base::Error& e) {
    throw base::Error("fastx: " + e.top());
  }
  check_fastx_start(*r, start);
  return r;
}

namespace {

// The compression a file's name promises, by its ending in any letter case.
std::optional<std::pair<std::string, base::Compression>> named_compression(const std::string& path) {
  static const std::pair<const char*, base::Compression> endings[] = {{".gz", base::Compression::gzip},
                                                                      {".bz2", base::Compression::bzip2},
                                                                      {".xz", base::Compression::xz},
                                                                      {".zst", base::Compression::zstd}};
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [ending, kind] : endings)
    if (lower.ends_with(ending)) return std::pair{std::string(ending), kind};
  return std::nullopt;
}

// Why a file that begins with `first` (after the line feeds it may begin with) is no FASTA/FASTQ.
std::string start_fault(const std::string& path, unsigned char first) {
  // A compressed file whose first bytes are damaged is read as the plain bytes it holds.
  if (const auto named = named_compression(path);
      named && path != "-" && base::file_compression(path) == base::Compression::none) {
    const std::string kind(base::compression_name(named->second));
    return "named " + named->first + ", but it is no " + kind + " data (its first bytes are not the " + kind +
           " signature)";
  }
  return fmt::format("its first byte, 0x{:02x}, is neither '>' (FASTA) nor '@' (FASTQ)", first);
}

}  // namespace

void check_fastx_start(LineReader& r, const FastxStart& start) {
  constexpr std::size_t kTextBeforeHeader = std::size_t{1} << 16;
  // The text of the shared check, after the file and the cause where the file is named.
  const auto refuse = [&](const std::string& cause) {
    if (!start.named || r.name().empty()) return base::Error("fastx: invalid FASTA/Q format");
    return base::Error((r.name() == "-" ? std::string("stdin") : r.name()) + ": fastx: invalid FASTA/Q format (" +
                       cause + ")");
  };
  std::size_t feeds = 0;
  for (;;) {
    const auto b = r.peek();
    if (!b) return;
    // An empty line of a file with CR LF line ends is an empty line too.
    const bool crlf = start.crlf_pairs && *b == '\r' && r.peek_at(1) == '\n';
    if (*b == '\n' || crlf || (start.carriage_returns && *b == '\r')) {
      if (++feeds > start.max_feeds)
        throw refuse("more than " + std::to_string(start.max_feeds) + " line feeds before its first record");
      r.skip_empty_line(crlf);
      continue;
    }
    if (*b == '>' || *b == '@') return;
    // Text lines before the first FASTA header, which the readers pass over, when a header line
    // follows among the first bytes (a file of one compression named as another still refused).
    // Text that runs on past them is judged by the reader as it passes over it: with no header
    // after it, the input is refused then, so that no preamble needs holding whole.
    if (start.text_before_header && !(named_compression(r.name()) && r.name() != "-" &&
                                      base::file_compression(r.name()) == base::Compression::none))
      for (std::size_t i = 0;; ++i) {
        const auto c = r.peek_at(i);
        if (!c) break;
        if (*c == '\n' && r.peek_at(i + 1) == '>') return;
        if (i + 1 == kTextBeforeHeader) {
          r.refuse_without_header(refuse(start_fault(r.name(), static_cast<unsigned char>(*b))).top());
          return;
        }
      }
    throw refuse(start_fault(r.name(), static_cast<unsigned char>(*b)));
  }
}

std::vector<std::unique_ptr<LineReader>> open_inputs(const std::vector<std::string>& positional,
                                                     const FastxStart& start) {
  std::vector<std::unique_ptr<LineReader>> readers;
  for (const auto& in : resolve_inputs(positional)) readers.push_back(open_one(in, base::InputReads::once, start));
  return readers;
}

}  // namespace orvan::molbench
