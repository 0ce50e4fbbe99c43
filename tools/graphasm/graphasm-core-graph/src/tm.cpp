#include "orvan/graphasm/core_graph/tm.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvan::graphasm::core_graph {

using core_types::Sequence;

TE TM::conjugate_edge(const TE& d) const {
  const char* v = std::getenv("GASM_CONJ_SEQ");  // read at every call on purpose
  // Made in place: no empty record made first and its view assigned.
  return TE{v == nullptr || std::strcmp(v, "0") != 0 ? d.sequence.complement_view() : d.sequence, d.raw_coverage,
            d.flanking_coverage};
}

bool TM::is_self_conjugate(const TE& d) const {
  return !d.sequence.is_empty() && d.sequence == d.sequence.complement_view();
}

TE TM::merge_data(std::span<const TE* const> datas, std::span<const std::uint64_t> overlaps) const {
  // The views are read where they are, each from its first base after the overlap (no view is
  // copied); the lists are kept between calls.
  thread_local std::vector<const Sequence*> pieces;
  thread_local std::vector<std::size_t> debuts;
  pieces.clear();
  debuts.clear();
  TE r;
  for (std::size_t i = 0; i < datas.size(); ++i) {
    const Sequence& s = datas[i]->sequence;
    pieces.push_back(&s);
    if (i == 0) {
      debuts.push_back(0);
    } else {
      const std::uint64_t o = i - 1 < overlaps.size() && overlaps[i - 1] != 0 ? overlaps[i - 1] : k_;
      debuts.push_back(static_cast<std::size_t>(std::min<std::uint64_t>(s.len(), o)));
    }
    r.raw_coverage += datas[i]->raw_coverage;
  }
  r.sequence = Sequence::assembler(pieces, debuts);
  return r;
}

std::tuple<std::uint64_t, TE, TE> TM::split_data(const TE& d, std::uint64_t p, bool self_conjugate) const {
  // The numbers are copied, the views cut from the old one (no other copy of it is made).
  TE a;
  TE b;
  a.raw_coverage = b.raw_coverage = d.raw_coverage;
  a.flanking_coverage = b.flanking_coverage = d.flanking_coverage;
  const std::uint64_t l = d.sequence.len();
  if (l > 0) {
    a.sequence = d.sequence.subseq(0, p + k_);
    // When x > l the difference wraps and the range assertion stops the program.
    const std::uint64_t x = self_conjugate ? p : 0;
    b.sequence = d.sequence.subseq(p, l - x);
  }
  return {p, std::move(a), std::move(b)};
}

TE TM::glue_data(const TE&, const TE& kept) const { return kept; }

}  // namespace orvan::graphasm::core_graph
