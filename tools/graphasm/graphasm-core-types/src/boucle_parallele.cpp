/*
 * Runs a loop body, given as a function and the object it is called with, over subranges on TBB's
 * pool; both overloads return once every subrange is done.
 */
#include "orvan/graphasm/core_types/boucle_parallele.hpp"

#include <tbb/parallel_for.h>

namespace orvan::graphasm::core_types::boucle {

void executer(const tbb::blocked_range<std::size_t>& plage, SurPlage corps) {
  tbb::parallel_for(plage, [corps](const tbb::blocked_range<std::size_t>& r) { corps.appel(corps.objet, r); });
}

// tbb::parallel_for(debut, fin, f) splits [0, fin - debut) at grain 1 and calls f(debut + i).
void executer(std::size_t debut, std::size_t fin, SurIndices corps) {
  // Also stops a reversed range, whose unsigned fin - debut would wrap to a huge count.
  if (debut >= fin) return;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, fin - debut),
                    [corps, debut](const tbb::blocked_range<std::size_t>& r) {
                      // With debut 10, the subrange [1, 3) reaches the body as [11, 13).
                      corps.appel(corps.objet, debut + r.begin(), debut + r.end());
                    });
}

}  // namespace orvan::graphasm::core_types::boucle
