// Regions of input contigs for the strict-to-perfect check: an in-memory FASTA index built
// on first use, with its line-length validation.
#include <algorithm>
#include <vector>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/models.hpp"

namespace orvan::cardmatch {
namespace {

constexpr std::string_view kUnpack = "cannot unpack non-iterable NoneType object";

struct OpenRecord {
  std::optional<std::string> name;
  std::string sequence;
  std::optional<std::size_t> first_len;
  std::vector<std::pair<std::size_t, std::size_t>> inconsistent;  // (line index, raw length)
};

// Empty when valid, else the failure message.
std::optional<std::string> validate(const OpenRecord& r, std::size_t last_line) {
  const auto& bad = r.inconsistent;
  bool ok = bad.empty() || (bad.size() == 1 && bad[0].first == last_line) ||
            (bad.size() == 2 && bad[1].first == last_line && bad[1].second == 1 && bad[0].first + 1 == last_line &&
             bad[0].second > 1);
  if (ok) return std::nullopt;
  return "Line length of fasta file is not consistent! Inconsistent line found in >" + r.name.value_or("None") +
         " at line " + std::to_string(bad[0].first + 1) + ".";
}

}  // namespace

FaidxIndex build_faidx_index(std::string_view content, std::string_view display_path) {
  FaidxIndex index;
  std::vector<std::string> names;
  OpenRecord rec;
  bool seen_header = false;
  std::size_t line_no = 0;
  std::size_t pos = 0;
  auto close = [&](std::size_t last_line) -> bool {
    if (auto err = validate(rec, last_line)) {
      index.error = *err;
      return false;
    }
    if (rec.name) {
      index.sequences[*rec.name] = std::move(rec.sequence);
      names.push_back(*rec.name);
    }
    rec.sequence.clear();
    return true;
  };
  // A line ends at an LF, a lone CR (old Mac files) or CRs before an LF; its raw length counts
  // that ending.
  base::TextLines lines(content);
  lines.take_crs_before_lf_as_one_end();
  for (std::string_view line; lines.next(line);) {
    const std::string_view raw = content.substr(pos, lines.offset() - pos);
    std::string text = base::utf8::decode_lossy(line);
    if (!text.empty() && text[0] == '>') {
      if (line_no > 0 && !close(line_no - 1)) return index;
      auto words = base::utf8::split_whitespace(std::string_view(text).substr(1));
      if (words.empty()) {
        index.error = "Bad sequence name " + text + " at line " + std::to_string(line_no) + ".";
        return index;
      }
      seen_header = true;
      rec = OpenRecord{};
      rec.name = std::string(words.front());
    } else {
      if (!rec.first_len) rec.first_len = raw.size();
      if (raw.size() == 1 || raw.size() != *rec.first_len) rec.inconsistent.emplace_back(line_no, raw.size());
      rec.sequence += text;
    }
    pos = lines.offset();
    ++line_no;
  }
  if (!seen_header) {
    index.error = "The FASTA file " + std::string(display_path) +
                  " does not contain a valid sequence. Check that sequence definition lines start with '>'.";
    return index;
  }
  if (!close(line_no == 0 ? 0 : line_no - 1)) return index;
  std::unordered_map<std::string, int> seen;
  for (const auto& n : names) {
    if (seen[n]++ > 0) {
      index.sequences.clear();
      index.error = "Duplicate key \"" + n + "\"";
      return index;
    }
  }
  return index;
}

FastaPartSequence::FastaPartSequence(std::filesystem::path path, bool compat)
    : path_(std::move(path)), compat_(compat) {}

PartAnswer FastaPartSequence::part_sequence(std::string_view contig, std::int64_t start, std::int64_t end,
                                            std::int64_t extension, std::string_view strand) {
  std::string name(contig);
  if (compat_) {
    std::size_t p = name.rfind('_');
    if (p != std::string::npos)
      name.resize(p);
    else if (!name.empty())
      name.pop_back();
  }
  std::call_once(once_, [&] {
    std::string content;
    try {
      content = base::read_file(path_);
    } catch (const base::Error& e) {
      index_.error = e.root();
      return;
    }
    index_ = build_faidx_index(content, path_.string());
  });
  PartAnswer answer;
  if (index_.error) {
    answer.error = *index_.error + " / " + std::string(kUnpack);
    return answer;
  }
  if (strand != "+" && strand != "-") {
    answer.error = std::string(kUnpack);
    return answer;
  }
  if (extension != 0) {
    if (strand == "+") {
      std::int64_t s = std::max<std::int64_t>(start - extension, 1);
      std::int64_t e = std::max<std::int64_t>(start - 1, 1);
      start = s;
      end = e;
    } else {
      std::int64_t s = end + 1;
      end = end + extension;
      start = s;
    }
  }
  auto it = index_.sequences.find(name);
  if (it == index_.sequences.end()) {
    answer.error = "Requested rname " + name + " does not exist! Please check your FASTA file.";
    return answer;
  }
  if (start < 1) {
    answer.error = "Requested start coordinate must be greater than 1.";
    return answer;
  }
  const std::string& seq = it->second;
  std::int64_t stop = std::min<std::int64_t>(end, static_cast<std::int64_t>(seq.size()));
  Part part;
  if (start <= stop)
    part.sequence = seq.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(stop - start + 1));
  part.start = start;
  part.end = end;
  answer.part = std::move(part);
  return answer;
}

}  // namespace orvan::cardmatch
