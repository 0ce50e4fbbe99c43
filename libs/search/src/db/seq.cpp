/*
 * Serves the sequences of one loaded volume by OID, as raw stored bytes or as decoded bases. A
 * nucleotide entry is two adjacent byte ranges in seq_data, the packed bases and then the
 * ambiguity table, delimited by interleaving seq_offsets and amb_offsets. The fetches check type,
 * OID and offsets before they form a view, and that view borrows the volume's buffer, so it must
 * not outlive it. The na8 fetch joins both ranges through rebuild_dna_na8, and the lsearchna fetch
 * recodes that result.
 */
#include "orvan/search/db/seq.hpp"

#include <fmt/format.h>

#include "orvan/search/db/encoding.hpp"

namespace orvan::search::db {
namespace {

// Largest OID to quote in an error; an empty volume gives 0, since 0 - 1 would wrap to 4294967295.
std::uint32_t max_oid(const SeqDbVol& vol) { return vol.num_seqs == 0 ? 0 : vol.num_seqs - 1; }

// Type then OID, the order in which every fetch reports its checks.
DbResult<void> check_nucl(const SeqDbVol& vol, std::uint32_t oid) {
  if (vol.is_protein) return DbError::wrong_seq_type(kNucleotideText, kProteinText);
  if (oid >= vol.num_seqs) return DbError::oid_out_of_range(oid, max_oid(vol));
  return {};
}

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The offset arrays come from the index file and are checked against their own length
// here too, so that an index whose arrays are shorter than its count cannot be read past.
bool has_entries(const std::vector<std::uint32_t>& offsets, std::uint32_t oid) {
  // Both entry oid and entry oid + 1 must exist: with 3 offsets, OID 1 passes and OID 2 fails.
  // Widening first keeps the addition from wrapping at the largest OID.
  return std::size_t{oid} + 1 < offsets.size();
}

}  // namespace

DbResult<ByteView> get_nucl_seq(const SeqDbVol& vol, std::uint32_t oid) {
  if (auto c = check_nucl(vol, oid); !c) return std::move(c).error();
  // The 0 fallbacks let the error text be formatted without indexing a short array; the test below
  // still refuses the entry.
  const std::uint32_t start = has_entries(vol.seq_offsets, oid) ? vol.seq_offsets[oid] : 0;
  const std::uint32_t end = has_entries(vol.amb_offsets, oid) ? vol.amb_offsets[oid] : 0;
  if (!has_entries(vol.seq_offsets, oid) || !has_entries(vol.amb_offsets, oid) || start > end ||
      end > vol.seq_data.size()) {
    return DbError::format(fmt::format("offsets nucl incohérents pour OID {} : seq_start={}, amb_start={}, données={} octets",
                                       oid, start, end, vol.seq_data.size()));
  }
  return ByteView(vol.seq_data.data() + start, end - start);
}

// The length comes from the packed bytes alone; the ambiguity table is not consulted.
DbResult<std::size_t> get_nucl_seq_length(const SeqDbVol& vol, std::uint32_t oid) {
  auto packed = get_nucl_seq(vol, oid);
  if (!packed) return std::move(packed).error();
  return packed_ncbi2na_length(*packed);
}

DbResult<ByteView> get_ambiguity(const SeqDbVol& vol, std::uint32_t oid) {
  if (auto c = check_nucl(vol, oid); !c) return std::move(c).error();
  const std::uint32_t start = has_entries(vol.amb_offsets, oid) ? vol.amb_offsets[oid] : 0;
  // The table runs up to the start of the next sequence: with seq_offsets 0 and 10 and
  // amb_offsets[0] at 6, bytes 0 to 5 are bases and 6 to 9 the table.
  const std::uint32_t end = has_entries(vol.seq_offsets, oid) ? vol.seq_offsets[oid + 1] : 0;
  if (!has_entries(vol.seq_offsets, oid) || !has_entries(vol.amb_offsets, oid) || start > end ||
      end > vol.seq_data.size()) {
    return DbError::format(
        fmt::format("offsets ambiguïté incohérents pour OID {} : start={}, end={}", oid, start, end));
  }
  return ByteView(vol.seq_data.data() + start, end - start);
}

DbResult<ByteView> get_prot_seq(const SeqDbVol& vol, std::uint32_t oid) {
  if (!vol.is_protein) return DbError::wrong_seq_type(kProteinText, kNucleotideText);
  if (oid >= vol.num_seqs) return DbError::oid_out_of_range(oid, max_oid(vol));
  const bool entries = has_entries(vol.seq_offsets, oid);
  const std::uint32_t start = entries ? vol.seq_offsets[oid] : 0;
  const std::uint32_t end = entries ? vol.seq_offsets[oid + 1] : 0;
  if (!entries || start > end || end > vol.seq_data.size()) {
    return DbError::format(fmt::format("offsets incohérents pour OID {} : start={}, end={}, données={} octets", oid,
                                       start, end, vol.seq_data.size()));
  }
  std::size_t len = end - start;
  // The closing 0 byte is not a residue. Offsets 1 and 6 span 5 bytes and give 4 residues when the
  // last byte is 0.
  if (len > 0 && vol.seq_data[end - 1] == 0) --len;
  return ByteView(vol.seq_data.data() + start, len);
}

// Needs at least one packed byte per four bases of length, as that is not checked here. Earlier
// contents of out are overwritten.
void rebuild_dna_na8(ByteView packed, std::size_t length, ByteView ambiguity, std::vector<std::uint8_t>& out) {
  out.resize(length);
  for (std::size_t j = 0; j < length; ++j) {
    // The first base sits in the highest two bits: byte 0x1B yields the codes 0, 1, 2, 3.
    const unsigned shift = 6 - 2 * static_cast<unsigned>(j % 4);
    out[j] = ncbi2na_to_ncbi4na(static_cast<std::uint8_t>((packed[j / 4] >> shift) & 3));
  }
  const std::size_t words = ambiguity.size() / 4;
  if (words == 0) return;
  const std::uint32_t head = be32(ambiguity.data());
  const bool long_form = (head & 0x80000000u) != 0;
  // Never read past the table, whatever its count claims.
  const std::size_t count = std::min<std::size_t>(head & 0x7FFFFFFFu, words - 1);
  // Word 0 is the head, so runs start at word 1.
  auto word = [&](std::size_t k) { return be32(ambiguity.data() + 4 * k); };
  auto apply = [&](std::uint8_t code, std::uint64_t first, std::uint64_t extra) {
    // The run covers extra + 1 bases and is clipped at the sequence's end. The 64-bit sum cannot
    // wrap for 32-bit inputs.
    for (std::uint64_t p = first; p <= first + extra && p < length; ++p) out[p] = code;
  };
  if (!long_form) {
    for (std::size_t k = 1; k <= count; ++k) {
      const std::uint32_t w = word(k);
      // Short form, one word per run: 0xF2000064 writes code 15 at positions 100 to 102.
      apply(static_cast<std::uint8_t>(w >> 28), w & 0xFFFFFFu, (w >> 24) & 0xFu);
    }
  } else {
    // Long form, two words per run, the second holding the full 32-bit start; the count is in
    // words, hence the step of 2.
    for (std::size_t k = 1; k <= count; k += 2) {
      const std::uint32_t w = word(k);
      const std::uint32_t first = k + 1 < words ? word(k + 1) : 0;
      apply(static_cast<std::uint8_t>(w >> 28), first, (w >> 16) & 0xFFFu);
    }
  }
}

DbResult<std::vector<std::uint8_t>> get_nucl_seq_na8(const SeqDbVol& vol, std::uint32_t oid) {
  auto packed = get_nucl_seq(vol, oid);
  if (!packed) return std::move(packed).error();
  auto amb = get_ambiguity(vol, oid);
  if (!amb) return std::move(amb).error();
  std::vector<std::uint8_t> out;
  rebuild_dna_na8(*packed, packed_ncbi2na_length(*packed), *amb, out);
  return out;
}

DbResult<std::vector<std::uint8_t>> get_nucl_seq_lsearchna(const SeqDbVol& vol, std::uint32_t oid) {
  auto na8 = get_nucl_seq_na8(vol, oid);
  if (!na8) return na8;
  for (auto& c : *na8) c = ncbi4na_to_lsearchna(c);
  return na8;
}

}  // namespace orvan::search::db
