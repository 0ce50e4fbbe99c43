#include "orvan/graphasm/core_types/memoire.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "orvan/base/error.hpp"

namespace mem = orvan::graphasm::core_types::memoire;

TEST(Memoire, BuffersAndBatchesFromTheBudget) {
  constexpr std::uint64_t MIO = 1 << 20, GIO = 1ULL << 30;
  struct Cas {
    std::uint64_t limite;
    std::optional<std::uint64_t> prive;
    std::uint64_t tampon, lot;
  };
  const Cas cas[] = {
      {0, 5 * GIO, MIO, 16384},          // no budget
      {GIO, 600 * MIO, MIO, 16384},      // 424 MiB free - 64 MiB reserve: a third is 120 MiB
      {GIO, 980 * MIO, 8192, 100},       // nothing left to work with
      {GIO, std::nullopt, 8192, 100},    // counters unreadable: nothing free
      {16 * GIO, 15 * GIO, MIO, 16384},  // reserve capped at 512 MiB: 512 MiB left
      {GIO, 900 * MIO, 20 * MIO, 5120},  // 124 - 64 = 60 MiB, a third 20 MiB
  };
  for (const auto& c : cas) {
    EXPECT_EQ(mem::tampon_lectures_pour(c.limite, c.prive), std::min<std::uint64_t>(c.tampon, MIO)) << c.limite;
    EXPECT_EQ(mem::lot_paires_pour(c.limite, c.prive), c.lot) << c.limite;
  }
}

// The counter's buffers per thread: a third of the margin shared by the threads, each at most
// 256 MiB (so without a limit every thread has 256 MiB); no thread count counts as one.
TEST(Memoire, CountingBuffersPerThreadFromTheMargin) {
  constexpr std::uint64_t MIO = 1 << 20, GIO = 1ULL << 30;
  struct Cas {
    std::uint64_t marge, fils, tampon;
  };
  const Cas cas[] = {
      {~0ULL, 4, 256 * MIO},          // no limit
      {~0ULL, 0, 256 * MIO},          // no limit, no thread count
      {3 * GIO, 4, 256 * MIO},        // a third is 1 GiB: 256 MiB each
      {3 * GIO / 2, 4, 128 * MIO},    // a third is 512 MiB: 128 MiB each
      {3 * GIO / 2, 1, 256 * MIO},    // 512 MiB for one thread: capped
      {3 * GIO / 2, 0, 256 * MIO},    // as one thread
      {600 * MIO, 3, 600 * MIO / 9},  // 200 MiB shared by three
      {8, 2, 1},                      // a third of 8 bytes is 2, one byte each
      {0, 4, 0},                      // no margin
  };
  for (const auto& c : cas) EXPECT_EQ(mem::tampon_par_fil_pour(c.fils, c.marge), c.tampon) << c.marge << " " << c.fils;
  const auto avant = mem::limite();
  mem::fixer_limite(0);
  EXPECT_EQ(mem::tampon_par_fil_pour(4), 256 * MIO);
  mem::fixer_limite(avant);
}

TEST(Memoire, DefaultAndInvalidBudgets) {
  const auto d = mem::defaut_gib();
  EXPECT_GE(d, 1u);
  EXPECT_LE(d, 250u);
  const auto avant = mem::limite();
  EXPECT_THROW(mem::configurer(0), orvan::base::Error);
  EXPECT_THROW(mem::configurer(std::uint64_t{1} << 34), orvan::base::Error);
  EXPECT_EQ(mem::limite(), avant);
}

