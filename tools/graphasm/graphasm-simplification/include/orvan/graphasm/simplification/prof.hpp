// Process-wide profiling counters of the simplification: nanoseconds spent per step and event
// counts, printed once per K. Atomic, so parallel bulge workers may add to them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace orvan::graphasm::simplification::prof {

inline std::atomic<std::uint64_t> NS_TIPS{0}, NS_BULGES{0}, NS_BULGE_VIVIER{0}, NS_BULGE_DFS{0}, NS_BULGE_PROJ{0},
    NS_EC{0}, NS_COMPRESS{0}, N_BULGE_PASSES{0}, N_BULGE_CANDIDATS{0}, N_BULGE_DFS_APPELS{0}, N_BULGE_DFS_POPS{0},
    N_BULGE_DFS_PUSHES{0}, N_BULGE_SIMPLE_COND{0}, N_COMPRESS_PASSES{0}, N_COMPRESS_VISITES{0}, N_COMPRESS_FUSIONS{0};

inline void ajouter(std::atomic<std::uint64_t>& compteur, std::uint64_t n) { compteur.fetch_add(n); }
// Back to zero; must not run while another thread adds.
void raz();
// The three summary lines on the error stream, tagged with the label.
void resume(std::string_view label);

// Adds the time between its creation and its destruction to a counter, also on early returns.
class Chrono {
 public:
  explicit Chrono(std::atomic<std::uint64_t>& compteur)
      : compteur_(compteur), debut_(std::chrono::steady_clock::now()) {}
  ~Chrono() {
    ajouter(
        compteur_,
        static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - debut_).count()));
  }
  Chrono(const Chrono&) = delete;
  Chrono& operator=(const Chrono&) = delete;

 private:
  std::atomic<std::uint64_t>& compteur_;
  std::chrono::steady_clock::time_point debut_;
};

}  // namespace orvan::graphasm::simplification::prof
