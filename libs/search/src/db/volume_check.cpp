#include "db/volume_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "orvan/base/utf8.hpp"
#include "orvan/search/db/encoding.hpp"
#include "orvan/search/db/header.hpp"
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

// Where an element of a header record sits, for what its tag may be. The types are closed: a
// definition line has the fields [0] to [5], a Dbtag [0] and [1], a Textseq-id [0] to [3], each
// an explicitly tagged (constructed) element, its lists of integers hold INTEGERs only, and a
// Seq-id is one of the choices [0] to [19] (those the reader does not know are kept raw).
// Another tag there (a changed tag byte) would be skipped as an unknown field, and the title or
// identifier it held lost without a word.
enum class Place {
  set,
  line,
  seqid_field,
  seqid_list,
  dbtag,
  dbtag_fields,
  textseq,
  textseq_fields,
  integers_field,
  integers,
  other
};

Place place_inside(Place parent, std::uint8_t tag) {
  switch (parent) {
    case Place::set:
      return Place::line;
    case Place::line:
      if (tag == 0xA1) return Place::seqid_field;
      return tag >= 0xA3 && tag <= 0xA5 ? Place::integers_field : Place::other;
    case Place::integers_field:
      return Place::integers;
    case Place::seqid_field:
      return Place::seqid_list;
    case Place::seqid_list:
      if (tag == 0xAA) return Place::dbtag;
      for (const std::uint8_t textseq : {0xA4, 0xA5, 0xA6, 0xA7, 0xA9, 0xAC, 0xAD, 0xAF}) {
        if (tag == textseq) return Place::textseq;
      }
      return Place::other;
    case Place::dbtag:
      return Place::dbtag_fields;
    case Place::textseq:
      return Place::textseq_fields;
    default:
      return Place::other;
  }
}

const char* tag_fault(Place parent, std::uint8_t tag) {
  const auto field_beyond = [tag](std::uint8_t last) { return tag < 0xA0 || tag > last; };
  if (parent == Place::line && field_beyond(0xA5)) return "champ de ligne de définition inconnu";
  if (parent == Place::dbtag_fields && field_beyond(0xA1)) return "champ de Dbtag inconnu";
  if (parent == Place::textseq_fields && field_beyond(0xA3)) return "champ de Textseq-id inconnu";
  // Memberships, links and other-info are each a SEQUENCE OF INTEGER.
  if (parent == Place::integers && tag != 0x02) return "valeur d'une liste d'entiers qui n'est pas un INTEGER";
  if (parent == Place::seqid_list) {
    const unsigned choice = tag & 0x1Fu;
    // Only the integer choices (gibbsq [1], gibbmt [2], gi [11]) may be written without their
    // explicit tag.
    const bool primitive_ok = choice == 1 || choice == 2 || choice == 11;
    if ((tag & 0xC0) != 0x80 || choice > 19 || ((tag & 0x20) == 0 && !primitive_ok)) return "choix de Seq-id inconnu";
  }
  return nullptr;
}

// The shape of one header record, or a description of its fault: one definition-line set that
// fills the record's bytes, every element inside the one holding it, an end-of-contents marker
// only where an element of indefinite length closes, and tags of the class their place takes.
// The parser measures a length against the record alone, so a length byte changed by one reads
// on into the next field (or stops short of it) and a name could come out of the wrong bytes.
std::optional<std::string> record_shape_fault(ByteView rec) {
  struct Open {
    std::size_t end;  // where its content must end: the record's end for an indefinite one
    bool indefinite;
    Place place;  // of its children's parent: itself
  };
  constexpr std::size_t kDeepest = 32;  // far below any header's nesting
  std::array<Open, kDeepest> open{};
  std::size_t depth = 0, pos = 0;
  bool started = false;
  while (depth > 0 || !started) {
    if (depth > 0) {
      const Open& top = open[depth - 1];
      if (top.indefinite && rec.size() - pos >= 2 && rec[pos] == 0 && rec[pos + 1] == 0) {
        pos += 2;
        --depth;
        continue;
      }
      if (!top.indefinite && pos == top.end) {
        --depth;
        continue;
      }
    }
    const std::size_t limit = depth > 0 ? open[depth - 1].end : rec.size();
    if (limit - pos < 2) return fmt::format("élément coupé à l'octet {}", pos);
    const std::uint8_t tag = rec[pos], first = rec[pos + 1];
    const std::size_t at = pos;
    pos += 2;
    if (tag == 0) return fmt::format("marqueur de fin hors d'un élément de longueur indéfinie à l'octet {}", at);
    const Place parent = depth > 0 ? open[depth - 1].place : Place::other;
    if (const char* fault = depth > 0 ? tag_fault(parent, tag) : nullptr) {
      return fmt::format("{} (0x{:02X}) à l'octet {}", fault, tag, at);
    }
    const bool constructed = (tag & 0x20) != 0, indefinite = first == 0x80;
    std::size_t length = first;
    if (first > 0x80) {
      const std::size_t n = first & 0x7Fu;
      if (n > 4 || limit - pos < n)
        return fmt::format("longueur de l'élément 0x{:02X} à l'octet {} illisible", tag, at);
      length = 0;
      for (std::size_t k = 0; k < n; ++k) length = (length << 8) | rec[pos++];
    }
    if (indefinite && !constructed) {
      return fmt::format("élément simple 0x{:02X} à l'octet {} de longueur indéfinie", tag, at);
    }
    if (!indefinite && length > limit - pos) {
      return fmt::format("longueur {} de l'élément 0x{:02X} à l'octet {} au-delà des {} octets qui le contiennent",
                         length, tag, at, limit - at);
    }
    started = true;
    if (constructed) {
      if (depth == kDeepest) return fmt::format("éléments imbriqués sur plus de {} niveaux", kDeepest);
      open[depth] = {indefinite ? limit : pos + length, indefinite, depth > 0 ? place_inside(parent, tag) : Place::set};
      ++depth;
    } else {
      pos += length;
    }
  }
  if (pos != rec.size()) {
    return fmt::format("le jeu de définitions finit à l'octet {} d'un en-tête de {} octets", pos, rec.size());
  }
  return std::nullopt;
}

// Every header record must be whole and readable: a record the parser cannot read would name its
// hits by their number alone (lcl|0|), and one whose lengths do not fit would name them wrongly.
// Reading every field costs about a microsecond a record, so a volume whose digests matched
// (the builder's records, unchanged) has only their shape checked. The index's offsets were
// checked against the file before.
DbResult<void> check_headers(const SeqDbVol& vol, const VolumePaths& paths, bool digested) {
  for (std::uint32_t i = 0; i < vol.num_seqs; ++i) {
    const std::uint32_t start = vol.header_offsets[i], end = vol.header_offsets[i + 1];
    const ByteView rec(vol.header_data.data() + start, end - start);
    std::optional<std::string> fault;
    if (rec.empty() || rec[0] != 0x30) {
      fault = "n'est pas un en-tête";
    } else if (auto shape = record_shape_fault(rec)) {
      fault = std::move(shape);
    } else if (!digested) {
      if (auto lines = parse_header_bytes(rec); !lines) fault = lines.error().text();
    }
    if (fault) {
      return damaged(paths.header,
                     fmt::format("l'en-tête de la séquence {} (octets {} à {}) : {}", i, start, end, *fault));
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

DbResult<void> check_volume(const SeqDbVol& vol, const VolumePaths& paths, bool digested) {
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
  if (auto r = check_headers(vol, paths, digested); !r) return r;
  return vol.is_protein ? check_protein(vol, paths) : check_nucleotide(vol, paths);
}

}  // namespace orvan::search::db
