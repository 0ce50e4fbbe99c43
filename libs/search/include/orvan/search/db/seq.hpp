// Fetching one stored sequence of an open volume by its local OID. Views point into the
// volume's sequence bytes and stay valid as long as the volume lives; the expanded forms
// are new vectors. Every fetch checks the volume type, then the OID, then the offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "orvan/search/db/db_error.hpp"
#include "orvan/search/db/volume.hpp"

namespace orvan::search::db {

using ByteView = std::span<const std::uint8_t>;

// The packed NCBI2na bases of a nucleotide sequence (the last byte's low two bits give the
// number of bases in it).
DbResult<ByteView> get_nucl_seq(const SeqDbVol& vol, std::uint32_t oid);
// The length in bases of a nucleotide sequence.
DbResult<std::size_t> get_nucl_seq_length(const SeqDbVol& vol, std::uint32_t oid);
// The raw ambiguity table of a nucleotide sequence.
DbResult<ByteView> get_ambiguity(const SeqDbVol& vol, std::uint32_t oid);
// One NCBI4na code a base, with the ambiguity runs applied.
DbResult<std::vector<std::uint8_t>> get_nucl_seq_na8(const SeqDbVol& vol, std::uint32_t oid);
// One lsearchna code a base, with the ambiguity runs applied.
DbResult<std::vector<std::uint8_t>> get_nucl_seq_lsearchna(const SeqDbVol& vol, std::uint32_t oid);
// The NCBIstdaa residues of a protein sequence, without its closing 0 byte.
DbResult<ByteView> get_prot_seq(const SeqDbVol& vol, std::uint32_t oid);

// Expands packed bases and an ambiguity table into one NCBI4na code a base: `out` gets
// `length` codes. Ambiguity runs reaching past the end stop at the last base; a table whose
// count claims more words than it holds is read up to its last whole word.
void rebuild_dna_na8(ByteView packed, std::size_t length, ByteView ambiguity, std::vector<std::uint8_t>& out);

}  // namespace orvan::search::db