// Large-page advice is only advice: over filled memory, uneven ranges, ranges smaller than a large
// page and empty ones, every value stays and the memory stays writable. The same for the advice
// ahead of use, for the regrouping of pages already filled and for the pages mapped ahead.
TEST(Memoire, LargePageAdviceKeepsTheContents) {
  for (const auto conseil : {&mem::grandes_pages, &mem::regrouper_en_grandes_pages, &mem::preparer_en_parallele}) {
    std::vector<std::uint64_t> t(std::size_t{6} << 17);  // 6 MiB
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = i * 0x9E3779B97F4A7C15ULL;
    const std::uint64_t* d = t.data();
    conseil(d, d + t.size());
    conseil(d + 3, d + t.size() - 5);
    conseil(d + 100, d + 200);
    conseil(d + 50, d + 50);
    for (std::size_t i = 0; i < t.size(); ++i) ASSERT_EQ(t[i], i * 0x9E3779B97F4A7C15ULL) << i;
    for (std::size_t i = 0; i < t.size(); i += 4096) t[i] = ~t[i];
    for (std::size_t i = 0; i < t.size(); i += 4096) ASSERT_EQ(t[i], ~(i * 0x9E3779B97F4A7C15ULL)) << i;
  }
}

// Large pages turned over several ranges at once, at most some at a time (one, a few, more than
// there are pages): over uneven ranges of two tables, one under a large page and an empty one,
// every value stays and the memory stays writable.
TEST(Memoire, LargePagesTurnedOverSeveralRangesKeepTheContents) {
  for (const std::size_t a_la_fois : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
    std::vector<std::uint64_t> t(std::size_t{9} << 17), u(std::size_t{5} << 17);  // 9 and 5 MiB
    const auto valeur = [](std::size_t i, std::size_t z) { return i * 0x9E3779B97F4A7C15ULL + z; };
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = valeur(i, 1);
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = valeur(i, 2);
    const std::uint64_t* d = t.data();
    const std::uint64_t* e = u.data();
    const std::vector<std::pair<const void*, const void*>> zones{{d + 3, d + (std::size_t{4} << 17) + 11},
                                                                 {d + (std::size_t{5} << 17) + 7, d + t.size()},
                                                                 {e, e + u.size() - 1},
                                                                 {e + 100, e + 200},
                                                                 {d + 50, d + 50}};
    mem::regrouper_en_grandes_pages(zones, a_la_fois);
    for (std::size_t i = 0; i < t.size(); ++i) ASSERT_EQ(t[i], valeur(i, 1)) << a_la_fois << " " << i;
    for (std::size_t i = 0; i < u.size(); ++i) ASSERT_EQ(u[i], valeur(i, 2)) << a_la_fois << " " << i;
    for (std::size_t i = 0; i < t.size(); i += 4096) t[i] = ~t[i];
    for (std::size_t i = 0; i < t.size(); i += 4096) ASSERT_EQ(t[i], ~valeur(i, 1)) << i;
  }
  mem::regrouper_en_grandes_pages({}, 4);
}

// Pages mapped ahead by several threads: over a range of several pieces with uneven ends, the
// values inside and on both sides stay; fresh room mapped ahead reads as zeros once filled.
TEST(Memoire, PagesMappedAheadKeepTheContents) {
  std::vector<std::uint64_t> t(std::size_t{5} << 20);  // 40 MiB: five pieces and more
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = i * 0x9E3779B97F4A7C15ULL;
  mem::preparer_en_parallele(t.data() + 7, t.data() + t.size() - 513);
  for (std::size_t i = 0; i < t.size(); ++i) ASSERT_EQ(t[i], i * 0x9E3779B97F4A7C15ULL) << i;
  std::vector<std::uint32_t> f;
  f.reserve(std::size_t{6} << 20);
  mem::preparer_en_parallele(f.data(), f.data() + f.capacity());
  f.resize(f.capacity());
  for (std::size_t i = 0; i < f.size(); i += 1021) ASSERT_EQ(f[i], 0u) << i;
}

