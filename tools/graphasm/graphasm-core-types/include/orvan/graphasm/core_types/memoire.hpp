// The process memory limit and the process's private memory use, sizes in bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace orvan::graphasm::core_types::memoire {

// Hands the memory of the whole system pages inside [debut, fin) back to the system (advice only:
// on failure it stays). The range must hold no live object; it reads as zeros if touched again.
void rendre_au_systeme(const void* debut, const void* fin);
// Asks for large pages (2 MiB) on the whole large pages inside [debut, fin) (advice only: on
// failure the small pages stay). For tables read at random over hundreds of megabytes, where
// small pages cost an address translation miss on most reads; a large page is resident whole, so
// only ranges that will be filled should ask.
void grandes_pages(const void* debut, const void* fin);
// Turns the whole large pages inside [debut, fin), already filled, into large pages now (advice
// only: on failure, no large page free, the small pages stay). For a table filled through
// memory the allocator had touched before, which grandes_pages would no longer change.
void regrouper_en_grandes_pages(const void* debut, const void* fin);
// The same over several ranges at once, their large pages turned on the pool's threads, at most
// `a_la_fois` at a time: each one in flight holds its new large page beside its small ones until
// it is copied, so that many at once would raise the memory by as many large pages. One at a time,
// each range is turned by one call, on the calling thread.
void regrouper_en_grandes_pages(std::span<const std::pair<const void*, const void*>> zones, std::size_t a_la_fois);
// Maps the pages inside [debut, fin) for writing, the contents unchanged, by the pool's threads in
// pieces (advice only: on failure the pages are mapped at their first write). For fresh memory a
// serial loop is about to fill whole: the kernel's zeroing of its pages, one fault at a time on
// the one thread, was the slowest part of such a fill.
void preparer_en_parallele(const void* debut, const void* fin);

// The whole pages inside [debut, fin) of a table that nothing reads or writes for a while, written
// to an unnamed file of the temporary folder and their memory handed back to the system;
// `reprendre` reads them back in place. Where no such file can be made or written, the pages stay
// as they are (and `reprendre` has nothing to do).
class PagesMisesDeCote {
 public:
  PagesMisesDeCote(void* debut, void* fin);
  // Takes the pages back when `reprendre` was not called (on an error: a failed read is lost then).
  ~PagesMisesDeCote();
  PagesMisesDeCote(const PagesMisesDeCote&) = delete;
  PagesMisesDeCote& operator=(const PagesMisesDeCote&) = delete;
  bool mises_de_cote() const { return fd_ >= 0; }
  // Throws base::Error when the file cannot be read back whole.
  void reprendre();

 private:
  char* debut_ = nullptr;
  std::size_t octets_ = 0;
  int fd_ = -1;
};

// A table of bytes in a mapping of its own, zeros to begin with, for a table written and read at
// random over tens of megabytes: it asks for large pages before its first write and the pool maps
// them (the kernel zeroes them 2 MiB at a time, side by side), and the mapping goes with the table,
// its advice with it (an address range left asking for large pages, reused by the allocator, would
// make whole large pages resident where later tables touch a few small ones). Throws
// std::bad_alloc when the system refuses the mapping. Not `d_avance`: the pages are mapped at
// their first write instead, for a table filled from its start over a while, whose room would
// otherwise stand whole beside what the filling still holds.
class ZoneAnonyme {
 public:
  ZoneAnonyme() = default;
  explicit ZoneAnonyme(std::size_t octets, bool d_avance = true);
  ~ZoneAnonyme();
  ZoneAnonyme(ZoneAnonyme&& z) noexcept : debut_(z.debut_), octets_(z.octets_) {
    z.debut_ = nullptr;
    z.octets_ = 0;
  }
  ZoneAnonyme& operator=(ZoneAnonyme&& z) noexcept;
  ZoneAnonyme(const ZoneAnonyme&) = delete;
  ZoneAnonyme& operator=(const ZoneAnonyme&) = delete;
  std::uint8_t* data() { return debut_; }
  const std::uint8_t* data() const { return debut_; }
  std::size_t size() const { return octets_; }

 private:
  std::uint8_t* debut_ = nullptr;
  std::size_t octets_ = 0;
};

// Room for n elements in a scratch array of `capacite`, its contents not kept: when it must grow,
// the old array goes before the new one is made (the two never stand together), with `nouvelle`
// elements (n at least), left unset for the caller to write.
template <class T>
T* place_sans_garder(std::unique_ptr<T[]>& tableau, std::size_t& capacite, std::size_t n, std::size_t nouvelle) {
  if (n > capacite) {
    tableau.reset();
    capacite = std::max(n, nouvelle);
    tableau = std::make_unique_for_overwrite<T[]>(capacite);
  }
  return tableau.get();
}

// The limit set from the command line; 0 when there is none.
std::uint64_t limite();
void fixer_limite(std::uint64_t octets);
// Caps the process's data segment at the limit so that allocations beyond it fail instead of
// swapping the machine; false when the system refuses.
bool plafonner_processus(std::uint64_t octets);
// Private (anonymous resident plus swapped) memory of the process; absent when unreadable.
std::optional<std::uint64_t> virtuel();
// The highest private figure read so far in the run (by `virtuel` and what calls it).
std::uint64_t pic_prive();
// The private memory plus the bytes the memory files hold (the scratch files' store and what goes
// with it: fichiers.hpp): their pages are not in the private figure, yet they are in memory under
// the same limit. Absent when the private figure is unreadable.
std::optional<std::uint64_t> empreinte();
// Limit minus the private use minus min(limit/16, 512 MiB), stopping at 0; 0 when the counters
// cannot be read; the largest value without a limit.
std::uint64_t marge();
// The same from given figures (the private use absent: unreadable).
std::uint64_t marge_pour(std::uint64_t limite, std::optional<std::uint64_t> prive);
std::uint64_t travail(std::uint64_t fils);
// The k-mer counter's buffer budget per thread: min(margin / 3 / max(threads, 1), 256 MiB); the
// second form from a given margin.
std::uint64_t tampon_par_fil_pour(std::uint64_t fils);
std::uint64_t tampon_par_fil_pour(std::uint64_t fils, std::uint64_t marge);

// The budget of the run from the memory option in GiB (1 .. 2^34 - 1): the process is capped
// there and the limit set; an invalid value or a refusal of the system is thrown as base::Error
// and leaves the limit as it was.
void configurer(std::uint64_t gib);
// The machine's physical memory in whole GiB, within 1 .. 250; 16 when it cannot be read.
std::uint64_t defaut_gib();
// Buffer size of the binary read files: 1 MiB without a budget, else a third of the working
// memory within 8 KiB .. 1 MiB.
std::uint64_t tampon_lectures();
// Read pairs per batch: 16384 without a budget, else about one per 12 KiB of working memory,
// within 100 .. 16384.
std::uint64_t lot_paires();
// The same from given figures (limit 0: no budget; footprint absent: unreadable).
std::uint64_t tampon_lectures_pour(std::uint64_t limite, std::optional<std::uint64_t> prive);
std::uint64_t lot_paires_pour(std::uint64_t limite, std::optional<std::uint64_t> prive);

// Parses the private figure out of the text of /proc/self/status (kB lines RssAnon and VmSwap).
std::optional<std::uint64_t> prive_depuis_status(std::string_view texte);
// Peak resident size of the process (VmHWM), 0 when unreadable.
std::uint64_t pic_residant();

}  // namespace orvan::graphasm::core_types::memoire
