#include "orvan/graphasm/core_graph/tm.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace orvan::graphasm::core_graph {

using core_types::Sequence;

TE TM::conjugate_edge(const TE& d) const {
  TE c = d;
  const char* v = std::getenv("GASM_CONJ_SEQ");  // read at every call on purpose
  if (v == nullptr || std::strcmp(v, "0") != 0) c.sequence = d.sequence.complement_view();
  return c;
}

bool TM::is_self_conjugate(const TE& d) const {
  return !d.sequence.is_empty() && d.sequence == d.sequence.complement_view();
}

TE TM::merge_data(std::span<const TE* const> datas, std::span<const std::uint64_t> overlaps) const {
  std::vector<Sequence> pieces;
  pieces.reserve(datas.size());
  TE r;
  for (std::size_t i = 0; i < datas.size(); ++i) {
    const Sequence& s = datas[i]->sequence;
    if (i == 0) {
      pieces.push_back(s);
    } else {
      const std::uint64_t o = i - 1 < overlaps.size() && overlaps[i - 1] != 0 ? overlaps[i - 1] : k_;
      const std::uint64_t m = std::min<std::uint64_t>(s.len(), o);
      pieces.push_back(s.subseq(m, s.len()));
    }
    r.length += datas[i]->length;
    r.raw_coverage += datas[i]->raw_coverage;
  }
  r.sequence = Sequence::assembler(pieces);
  return r;
}

std::tuple<std::uint64_t, TE, TE> TM::split_data(const TE& d, std::uint64_t p, bool self_conjugate) const {
  TE a = d;
  TE b = d;
  const std::uint64_t l = d.sequence.len();
  if (l > 0) {
    a.sequence = d.sequence.subseq(0, p + k_);
    // When x > l the difference wraps and the range assertion stops the program.
    const std::uint64_t x = self_conjugate ? p : 0;
    b.sequence = d.sequence.subseq(p, l - x);
  } else {
    a.sequence = Sequence();
    b.sequence = Sequence();
  }
  a.length = p;
  b.length = self_conjugate ? d.length - 2 * p : d.length - p;
  return {p, a, b};
}

TE TM::glue_data(const TE&, const TE& kept) const { return kept; }

}  // namespace orvan::graphasm::core_graph