// A table in a mapping of its own, its pages mapped ahead or at their first write: zeros at every
// size (none, under a page, several large pages with an uneven end), writable to its last byte,
// and handed on whole by a move (the table moved from is empty, the one moved onto gives its own
// mapping back first).
TEST(Memoire, AnonymousZoneStartsAsZerosAndMovesWhole) {
  for (const bool d_avance : {true, false})
    for (const std::size_t octets : {std::size_t{0}, std::size_t{100}, (std::size_t{5} << 20) + 4097}) {
      SCOPED_TRACE(d_avance);
      mem::ZoneAnonyme z(octets, d_avance);
      ASSERT_EQ(z.size(), octets);
      for (std::size_t i = 0; i < octets; i += 509) ASSERT_EQ(z.data()[i], 0u) << octets << " " << i;
      for (std::size_t i = 0; i < octets; ++i) z.data()[i] = static_cast<std::uint8_t>(i * 7);
      mem::ZoneAnonyme autre(4096);
      autre = std::move(z);
      EXPECT_EQ(z.size(), 0u);
      EXPECT_EQ(z.data(), nullptr);
      ASSERT_EQ(autre.size(), octets);
      for (std::size_t i = 0; i < octets; ++i) ASSERT_EQ(autre.data()[i], static_cast<std::uint8_t>(i * 7)) << i;
      const mem::ZoneAnonyme deplacee(std::move(autre));
      EXPECT_EQ(deplacee.size(), octets);
      EXPECT_EQ(autre.size(), 0u);
    }
}

TEST(Memoire, PagesPutAsideComeBackInPlace) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // The range's start and length: whole pages, a range starting and ending inside pages, one
  // holding no whole page, an empty one.
  struct Cas {
    std::size_t debut, octets;
  };
  const Cas cas[] = {{0, 8 * page}, {100, 8 * page}, {page - 1, 3 * page + 7}, {1, page}, {page, 0}};
  const std::size_t taille = 12 * page;
  for (const Cas& c : cas) {
    for (const bool explicite : {true, false}) {
      std::unique_ptr<unsigned char, decltype(&std::free)> zone(
          static_cast<unsigned char*>(std::aligned_alloc(page, taille)), &std::free);
      ASSERT_NE(zone, nullptr);
      unsigned char* z = zone.get();
      const auto motif = [](std::size_t i) { return static_cast<unsigned char>((i * 2654435761u) >> 13 | 1); };
      for (std::size_t i = 0; i < taille; ++i) z[i] = motif(i);
      const std::size_t a = (c.debut + page - 1) / page * page, b = (c.debut + c.octets) / page * page;
      {
        mem::PagesMisesDeCote p(z + c.debut, z + c.debut + c.octets);
        if (b <= a) {
          EXPECT_FALSE(p.mises_de_cote()) << c.debut << " " << c.octets;
        }
        if (p.mises_de_cote()) {
          // Their memory went back: the whole pages read as zeros, the bytes around them are kept.
          for (std::size_t i = 0; i < taille; ++i)
            ASSERT_EQ(z[i], i >= a && i < b ? 0 : motif(i)) << c.debut << " " << i;
        }
        if (explicite) {
          p.reprendre();
          EXPECT_FALSE(p.mises_de_cote());
          p.reprendre();  // nothing left to do
        }
      }  // without reprendre, the destructor takes them back
      for (std::size_t i = 0; i < taille; ++i) ASSERT_EQ(z[i], motif(i)) << c.debut << " " << explicite << " " << i;
    }
  }
}

// The working margin: the limit less the private use and the reserve, min(limit / 16, 512 MiB),
// each stopping at 0 (the memory files keep to the room beside the private use and are not in it).
TEST(Memoire, MarginIsTheLimitLessThePrivateUseAndTheReserve) {
  constexpr std::uint64_t MIO = 1 << 20, GIO = 1ULL << 30;
  struct Cas {
    std::uint64_t limite;
    std::optional<std::uint64_t> prive;
    std::uint64_t marge;
  };
  const Cas cas[] = {
      {GIO, 200 * MIO, 760 * MIO},            // 1024 - 200 - 64
      {GIO, 980 * MIO, 0},                    // within the reserve
      {GIO, 2 * GIO, 0},                      // past the limit
      {2 * GIO, 300 * MIO, 1620 * MIO},       // 2048 - 300 - 128
      {GIO, std::nullopt, 0},                 // counters unreadable
      {16 * GIO, GIO, 15 * GIO - 512 * MIO},  // reserve capped at 512 MiB
      {GIO, ~std::uint64_t{0}, 0},            // no wrap-around
  };
  for (const auto& c : cas) EXPECT_EQ(mem::marge_pour(c.limite, c.prive), c.marge) << c.limite;
}
