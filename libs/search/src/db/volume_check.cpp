#include "db/volume_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "orvan/base/utf8.hpp"
#include "orvan/search/db/encoding.hpp"
#include "orvan/search/db/seq.hpp"

namespace orvan::search::db {
namespace {

namespace fs = std::filesystem;

// NCBIstdaa ends at J (27).
constexpr std::uint8_t kLastResidueCode = 27;

std::string shown(const fs::path& p) { return base::utf8::decode_lossy(p.native()); }

DbError damaged(const fs::path& file, const std::string& what) {
  return DbError::format(fmt::format("{} endommagé : {}", shown(file), what));
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The first i where offsets[i] > offsets[i + 1], or nothing.
std::optional<std::size_t> first_decrease(const std::vector<std::uint32_t>& offsets) {
  for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
    if (offsets[i] > offsets[i + 1]) return i;
  }
  return std::nullopt;
}

// The end of the offsets must be the end of the file they point into: a shorter file lost
// sequences, a longer one holds bytes no sequence accounts for.
DbResult<void> check_end(const fs::path& index, const fs::path& file, std::uint32_t last, std::size_t size) {
  if (last == size) return {};
  return damaged(file, fmt::format("{} octets alors que l'index {} en décrit {}", size, shown(index), last));
}

// One nucleotide sequence's ambiguity table: its declared word count fits in the table and
// every run starts inside the sequence. Returns a description of the fault, or nothing.
std::optional<std::string> ambiguity_fault(ByteView table, std::size_t length) {
  const std::size_t words = table.size() / 4;
  if (words == 0) return std::nullopt;  // at most stray bytes, which readers ignore
  const std::uint32_t head = be32(table.data());
  const std::size_t count = head & 0x7FFFFFFFu;
  if (count > words - 1) return fmt::format("table d'ambiguïté de {} mots qui en annonce {}", words - 1, count);
  const bool long_form = (head & 0x80000000u) != 0;
  const std::size_t step = long_form ? 2 : 1;
  for (std::size_t k = 1; k + step - 1 <= count; k += step) {
    const std::uint32_t w = be32(table.data() + 4 * k);
    const std::uint64_t first = long_form ? be32(table.data() + 4 * (k + 1)) : (w & 0xFFFFFFu);
    if (first >= length) {
      return fmt::format("ambiguïté en position {} au-delà de la séquence de {} bases", first, length);
    }
  }
  return std::nullopt;
}

DbResult<void> check_totals(const SeqDbVol& vol, const fs::path& index, std::uint64_t total, std::uint64_t longest) {
  if (total != vol.total_length) {
    return damaged(index, fmt::format("{} résidus annoncés, les séquences en comptent {}", vol.total_length, total));
  }
  if (longest != vol.max_seq_len) {
    return damaged(index, fmt::format("plus longue séquence annoncée de {}, la plus longue en compte {}",
                                      vol.max_seq_len, longest));
  }
  return {};
}

// Every header record is a definition-line set, whose encoding opens with a SEQUENCE tag: an
// offset moved into the middle of a record almost never lands on one.
DbResult<void> check_headers(const SeqDbVol& vol, const VolumePaths& paths) {
  constexpr std::uint8_t kSequenceTag = 0x30;
  for (std::uint32_t i = 0; i < vol.num_seqs; ++i) {
    const std::uint32_t start = vol.header_offsets[i];
    if (start == vol.header_offsets[i + 1] || vol.header_data[start] != kSequenceTag) {
      return damaged(paths.header,
                     fmt::format("l'en-tête de la séquence {} (octet {}) n'est pas un en-tête", i, start));
    }
  }
  return {};
}

DbResult<void> check_protein(const SeqDbVol& vol, const VolumePaths& paths) {
  const auto& off = vol.seq_offsets;
  const auto& data = vol.seq_data;
  // The file opens with a 0 byte and every sequence closes with one.
  if (off[0] != 1) return damaged(paths.index, fmt::format("première séquence à l'octet {} au lieu de 1", off[0]));
  if (data.empty() || data[0] != 0) return damaged(paths.seq, "le premier octet n'est pas 0");
  std::uint64_t total = 0, longest = 0;
  for (std::uint32_t i = 0; i < vol.num_seqs; ++i) {
    if (off[i + 1] == off[i]) return damaged(paths.index, fmt::format("séquence {} sans octet de fin", i));
    if (data[off[i + 1] - 1] != 0) {
      return damaged(paths.seq,
                     fmt::format("la séquence {} ne se termine pas par un octet 0 à l'octet {} indiqué par {}", i,
                                 off[i + 1] - 1, shown(paths.index)));
    }
    const std::uint64_t length = off[i + 1] - off[i] - 1;
    total += length;
    longest = std::max(longest, length);
  }
  const auto bad = std::find_if(data.begin(), data.end(), [](std::uint8_t c) { return c > kLastResidueCode; });
  if (bad != data.end()) {
    return damaged(paths.seq, fmt::format("code de résidu {} à l'octet {}", *bad, bad - data.begin()));
  }
  return check_totals(vol, paths.index, total, longest);
}

DbResult<void> check_nucleotide(const SeqDbVol& vol, const VolumePaths& paths) {
  const auto& off = vol.seq_offsets;
  const auto& amb = vol.amb_offsets;
  if (off[0] != 0) return damaged(paths.index, fmt::format("première séquence à l'octet {} au lieu de 0", off[0]));
  std::uint64_t total = 0, longest = 0;
  for (std::uint32_t i = 0; i < vol.num_seqs; ++i) {
    if (amb[i] < off[i] || amb[i] > off[i + 1]) {
      return damaged(paths.index, fmt::format("table d'ambiguïté de la séquence {} hors de ses octets", i));
    }
    const ByteView packed(vol.seq_data.data() + off[i], amb[i] - off[i]);
    const std::size_t length = packed_ncbi2na_length(packed);
    const ByteView table(vol.seq_data.data() + amb[i], off[i + 1] - amb[i]);
    if (auto fault = ambiguity_fault(table, length)) {
      return damaged(paths.seq, fmt::format("séquence {} : {}", i, *fault));
    }
    total += length;
    longest = std::max<std::uint64_t>(longest, length);
  }
  return check_totals(vol, paths.index, total, longest);
}

}  // namespace

DbResult<void> check_volume(const SeqDbVol& vol, const VolumePaths& paths) {
  const std::size_t entries = std::size_t{vol.num_seqs} + 1;
  if (vol.header_offsets.size() != entries || vol.seq_offsets.size() != entries ||
      vol.amb_offsets.size() != (vol.is_protein ? 0 : entries)) {
    return damaged(paths.index, "tableaux d'offsets de taille incohérente");
  }
  if (auto i = first_decrease(vol.header_offsets)) {
    return damaged(paths.index, fmt::format("offsets d'en-tête décroissants à la séquence {}", *i));
  }
  if (auto i = first_decrease(vol.seq_offsets)) {
    return damaged(paths.index, fmt::format("offsets de séquence décroissants à la séquence {}", *i));
  }
  if (vol.header_offsets[0] != 0) {
    return damaged(paths.index, fmt::format("premier en-tête à l'octet {} au lieu de 0", vol.header_offsets[0]));
  }
  if (auto r = check_end(paths.index, paths.seq, vol.seq_offsets.back(), vol.seq_data.size()); !r) return r;
  if (auto r = check_end(paths.index, paths.header, vol.header_offsets.back(), vol.header_data.size()); !r) return r;
  if (auto r = check_headers(vol, paths); !r) return r;
  return vol.is_protein ? check_protein(vol, paths) : check_nucleotide(vol, paths);
}

}  // namespace orvan::search::db
