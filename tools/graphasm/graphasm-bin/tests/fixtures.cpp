#include "fixtures.hpp"

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "orvan/base/fastx.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

// The disk-mode tests size their buffers from the private memory margin; a small quarantine keeps
// the address sanitizer's freed blocks from eating that margin.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=8"; }

namespace essais {

std::vector<std::string> lectures_aleatoires(std::mt19937_64& g, std::size_t n, std::size_t longueur) {
  // A shared genome so that k-mers repeat across reads, with both strands.
  std::string genome(20000, 'A');
  for (auto& c : genome) c = "ACGT"[g() % 4];
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t len = longueur + g() % (longueur * 6 / 10 + 1);
    std::string s = genome.substr(g() % (genome.size() - len), len);
    if (g() % 2) s = revcomp(s);
    if (g() % 10 == 0) s[g() % len] = "NnacX"[g() % 5];
    if (g() % 50 == 0) s = "ACGTACGTAC";  // short, and palindromic words for even w
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> lectures_demo(std::size_t n) {
  const std::filesystem::path p = "/usr/share/unicycler-data/sample_data/short_reads_1.fastq.gz";
  std::vector<std::string> out;
  if (!std::filesystem::exists(p)) return out;
  auto lecteur = orvan::base::FastxReader::open(p);
  orvan::base::SeqRecord r;
  while (out.size() < n && lecteur.next(r)) out.push_back(r.seq);
  return out;
}

// Capital A C G T complemented, any other byte read as A (the fixtures hold bases only).
std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'A'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

namespace {
// Two bits per base, A=0 C=1 G=2 T=3, first base highest: integer order is text order.
std::uint64_t code(char c) { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3; }
std::string texte(std::uint64_t v, std::size_t w) {
  std::string s(w, 'A');
  for (std::size_t i = w; i-- > 0; v >>= 2) s[i] = "ACGT"[v & 3];
  return s;
}
}  // namespace

std::map<std::string, std::uint64_t> compter_brut(const std::vector<std::string>& seqs, std::size_t w,
                                                  bool palindrome_double) {
  if (w >= 1 && w <= 32) {
    // Packed words: the same rules, without a string per position.
    const std::uint64_t masque = w == 32 ? ~0ULL : (1ULL << (2 * w)) - 1;
    std::unordered_map<std::uint64_t, std::uint64_t> m;
    for (const auto& s : seqs) {
      std::size_t run = 0;
      std::uint64_t f = 0, r = 0;
      for (const char c : s) {
        if (c != 'A' && c != 'C' && c != 'G' && c != 'T') {
          run = 0;
          continue;
        }
        f = ((f << 2) | code(c)) & masque;
        r = (r >> 2) | ((3 - code(c)) << (2 * (w - 1)));
        if (++run < w) continue;
        m[std::min(f, r)] += (f == r && palindrome_double) ? 2 : 1;
      }
    }
    std::map<std::string, std::uint64_t> out;
    for (const auto& [v, c] : m) out.emplace_hint(out.end(), texte(v, w), c);
    return out;
  }
  std::unordered_map<std::string, std::uint64_t> m;
  for (const auto& s : seqs) {
    std::size_t run = 0;
    for (std::size_t p = 0; p < s.size(); ++p) {
      const char c = s[p];
      run = (c == 'A' || c == 'C' || c == 'G' || c == 'T') ? run + 1 : 0;
      if (run < w) continue;
      const std::string f = s.substr(p + 1 - w, w), r = revcomp(f);
      m[std::min(f, r)] += (f == r && palindrome_double) ? 2 : 1;
    }
  }
  return {m.begin(), m.end()};
}

void limite_avec_marge(std::uint64_t marge) {
  const std::uint64_t prive = orvan::graphasm::core_types::memoire::virtuel().value_or(0);
  marge *= facteur_marge;
  orvan::graphasm::core_types::memoire::fixer_limite((prive + marge) / 15 * 16);
}

void demarrer_fils(tbb::task_arena& arene) {
  // Each task waits until every thread the arena may have has run one (or a second has passed):
  // on a loaded machine the calling thread used to finish all the tasks before a worker woke up,
  // and that worker's stack and allocator arena then came out of the margin of the next limit.
  const int attendus =
      std::min<int>(arene.max_concurrency(),
                    static_cast<int>(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism)));
  std::mutex verrou;
  std::set<std::thread::id> vus;
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  arene.execute([&] {
    tbb::parallel_for(
        0, std::max(attendus, 1),
        [&](int) {
          std::vector<char> warm(1 << 16);
          {
            const std::lock_guard<std::mutex> garde(verrou);
            vus.insert(std::this_thread::get_id());
          }
          for (;;) {
            {
              const std::lock_guard<std::mutex> garde(verrou);
              if (static_cast<int>(vus.size()) >= attendus) break;
            }
            if (std::chrono::steady_clock::now() >= fin) break;
            std::this_thread::yield();
          }
        },
        tbb::simple_partitioner());
  });
}

}  // namespace essais
