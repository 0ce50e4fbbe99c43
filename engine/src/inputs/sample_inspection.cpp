#include "inputs/sample_inspection.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <unordered_set>

#include "inputs/fingerprint.hpp"
#include "inputs/sequence_reader.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/system_error.hpp"

namespace orvan::engine {

namespace {

struct Counts {
  std::uint64_t records = 0;
  std::uint64_t bases = 0;
};

Counts scan_fastq(SequenceSource& source) {
  Counts counts;
  FastqRecordReader reader(source);
  FastqSummary record;
  while (reader.next(record)) {
    ++counts.records;
    counts.bases += record.length;
  }
  return counts;
}

// A refused sequence line, named by its file and line, so that a blank in a genome of thousands
// of lines is found: "<file>, ligne <n> : Séquence FASTA nucléotidique invalide (<what>)".
std::string bad_sequence(const SequenceSource& source, const std::string& what) {
  return source.name() + ", ligne " + std::to_string(source.line_number()) + " : " + kBadFastaSequence + " (" + what +
         ")";
}

// The byte as a user can tell it: its code always (a blank, a tab or a CR shows as nothing), the
// character too when it is a visible one.
std::string byte_shown(unsigned char c) {
  std::string text = fmt::format("octet 0x{:02X}", c);
  if (c > 0x20 && c < 0x7F) text += fmt::format(" '{}'", static_cast<char>(c));
  return text;
}

Counts scan_fasta(SequenceSource& source) {
  Counts counts;
  std::unordered_set<std::string> ids;
  std::string line;
  std::uint64_t current = 0;
  bool seen_header = false;
  std::string previous;
  // The contig a refusal is about, named as the file names it.
  auto named = [](const char* rule, std::string_view id) {
    return std::string(rule) + " : " + base::utf8::decode_lossy(std::string(id));
  };
  while (source.read_line(line)) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      if (seen_header && current == 0) throw base::Error(named(kEmptyContig, previous));
      std::string_view id = first_word(std::string_view(line).substr(1));
      if (id.empty()) throw base::Error(kEmptyFastaHeader);
      if (!ids.emplace(id).second) throw base::Error(named(kDuplicateFastaIds, id));
      previous.assign(id);
      seen_header = true;
      ++counts.records;
      current = 0;
      continue;
    }
    if (!seen_header) throw base::Error(bad_sequence(source, "avant le premier en-tête"));
    for (unsigned char c : line) {
      if (!is_nucleotide(c)) throw base::Error(bad_sequence(source, byte_shown(c)));
    }
    current += line.size();
    counts.bases += line.size();
  }
  if (seen_header && current == 0) throw base::Error(named(kLastContigEmpty, previous));
  return counts;
}

std::filesystem::path canonical_or_throw(const std::filesystem::path& p) {
  std::error_code ec;
  auto c = std::filesystem::canonical(p, ec);
  if (ec) throw base::Error(platform::system_text(ec.value()));
  return c;
}

std::vector<ValidatedFile> inspect_pair(const std::vector<std::filesystem::path>& files) {
  if (files.size() != 2) throw base::Error(kTwoFilesRequired);
  auto c1 = canonical_or_throw(files[0]);
  auto c2 = canonical_or_throw(files[1]);
  if (c1 == c2) throw base::Error(kTwoFilesRequired);
  // Two hard links of one file have two canonical paths: the file is the same one all the same.
  if (file_identity_or_throw(c1) == file_identity_or_throw(c2)) throw base::Error(kTwoFilesRequired);
  auto r1 = open_sequence_reader(files[0]);
  auto r2 = open_sequence_reader(files[1]);
  FastqRecordReader reader1(r1), reader2(r2);
  FastqSummary a, b;
  Counts n1, n2;
  std::uint64_t pairs = 0;
  for (;;) {
    bool has1 = reader1.next(a);
    bool has2 = reader2.next(b);
    if (!has1 && !has2) break;
    if (has1 != has2) {
      // The file that goes on is read to its end first: one cut short (a gzip stream that ends
      // inside a member) is said as it is when read alone, not as a count that differs.
      FastqRecordReader& longer = has1 ? reader1 : reader2;
      FastqSummary rest;
      while (longer.next(rest)) {
      }
      throw base::Error(kPairCountMismatch);
    }
    ++pairs;
    std::string_view id1 = pair_read_identifier(a.header, 1);
    std::string_view id2 = pair_read_identifier(b.header, 2);
    if (id1 != id2) throw base::Error(kPairIdMismatchPrefix + std::to_string(pairs));
    n1.bases += a.length;
    n2.bases += b.length;
  }
  std::vector<ValidatedFile> out;
  out.push_back(validated_file_for(files[0], pairs, n1.bases, r1.stamp()));
  out.push_back(validated_file_for(files[1], pairs, n2.bases, r2.stamp()));
  return out;
}

}  // namespace

FileIdentity file_identity_or_throw(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw base::Error(platform::system_text(errno));
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::vector<ValidatedFile> inspect_sample_inputs(std::string_view input_kind,
                                                 const std::vector<std::filesystem::path>& files) {
  if (input_kind == "fastq_paired") return inspect_pair(files);
  if (files.size() != 1) throw base::Error(kOneFileRequired);
  auto source = open_sequence_reader(files[0]);
  Counts counts;
  if (input_kind == "fastq_single") {
    counts = scan_fastq(source);
  } else if (input_kind == "fasta") {
    counts = scan_fasta(source);
  } else {
    throw base::Error(kUnknownInputKind);
  }
  std::vector<ValidatedFile> out;
  out.push_back(validated_file_for(files[0], counts.records, counts.bases, source.stamp()));
  return out;
}

}  // namespace orvan::engine
