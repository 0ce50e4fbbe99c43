// Regions of input contigs for the strict-to-perfect check: an in-memory index of the contigs'
// bases, read on first use by the shared FASTA reader whatever the width of their lines.
#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/models.hpp"

namespace orvan::cardmatch {
namespace {

constexpr std::string_view kUnpack = "cannot unpack non-iterable NoneType object";

}  // namespace

// The bases of each record are those the gene caller and the contigs' search take: every line of
// the record whatever its width, without the blanks that are no bases, so that the ORF's
// coordinates name the same bases here. Lines before the first header belong to no record.
FaidxIndex build_faidx_index(std::string_view content, std::string_view display_path) {
  FaidxIndex index;
  const std::string path(display_path);
  // The index's own messages, the file named after them (the run ends on them).
  const auto in_file = [&](std::string message) { return message + " (" + path + ")"; };
  std::unordered_set<std::string> names;
  // A name met twice is reported once the whole file is read: a header without a name after it
  // is the failure then.
  std::optional<std::string> repeated;
  std::uint64_t records = 0;
  try {
    base::FastxReader reader(
        base::view_input(content), path, 1 << 20,
        {.skip_before_header = true, .drop_blanks = true});
    base::SeqRecord record;
    while (reader.next(record)) {
      const std::string header = base::utf8::decode_lossy(record.name);
      const auto words = base::utf8::split_whitespace(header);
      if (words.empty()) {
        // Lines are counted from 0 here.
        index.error =
            in_file("Bad sequence name >" + header + " at line " + std::to_string(reader.record_line() - 1) + ".");
        break;
      }
      std::string name(words.front());
      if (!names.insert(name).second) {
        if (!repeated) repeated = name;
        continue;
      }
      index.sequences.emplace(std::move(name), std::move(record.seq));
      record.seq.clear();
    }
    records = reader.records();
  } catch (const base::Error& e) {
    index.error = e.chain();
  }
  if (!index.error && repeated) index.error = in_file("Duplicate key \"" + *repeated + "\"");
  if (!index.error && records == 0)
    index.error = "The FASTA file " + path +
                  " does not contain a valid sequence. Check that sequence definition lines start with '>'.";
  if (index.error) index.sequences.clear();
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
      index_.error = e.chain();
      return;
    }
    index_ = build_faidx_index(content, path_.string());
  });
  // Contigs that cannot be read end the run: a Strict hit found by the search is never dropped
  // for them with the run reported done.
  if (index_.error) throw base::Error(*index_.error).context("lecture des contigs autour des ORF");
  PartAnswer answer;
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
