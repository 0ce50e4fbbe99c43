// The input contigs: read once, checked, cleaned, optionally renamed, and written as the
// contigs file every later step reads.
#include <fmt/format.h>

#include <unordered_set>

#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "text.hpp"

namespace orvan::annotwell::fasta {

namespace {
constexpr const char* kTarget = "annotwell_core::fasta";
constexpr std::size_t kMaxId = 37;

struct Record {
  std::string id;
  std::string seq;
};
}  // namespace

std::vector<Contig> load_contigs(const std::filesystem::path& input, const RunOptions& options) {
  const std::string id_prefix = (options.locustag.empty() ? options.prefix : options.locustag) + "_";
  if (options.compliant && !options.centre.empty()) {
    std::uint64_t len = options.centre.size() + id_prefix.size() + 7;
    if (len >= 38) throw CoreError::contig_id_too_long(id_prefix, len, kMaxId);
  }
  std::string data, error;
  if (!text::read_bounded(input, text::input_limit(), data, error)) throw CoreError::io(error + ": " + input.string());
  if (!base::utf8::is_valid(data)) {
    // The contigs are read as plain text: a compressed file is named as such rather than as text
    // that is not valid UTF-8.
    const auto packed = base::detect_compression(data);
    if (packed != base::Compression::none) {
      throw CoreError::io(fmt::format("{} is {}-compressed: annotwell reads uncompressed FASTA (decompress it first)",
                                      input.string(), base::compression_name(packed)));
    }
    throw CoreError::io("stream did not contain valid UTF-8: " + input.string());
  }

  std::vector<Record> records;
  bool in_record = false;
  // Lines end at an LF, a CR LF or a lone CR (old Mac files).
  base::TextLines lines(data);
  lines.refuse_joined_line_ends(input.string());
  for (std::string_view line; lines.next(line);) {
    if (!line.empty() && line[0] == '>') {
      auto words = base::utf8::split_whitespace(line.substr(1));
      if (words.empty()) throw CoreError::fasta("empty header");
      records.push_back({std::string(words[0]), {}});
      in_record = true;
    } else if (in_record) {
      // Blanks inside a line are no bases, by the rule every reader of contigs shares: turned
      // into N they would shift every coordinate after them.
      base::append_bases(records.back().seq, base::utf8::trim(line));
    }
  }

  std::vector<Contig> contigs;
  std::unordered_set<std::string> seen;
  std::uint32_t kept = 0;
  std::uint64_t total = 0;
  for (auto& r : records) {
    if (r.seq.size() < options.mincontiglen) {
      log::info(kTarget, fmt::format("Skipping short (<{}) contig: {}", options.mincontiglen, r.id));
      continue;
    }
    ++kept;
    if (r.id.find('|') != std::string::npos) {
      log::info(kTarget, fmt::format("Changing illegal '|' to '_' in sequence name: {}", r.id));
      for (auto& c : r.id) {
        if (c == '|') c = '_';
      }
    }
    if (!seen.insert(r.id).second) throw CoreError::duplicate_seq_id(r.id);
    std::string id = r.id;
    if (!options.centre.empty()) id = fmt::format("gnl|{}|{}{}", options.centre, id_prefix, kept);
    if (id.size() > kMaxId) throw CoreError::contig_id_too_long(id, id.size(), kMaxId);
    // Protein given as contigs would otherwise be cleaned into runs of N and annotated as an
    // empty genome: a letter that no nucleotide code uses marks it.
    auto foreign = r.seq.find_first_of("EFIJLOPQZefijlopqz");
    if (foreign != std::string::npos) {
      throw CoreError::fasta(fmt::format("{}: sequence {} is not nucleotide (letter '{}' at position {})",
                                         input.string(), r.id, r.seq[foreign], foreign + 1));
    }
    std::string bases;
    bases.reserve(r.seq.size());
    for (char c : r.seq) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c == '*' || c == '-') continue;
      bases += (c == 'A' || c == 'C' || c == 'G' || c == 'T') ? c : 'N';
    }
    total += bases.size();
    contigs.push_back({std::move(id), std::move(bases)});
  }
  if (contigs.empty()) throw CoreError::no_sequences();
  log::info(kTarget, fmt::format("Wrote {} contigs totalling {} bp.", contigs.size(), total));
  return contigs;
}

void write_contigs(const std::filesystem::path& path, const std::vector<Contig>& contigs) {
  std::string out;
  for (const auto& c : contigs) {
    out += '>';
    out += c.id;
    out += '\n';
    for (std::size_t i = 0; i < c.bases.size(); i += 60) {
      out.append(c.bases, i, 60);
      out += '\n';
    }
  }
  text::write_output(path, out);
}

}  // namespace orvan::annotwell::fasta
