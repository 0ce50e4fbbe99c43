/*
 * Stores a sorted list of distance and weight points as a compact byte block, and offers a plain
 * sorted vector version beside it. Each record is a distance followed by a weight; whole numbers
 * become variable-length codes, distances as differences from the previous whole distance, and
 * other values are written as raw floats behind a marker. Because of these differences a block can
 * only be read from its beginning, and reader and writer must update the previous distance in the
 * same way. Merging a point edits the bytes in place when all distances met are whole, and
 * otherwise decodes and re-encodes the block.
 */
#include "orvan/graphasm/paired_info/histogramme_compact.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::paired_info {

namespace {

constexpr std::uint8_t BRUT = 0x01;  // announces 4 bytes of an IEEE single; never an integer code

// Writes seven bits per byte, lowest first, with the high bit set on all but the last: 300 becomes
// AC 02.
void ecrire_varint(std::vector<std::uint8_t>& tampon, std::uint64_t v) {
  while (v >= 0x80) {
    tampon.push_back(static_cast<std::uint8_t>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  tampon.push_back(static_cast<std::uint8_t>(v));
}

std::uint64_t lire_varint(std::span<const std::uint8_t> octets, std::size_t& pos) {
  std::uint64_t v = 0;
  for (unsigned decalage = 0;; decalage += 7) {
    // Accepts at most ten bytes, the last one shifted by 63, which is enough for 64 bits; a longer
    // code or one cut off by the end of the block is fatal.
    if (pos >= octets.size() || decalage > 63) core_types::abandon("histogramme compact tronqué");
    const std::uint8_t b = octets[pos++];
    v |= static_cast<std::uint64_t>(b & 0x7F) << decalage;
    if ((b & 0x80) == 0) return v;
  }
}

void ecrire_brut(std::vector<std::uint8_t>& tampon, float x) {
  const auto b = std::bit_cast<std::uint32_t>(x);
  tampon.push_back(BRUT);
  // Shifting fixes the byte order as lowest first whatever the machine; lire_brut mirrors it.
  for (int i = 0; i < 4; ++i) tampon.push_back(static_cast<std::uint8_t>(b >> (8 * i)));
}

float lire_brut(std::span<const std::uint8_t> octets, std::size_t& pos) {
  if (pos + 4 > octets.size()) core_types::abandon("histogramme compact tronqué");
  std::uint32_t b = 0;
  for (int i = 0; i < 4; ++i) b |= static_cast<std::uint32_t>(octets[pos + i]) << (8 * i);
  pos += 4;
  return std::bit_cast<float>(b);
}

// True if x survives a round trip through a 32-bit integer range. Negative zero is refused because
// an integer would lose its sign; NaN and infinities fail isfinite.
bool entier_exact(float x) {
  return std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 2147483648.0f && !(x == 0 && std::signbit(x));
}

}  // namespace

// Adds p to the sorted points, or sums the weights if its distance is already there. In that case
// the stored distance is kept, not that of p. Returns true only for a new distance.
bool merge_point_brut(std::vector<RawPoint>& points, const RawPoint& p) {
  const auto [i, insere] = emplace_trie(points, p);
  if (insere) return true;
  const RawPoint q = points[i];
  points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
  emplace_trie(points, RawPoint{q.d, q.weight + p.weight});
  return false;
}

bool HistogrammeCompact::distance_entiere(float d) { return entier_exact(d); }

// Returns the reference for the next difference: the new distance if it is whole, or the old
// reference after a raw float. The sign is folded into the lowest bit and the result doubled, so
// whole codes are even and cannot equal BRUT. Writing -3 after 5 gives -8, folded to 15, stored as
// 30.
std::int64_t HistogrammeCompact::ecrire_distance(std::vector<std::uint8_t>& tampon, float d, std::int64_t precedent) {
  if (!entier_exact(d)) {
    ecrire_brut(tampon, d);
    return precedent;
  }
  const auto v = static_cast<std::int64_t>(d);
  const auto delta = static_cast<std::uint64_t>(v) - static_cast<std::uint64_t>(precedent);
  const std::uint64_t zigzag = (delta << 1) ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(delta) >> 63);
  ecrire_varint(tampon, zigzag << 1);
  return v;
}

void HistogrammeCompact::ecrire_poids(std::vector<std::uint8_t>& tampon, float w) {
  // Doubling keeps the code even, so weight 1 is stored as 2 and stays distinct from the marker.
  // Negative or fractional weights take the raw form.
  if (entier_exact(w) && w >= 0) {
    ecrire_varint(tampon, static_cast<std::uint64_t>(w) * 2);
  } else {
    ecrire_brut(tampon, w);
  }
}

HistogrammeCompact::Distance HistogrammeCompact::lire_distance(std::span<const std::uint8_t> octets, std::size_t& pos,
                                                               std::int64_t precedent) {
  const std::uint64_t v = lire_varint(octets, pos);
  if (v == BRUT) return {precedent, lire_brut(octets, pos), false};
  const std::uint64_t m = v >> 1;
  // Undoes the folding: 30 gives m = 15, whose odd bit flips 7 into -8, and 5 - 8 = -3.
  const std::uint64_t delta = (m >> 1) ^ (0 - (m & 1));
  const auto suivant = static_cast<std::int64_t>(static_cast<std::uint64_t>(precedent) + delta);
  return {suivant, static_cast<float>(suivant), true};
}

float HistogrammeCompact::lire_poids(std::span<const std::uint8_t> octets, std::size_t& pos) {
  const std::uint64_t v = lire_varint(octets, pos);
  if (v == BRUT) return lire_brut(octets, pos);
  return static_cast<float>(v >> 1);
}

// Allocates exactly the needed size; an empty input leaves a null pointer. The old block is
// released first, so o must not point into it.
void HistogrammeCompact::copier(std::span<const std::uint8_t> o) {
  donnees_.reset();
  taille_ = o.size();
  if (taille_ == 0) return;
  donnees_ = std::make_unique_for_overwrite<std::uint8_t[]>(taille_);
  std::memcpy(donnees_.get(), o.data(), taille_);
}

// Any order of points can be encoded, but fusionner_point stops at the first larger distance and
// so needs them ascending.
HistogrammeCompact HistogrammeCompact::encoder(std::span<const RawPoint> points) {
  std::vector<std::uint8_t> tampon;
  tampon.reserve(points.size() * 3);
  std::int64_t precedent = 0;
  for (const RawPoint& p : points) {
    precedent = ecrire_distance(tampon, p.d, precedent);
    ecrire_poids(tampon, p.weight);
  }
  HistogrammeCompact h;
  h.copier(tampon);
  return h;
}

std::vector<RawPoint> HistogrammeCompact::decoder() const {
  std::vector<RawPoint> r;
  const auto o = octets();
  std::size_t pos = 0;
  std::int64_t precedent = 0;
  while (pos < o.size()) {
    const Distance d = lire_distance(o, pos, precedent);
    precedent = d.precedent;
    r.push_back(RawPoint{d.d, lire_poids(o, pos)});
  }
  return r;
}

// The number of points is not stored, so this walks the whole block.
std::size_t HistogrammeCompact::longueur() const {
  const auto o = octets();
  std::size_t pos = 0, n = 0;
  std::int64_t precedent = 0;
  while (pos < o.size()) {
    precedent = lire_distance(o, pos, precedent).precedent;
    lire_poids(o, pos);
    ++n;
  }
  return n;
}

// Replaces the bytes [debut, fin) with nouveaux, reallocating only when the length changes. The
// block stays exactly sized, and goes back to null when nothing remains.
void HistogrammeCompact::remplacer(std::size_t debut, std::size_t fin, std::span<const std::uint8_t> nouveaux) {
  if (debut > fin || fin > taille_) core_types::abandon("histogramme compact : plage hors du bloc");
  if (nouveaux.size() == fin - debut) {
    if (!nouveaux.empty()) std::memcpy(donnees_.get() + debut, nouveaux.data(), nouveaux.size());
    return;
  }
  const std::size_t total = taille_ - (fin - debut) + nouveaux.size();
  if (total == 0) {
    donnees_.reset();
    taille_ = 0;
    return;
  }
  auto bloc = std::make_unique_for_overwrite<std::uint8_t[]>(total);
  // The guards keep memcpy from receiving a null pointer, which is not allowed even for zero
  // bytes.
  if (debut > 0) std::memcpy(bloc.get(), donnees_.get(), debut);
  if (!nouveaux.empty()) std::memcpy(bloc.get() + debut, nouveaux.data(), nouveaux.size());
  if (taille_ > fin) std::memcpy(bloc.get() + debut + nouveaux.size(), donnees_.get() + fin, taille_ - fin);
  donnees_ = std::move(bloc);
  taille_ = total;
}

int HistogrammeCompact::fusion_generique(const RawPoint& p) {
  std::vector<RawPoint> points = decoder();
  const bool nouveau = merge_point_brut(points, p);
  *this = encoder(points);
  return nouveau ? 1 : 0;
}

// Merges one point without decoding the block into a vector. Returns 1 if a new distance was added
// and 0 if the weight joined an existing one.
int HistogrammeCompact::fusionner_point(const RawPoint& p) {
  if (!entier_exact(p.d)) return fusion_generique(p);
  const auto cible = static_cast<std::int64_t>(p.d);
  constexpr std::int64_t EXACT = std::int64_t{1} << 21;  // below it, 4 units in the last place are < 1
  // A few bytes per insertion: one scratch buffer per thread, not one allocation per point.
  thread_local std::vector<std::uint8_t> tampon;
  tampon.clear();
  std::size_t pos = 0;
  std::int64_t precedent = 0;
  while (pos < taille_) {
    const std::size_t debut = pos;
    const Distance lu = lire_distance(octets(), pos, precedent);
    // Nothing has been written yet at this point, so switching to the generic path leaves no
    // partial change.
    if (!lu.entiere) return fusion_generique(p);
    const std::int64_t cur = lu.precedent;
    int ordre;  // of cur against the target
    // Distinct whole numbers this small differ by more than the comparison tolerance, so integer
    // order agrees with xmath; larger ones need the tolerant float comparison.
    if (std::llabs(cible) < EXACT && std::llabs(cur) < EXACT) {
      ordre = cur < cible ? -1 : (cur > cible ? 1 : 0);
    } else {
      const auto fc = static_cast<float>(cur);
      ordre = xmath::ls_f32(fc, p.d) ? -1 : (xmath::ls_f32(p.d, fc) ? 1 : 0);
    }
    if (ordre < 0) {
      lire_poids(octets(), pos);
      precedent = cur;
      continue;
    }
    if (ordre > 0) {
      // The new record goes before this one, whose delta is now taken against the target.
      const std::int64_t nouveau = ecrire_distance(tampon, p.d, precedent);
      ecrire_poids(tampon, p.weight);
      // Inserting 14 between 10 and 20 writes +4 for 14 and turns the old +10 of 20 into +6. The
      // weight of 20 and all later records keep their bytes, as they depend only on 20 itself.
      ecrire_distance(tampon, static_cast<float>(cur), nouveau);
      remplacer(debut, pos, tampon);
      return 1;
    }
    const std::size_t debut_poids = pos;
    const float ancien = lire_poids(octets(), pos);
    // Only the weight bytes change, so the stored distance and the differences after it remain
    // valid. A sum that is no longer whole switches to the raw form.
    ecrire_poids(tampon, p.weight + ancien);
    remplacer(debut_poids, pos, tampon);
    return 0;
  }
  // Reached when every stored distance is smaller, or at once for an empty block.
  ecrire_distance(tampon, p.d, precedent);
  ecrire_poids(tampon, p.weight);
  remplacer(taille_, taille_, tampon);
  return 1;
}

// Keeps the first point for a distance: if an equal one is present, p is ignored and its weight is
// not added, unlike in merge_point_brut.
void Histogram::insert(const RawPoint& p) {
  const std::size_t i = lower_bound(p.d);
  if (i < points_.size() && !xmath::ls_f32(p.d, points_[i].d)) return;
  points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(i), p);
}

