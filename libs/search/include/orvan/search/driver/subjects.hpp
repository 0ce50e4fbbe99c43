// How the search driver sees database sequences: shared, immutable byte sequences that the
// caller loaded once, handed over as a map, an ordered list or a table indexed by ordinal
// id, plus an optional reader that re-reads a nucleotide subject one base a byte.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvan::search {

// One stored subject. Nucleotide kinds (Lsearchn, MegaLsearch, TlsearchN): packed two bits
// a base, the last byte's low two bits holding its base count; other kinds: one residue a
// byte (NCBIstdaa).
using SharedSeq = std::shared_ptr<const std::vector<std::uint8_t>>;

// Ordinal id -> subject; the preliminary stage walks it in its own iteration order.
using SubjectMap = std::unordered_map<std::uint32_t, SharedSeq>;
// (ordinal id, subject) pairs, walked in list order.
using SubjectList = std::vector<std::pair<std::uint32_t, SharedSeq>>;
// Subjects numbered by their position from 0.
using SubjectTable = std::vector<SharedSeq>;
// Re-reads a nucleotide subject one search code a byte; null for "nothing". An empty
// std::function means no reader.
using SubjectReader = std::function<SharedSeq(std::uint32_t)>;

}  // namespace orvan::search
