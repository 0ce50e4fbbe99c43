// Geometry helpers, the hit record and the byte form of a hit's context record.
#include "orvan/protscan/hsp.hpp"

#include <algorithm>
#include <cstring>

#include "orvan/base/utf8.hpp"

namespace orvan::protscan {
namespace {

// Does the coordinate arithmetic behind hits (intervals, reading frames, diagonal segments) and
// turns a context record into bytes and back. Writing and reading share one fixed field order, so
// a change to one side must be mirrored in the other. Numbers are copied in the machine's native
// byte order. The remainder helper maps negatives into 0 to 2, so -1 gives 2 where plain % gives
// -1.
std::int32_t floor_mod3(std::int32_t v) { return ((v % 3) + 3) % 3; }

template <class T>
void put(std::vector<std::uint8_t>& out, T v) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

// Makes no bounds check of its own: the caller must already know that sizeof(T) bytes remain at
// pos.
template <class T>
T take(const std::vector<std::uint8_t>& in, std::size_t& pos) {
  T v;
  std::memcpy(&v, in.data() + pos, sizeof v);
  pos += sizeof v;
  return v;
}

// Leaves pos just past the terminator, at most in.size(), so the size subtraction in deserialize
// cannot wrap.
std::string take_text(const std::vector<std::uint8_t>& in, std::size_t& pos) {
  const auto zero = std::find(in.begin() + static_cast<std::ptrdiff_t>(pos), in.end(), 0);
  if (zero == in.end()) throw base::Error("no terminator");
  std::string text(in.begin() + static_cast<std::ptrdiff_t>(pos), zero);
  if (!base::utf8::is_valid(text)) throw base::Error("utf8");
  pos = static_cast<std::size_t>(zero - in.begin()) + 1;
  return text;
}

}  // namespace

void Interval::merge(std::int32_t b, std::int32_t e) {
  begin = std::min(begin, b);
  end = std::max(end, e);
}

Frame Frame::from_index(std::int32_t index) { return {index >= 3 ? 1 : 0, floor_mod3(index)}; }

std::int32_t Frame::length(std::int32_t n) const { return std::max(0, (n - offset) / 3); }

TranslatedPosition TranslatedPosition::from_in_strand(std::int32_t p, std::int32_t strand, bool translated_search) {
  return {{strand, floor_mod3(p)}, translated_search ? p / 3 : p};
}

DiagonalSegment DiagonalSegment::intersect(const DiagonalSegment& a, const DiagonalSegment& b) {
  // Segments overlap only on the same diagonal, where i - j is equal: (5,3) of length 10 and (8,6)
  // of length 4 give (8,6) with length min(15,12) - 8 = 4.
  if (a.i - a.j != b.i - b.j) return {};
  DiagonalSegment d;
  d.i = std::max(a.i, b.i);
  d.j = std::max(a.j, b.j);
  d.len = std::max(0, std::min(a.i + a.len, b.i + b.len) - d.i);
  return d;
}

bool DiagonalSegment::is_enveloped(const DiagonalSegment& o) const {
  if (o.score < score || len <= 0) return false;
  auto covered = [](std::int32_t s, std::int32_t l, std::int32_t os, std::int32_t ol) {
    return std::max(0, std::min(s + l, os + ol) - std::max(s, os));
  };
  return covered(i, len, o.i, o.len) == len && covered(j, len, o.j, o.len) == len;
}

// Multiplies before dividing so that integer division loses less: score 30, len 10 and d 4 give 6
// * 30 / 10 = 18.
std::int32_t DiagonalSegment::partial_score(std::int32_t d) const { return std::max(len - d, 0) * score / len; }

void Hsp::clear() {
  const bool keep = end_flag_a;
  *this = Hsp{};
  end_flag_a = keep;
}

void PackedTranscript::reverse() { std::reverse(ops.begin(), ops.end()); }

std::vector<std::uint8_t> HspContextRecord::serialize() const {
  std::vector<std::uint8_t> out;
  // 98 is the fixed part: 20 bytes before the texts, 2 terminators and 76 bytes after them.
  out.reserve(98 + text_a.size() + text_b.size());
  put(out, w[0]);
  put(out, u1);
  put(out, u2);
  out.insert(out.end(), text_a.begin(), text_a.end());
  out.push_back(0);
  out.insert(out.end(), text_b.begin(), text_b.end());
  out.push_back(0);
  for (int k = 1; k <= 12; ++k) put(out, w[k]);
  put(out, u3);
  put(out, u4);
  put(out, w[13]);
  put(out, u5);
  return out;
}

HspContextRecord HspContextRecord::deserialize(const std::vector<std::uint8_t>& in) {
  if (in.size() < 20) throw base::Error("short read");
  HspContextRecord r;
  std::size_t pos = 0;
  r.w[0] = take<std::int32_t>(in, pos);
  r.u1 = take<std::uint64_t>(in, pos);
  r.u2 = take<std::uint64_t>(in, pos);
  r.text_a = take_text(in, pos);
  r.text_b = take_text(in, pos);
  if (in.size() - pos < 76) throw base::Error("short read");
  for (int k = 1; k <= 12; ++k) r.w[k] = take<std::int32_t>(in, pos);
  r.u3 = take<std::uint64_t>(in, pos);
  r.u4 = take<std::uint64_t>(in, pos);
  r.w[13] = take<std::int32_t>(in, pos);
  r.u5 = take<std::uint64_t>(in, pos);
  return r;
}

}  // namespace orvan::protscan
