#include "orvan/graphasm/core_types/sequence.hpp"

#include <sys/mman.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <bit>
#include <new>

#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/nucl.hpp"

namespace orvan::graphasm::core_types {

namespace {
constexpr std::uint32_t BIT_RTL = std::uint32_t{1} << 31;

// The table's pages, 512 entries (4 KiB) each: a page whose numbers are all free is handed back to
// the system. The lowest free number is taken first, so the numbers in use stay packed in the
// table's first pages (a K's paths, two million buffers, are made and dropped before its graph's
// few thousand).
constexpr std::uint64_t PAR_PAGE = 512;
constexpr std::uint64_t MOTS_PAGE = PAR_PAGE / 64;
// Numbers go between a thread and the table a batch at a time: the workers that make and drop a
// K's paths meet on the lock once in LOT buffers. A batch at a thread's hand holds at most two
// pages of the table each.
constexpr std::uint32_t LOT = 16;

struct Numeros {
  std::atomic_flag verrou;
  std::uint64_t capacite = 0;  // numbers the table has room for (0: not reserved yet)
  std::uint64_t ouverts = 0;   // numbers whose entries and bits can be written
  std::uintptr_t* entrees = nullptr;
  std::uint64_t* pris = nullptr;     // a bit per number: in use or at a thread's hand
  std::uint16_t* sortis = nullptr;   // per page, the count of its numbers taken
  std::uint64_t* pleines = nullptr;  // a bit per page: all its numbers taken
  std::uint64_t curseur = 0;         // no word of `pleines` below this one has a clear bit
};
constinit Numeros numeros;

class Garde {
 public:
  Garde() noexcept {
    while (numeros.verrou.test_and_set(std::memory_order_acquire)) numeros.verrou.wait(true, std::memory_order_relaxed);
  }
  ~Garde() {
    numeros.verrou.clear(std::memory_order_release);
    numeros.verrou.notify_one();
  }
  Garde(const Garde&) = delete;
  Garde& operator=(const Garde&) = delete;
};

std::size_t arrondi_page_os(std::size_t octets) { return (octets + 4095) / 4096 * 4096; }

// Numbers are opened 2^18 at a time (2 MiB of entries).
constexpr std::uint64_t OUVERTURE = std::uint64_t{1} << 18;

// The table and its bookkeeping in one reservation of addresses, without access: the process's
// data limit counts only what is opened for writing, as the numbers reach it (fresh pages read as
// zero: free). Room for 2^32 numbers, less where the system refuses that many addresses.
std::uintptr_t* reserver() {
  for (std::uint64_t cap = std::uint64_t{1} << 32; cap >= OUVERTURE; cap /= 2) {
    const std::size_t e = arrondi_page_os(cap * sizeof(std::uintptr_t)), p = arrondi_page_os(cap / 8),
                      so = arrondi_page_os(cap / PAR_PAGE * sizeof(std::uint16_t)),
                      pl = arrondi_page_os(cap / PAR_PAGE / 8);
    void* m = ::mmap(nullptr, e + p + so + pl, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) continue;
    auto* base = static_cast<unsigned char*>(m);
    numeros.capacite = cap;
    numeros.entrees = static_cast<std::uintptr_t*>(m);
    numeros.pris = reinterpret_cast<std::uint64_t*>(base + e);
    numeros.sortis = reinterpret_cast<std::uint16_t*>(base + e + p);
    numeros.pleines = reinterpret_cast<std::uint64_t*>(base + e + p + so);
#if defined(__SANITIZE_ADDRESS__)
    // The buffers' addresses are held here alone: the leak checker reads the table's opened pages.
    __lsan_register_root_region(m, e);
#endif
    return numeros.entrees;
  }
  abandon("assertion failed: room for the table of sequence buffers");
}

// The next OUVERTURE numbers made writable (under the lock).
void ouvrir() {
  if (numeros.ouverts == numeros.capacite)
    abandon("assertion failed: more sequence buffers at once than the table holds");
  const std::uint64_t n = numeros.ouverts + OUVERTURE;
  const auto ouvrir_jusqua = [](void* debut, std::size_t octets) {
    if (::mprotect(debut, arrondi_page_os(octets), PROT_READ | PROT_WRITE) != 0)
      abandon("assertion failed: room for the table of sequence buffers");
  };
  ouvrir_jusqua(numeros.entrees, n * sizeof(std::uintptr_t));
  ouvrir_jusqua(numeros.pris, n / 8);
  ouvrir_jusqua(numeros.sortis, n / PAR_PAGE * sizeof(std::uint16_t));
  ouvrir_jusqua(numeros.pleines, n / PAR_PAGE / 8);
  if (numeros.ouverts == 0) {
    numeros.pris[0] = 1;  // 0 names no buffer
    numeros.sortis[0] = 1;
  }
  numeros.ouverts = n;
}

// The lowest free number, taken (under the lock).
std::uint32_t prendre_le_plus_bas() {
  std::uint64_t w = numeros.curseur;
  for (;;) {
    const std::uint64_t mots = numeros.ouverts / PAR_PAGE / 64;
    while (w < mots && numeros.pleines[w] == ~std::uint64_t{0}) ++w;
    if (w < mots) break;
    ouvrir();
  }
  numeros.curseur = w;
  const std::uint64_t page = 64 * w + static_cast<std::uint64_t>(std::countr_one(numeros.pleines[w]));
  std::uint64_t* const bits = numeros.pris + page * MOTS_PAGE;
  std::uint64_t j = 0;
  while (bits[j] == ~std::uint64_t{0}) ++j;  // the page is not full
  const auto b = static_cast<unsigned>(std::countr_one(bits[j]));
  bits[j] |= std::uint64_t{1} << b;
  if (++numeros.sortis[page] == PAR_PAGE) numeros.pleines[w] |= std::uint64_t{1} << (page % 64);
  return static_cast<std::uint32_t>(page * PAR_PAGE + 64 * j + b);
}

// Number n free again (under the lock); its page goes back to the system once all of its are.
void liberer(std::uintptr_t* entrees, std::uint32_t n) noexcept {
  const std::uint64_t page = n / PAR_PAGE;
  numeros.pris[n / 64] &= ~(std::uint64_t{1} << (n % 64));
  numeros.pleines[page / 64] &= ~(std::uint64_t{1} << (page % 64));
  numeros.curseur = std::min(numeros.curseur, page / 64);
  if (--numeros.sortis[page] == 0)
    (void)::madvise(entrees + page * PAR_PAGE, PAR_PAGE * sizeof(std::uintptr_t), MADV_DONTNEED);
}

// A thread's numbers at hand. Nothing to destroy: those a thread holds when it ends are not used
// again (the workers live as long as the run).
struct Reserve {
  std::uint32_t n = 0;
  std::uint32_t numeros[2 * LOT];
};
constinit thread_local Reserve reserve{};
}  // namespace

static_assert(sizeof(Sequence) == 12 && alignof(Sequence) == 4, "a view in three words of 32 bits");

std::uint32_t Sequence::numeroter(Bloc* b) {
  Reserve& r = reserve;
  if (r.n == 0) {
    Garde g;
    if (entrees_ == nullptr) entrees_ = reserver();
    while (r.n < LOT) r.numeros[r.n++] = prendre_le_plus_bas();
  }
  const std::uint32_t n = r.numeros[--r.n];
  entree(n) = reinterpret_cast<std::uintptr_t>(b);
  return n;
}

void Sequence::rendre(std::uint32_t n) noexcept {
  Reserve& r = reserve;
  if (r.n == 2 * LOT) {
    Garde g;
    for (std::uint32_t i = LOT; i < 2 * LOT; ++i) liberer(entrees_, r.numeros[i]);
    r.n = LOT;
  }
  r.numeros[r.n++] = n;
}

Sequence::Sequence(std::size_t nb_mots, std::size_t len) {
  if (len >= BIT_RTL) abandon("assertion failed: sequence of 2^31 bases or more");
  len_ = static_cast<std::uint32_t>(len);
  if (nb_mots == 0) return;
  static_assert(sizeof(Bloc) == sizeof(std::uint64_t));
  void* p = ::operator new(sizeof(Bloc) + nb_mots * sizeof(std::uint64_t));
  Bloc* const b = new (p) Bloc{{1}};
  std::fill_n(b->mots(), nb_mots, std::uint64_t{0});
  num_ = numeroter(b);
}

Sequence Sequence::depuis_texte(std::string_view octets) {
  Sequence r((octets.size() + 31) / 32, octets.size());
  const bool lettres = !octets.empty() && static_cast<unsigned char>(octets[0]) > 3;
  for (std::size_t i = 0; i < octets.size(); ++i) {
    const unsigned c = lettres ? dignucl(static_cast<unsigned char>(octets[i])) : static_cast<unsigned>(octets[i]) & 3;
    r.mots_mut()[i / 32] |= std::uint64_t{c} << (2 * (i % 32));
  }
  return r;
}

Sequence Sequence::depuis_mots(std::span<const std::uint64_t> mots, std::size_t len) {
  const std::size_t n = (len + 31) / 32;
  if (mots.size() < n) abandon("assertion failed: assez de mots pour la longueur");
  Sequence r(n, len);
  if (n == 0) return r;
  std::copy_n(mots.begin(), n, r.mots_mut());
  if (len % 32 != 0) r.mots_mut()[n - 1] &= (std::uint64_t{1} << (2 * (len % 32))) - 1;
  return r;
}

Sequence Sequence::assembler(std::span<const Sequence> parts) {
  std::vector<const Sequence*> p;
  p.reserve(parts.size());
  for (const auto& s : parts) p.push_back(&s);
  const std::vector<std::size_t> debuts(parts.size(), 0);
  return assembler(p, debuts);
}

Sequence Sequence::assembler(std::span<const Sequence* const> parts, std::span<const std::size_t> debuts) {
  std::size_t total = 0;
  for (std::size_t j = 0; j < parts.size(); ++j) {
    if (debuts[j] > parts[j]->len()) abandon("assertion failed: to >= from && to <= self.len");
    total += parts[j]->len() - debuts[j];
  }
  const std::size_t nb = (total + 31) / 32;
  Sequence r(nb, total);
  std::uint64_t* mots = nb == 0 ? nullptr : r.mots_mut();
  std::size_t pos = 0;
  // Word at a time: each part's view words are shifted into place (compressions copy long edges).
  for (std::size_t j = 0; j < parts.size(); ++j) {
    const Sequence& p = *parts[j];
    for (std::size_t d = debuts[j]; d < p.len(); d += 32) {
      const std::uint64_t w = p.mot_a(d);
      const std::size_t i = pos / 32, b = 2 * (pos % 32);
      mots[i] |= w << b;
      if (b != 0 && i + 1 < nb) mots[i + 1] |= w >> (64 - b);
      pos += std::min<std::size_t>(32, p.len() - d);
    }
  }
  return r;
}

void Sequence::regrouper(std::span<Sequence> vues) {
  // Buffers of a few hundred paths each: their counts of holders are many lines apart, so the
  // threads that copy and drop the edges' views seldom meet on one, and a buffer goes back as
  // soon as the views of its stretch are gone. A buffer of 2^18 bases, one word more than 64 KiB
  // with its count of holders, took the allocator's next size of block, 80 KiB: 8191 words and the
  // count fill 64 KiB.
  constexpr std::uint64_t LIMITE = 32 * (std::uint64_t{65536} / sizeof(std::uint64_t) - 1);
  // The groups of views, [bornes[g], bornes[g + 1]), one buffer each.
  std::vector<std::size_t> bornes{0};
  std::uint64_t total = 0;
  for (std::size_t v = 0; v < vues.size(); ++v) {
    if (total > 0 && total + vues[v].len() > LIMITE) {
      bornes.push_back(v);
      total = 0;
    }
    total += vues[v].len();
  }
  bornes.push_back(vues.size());
  parallel_for(std::size_t{0}, bornes.size() - 1, [&](std::size_t g) {
    std::uint64_t n = 0;
    for (std::size_t v = bornes[g]; v < bornes[g + 1]; ++v) n += vues[v].len();
    if (n == 0) return;
    const std::size_t nb = static_cast<std::size_t>((n + 31) / 32);
    Sequence tampon(nb, static_cast<std::size_t>(n));
    std::uint64_t* const mots = tampon.mots_mut();
    std::uint64_t pos = 0;
    for (std::size_t v = bornes[g]; v < bornes[g + 1]; ++v) {
      Sequence& s = vues[v];
      if (s.is_empty()) continue;
      for (std::size_t d = 0; d < s.len(); d += 32) {
        const std::uint64_t w = s.mot_a(d);
        const auto m = static_cast<std::size_t>((pos + d) / 32);
        const auto b = static_cast<unsigned>(2 * ((pos + d) % 32));
        mots[m] |= w << b;
        if (b != 0 && m + 1 < nb) mots[m + 1] |= w >> (64 - b);
      }
      const std::uint64_t debut = pos;
      pos += s.len();
      s = tampon.subseq(static_cast<std::size_t>(debut), static_cast<std::size_t>(pos));
    }
  });
}

void Sequence::hors_limites() { abandon("assertion failed: index < self.len"); }

Sequence Sequence::subseq(std::size_t from, std::size_t to) const {
  if (to < from || to > len_) abandon("assertion failed: to >= from && to <= self.len");
  const std::uint64_t debut = is_rtl() ? from_pos() + (len_ - to) : from_pos() + from;
  Sequence r(*this);
  r.len_ = static_cast<std::uint32_t>(to - from);
  r.from_ = static_cast<std::uint32_t>(debut) | (from_ & BIT_RTL);
  return r;
}

Sequence Sequence::complement_view() const {
  Sequence r(*this);
  r.from_ ^= BIT_RTL;
  return r;
}

RtSeq Sequence::start_rseq(std::size_t k) const {
  if (k > len_) abandon("assertion failed: k <= self.len");
  verifier_k(k);
  return RtSeq(mots_depuis(0, k), k);
}

RtSeq Sequence::end_rseq(std::size_t k) const {
  if (k > len_) abandon("assertion failed: k <= self.len");
  verifier_k(k);
  return RtSeq(mots_depuis(len_ - k, k), k);
}

std::array<std::uint64_t, 4> Sequence::mots_depuis(std::size_t p, std::size_t k) const {
  std::array<std::uint64_t, 4> m{};
  for (std::size_t j = 0; 32 * j < k; ++j) m[j] = mot_a(p + 32 * j);
  if (k % 32 != 0) m[k / 32] &= (std::uint64_t{1} << (2 * (k % 32))) - 1;
  return m;
}

std::string Sequence::to_string_seq() const {
  std::string s(len_, 'A');
  for (std::size_t d = 0; d < len_; d += 32) {
    std::uint64_t w = mot_a(d);
    const std::size_t fin = std::min<std::size_t>(d + 32, len_);
    for (std::size_t i = d; i < fin; ++i, w >>= 2) s[i] = "ACGT"[w & 3];
  }
  return s;
}

int Sequence::partial_cmp_seq(const Sequence& a, const Sequence& b) {
  if (a.len_ != b.len_) return a.len_ < b.len_ ? -1 : 1;
  for (std::size_t d = 0; d < a.len_; d += 32) {
    const std::uint64_t x = a.mot_a(d), y = b.mot_a(d);
    if (x == y) continue;
    // The lowest differing group is the first differing base.
    const unsigned s = static_cast<unsigned>(std::countr_zero(x ^ y)) & ~1u;
    return ((x >> s) & 3) < ((y >> s) & 3) ? -1 : 1;
  }
  return 0;
}

int Sequence::raw_cmp(const Sequence& a, const Sequence& b) {
  if (a.len_ != b.len_) return a.len_ < b.len_ ? -1 : 1;
  for (std::size_t i = 0; 32 * i < a.len_; ++i) {
    const std::uint64_t x = a.mot_brut(i), y = b.mot_brut(i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool operator==(const Sequence& a, const Sequence& b) {
  if (a.len_ != b.len_) return false;
  for (std::size_t d = 0; d < a.len_; d += 32)
    if (a.mot_a(d) != b.mot_a(d)) return false;
  return true;
}

}  // namespace orvan::graphasm::core_types