// Uses position only if p falls strictly between its neighbours there; a wrong or out-of-range
// position falls back to the search in insert, so the order holds either way.
void Histogram::insert_at(std::size_t position, const RawPoint& p) {
  const bool gauche = position == 0 || (position <= points_.size() && xmath::ls_f32(points_[position - 1].d, p.d));
  const bool droite = position >= points_.size() || xmath::ls_f32(p.d, points_[position].d);
  if (position <= points_.size() && gauche && droite) {
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(position), p);
  } else {
    insert(p);
  }
}

// The binary search relies on points_ being ascending under xmath::ls_f32, which both insertion
// methods maintain.
std::size_t Histogram::lower_bound(float d) const {
  return static_cast<std::size_t>(
      std::partition_point(points_.begin(), points_.end(), [d](const RawPoint& q) { return xmath::ls_f32(q.d, d); }) -
      points_.begin());
}

// Returns points_.size() when no stored distance equals d, which erase takes as nothing to do.
std::size_t Histogram::find(float d) const {
  const std::size_t i = lower_bound(d);
  return i < points_.size() && xmath::eq_f32(points_[i].d, d) ? i : points_.size();
}

void Histogram::erase(float d) {
  const std::size_t i = find(d);
  if (i < points_.size()) erase_at(i);
}

}  // namespace orvan::graphasm::paired_info
