// oneTBB's parallel loops with the loop body behind one indirect call per chunk of the range. The
// scheduler's templates (the task type, its splitting and stealing) are made once, in
// boucle_parallele.cpp, instead of once per loop body in every unit that has a parallel loop: most
// of the code such a unit makes, above all in the build without optimisation. The range is split
// exactly as oneTBB's default partitioner splits it, and an exception thrown by the body reaches
// the caller as from tbb::parallel_for.
#pragma once

#include <tbb/blocked_range.h>

#include <cstddef>

namespace orvan::graphasm::core_types {

namespace boucle {
// A body seen through its address: `appel(objet, ...)` runs it on one chunk.
struct SurPlage {
  const void* objet;
  void (*appel)(const void* objet, const tbb::blocked_range<std::size_t>& r);
};
struct SurIndices {
  const void* objet;
  void (*appel)(const void* objet, std::size_t debut, std::size_t fin);
};
void executer(const tbb::blocked_range<std::size_t>& plage, SurPlage corps);
void executer(std::size_t debut, std::size_t fin, SurIndices corps);
}  // namespace boucle

// As tbb::parallel_for(plage, f): f(r) for sub-ranges r that cover `plage`, split down to its grain.
template <class F>
void parallel_for(const tbb::blocked_range<std::size_t>& plage, const F& f) {
  boucle::executer(plage, boucle::SurPlage{&f, [](const void* o, const tbb::blocked_range<std::size_t>& r) {
                                             (*static_cast<const F*>(o))(r);
                                           }});
}

// As tbb::parallel_for(debut, fin, f): f(i) for every i in [debut, fin).
template <class F>
void parallel_for(std::size_t debut, std::size_t fin, const F& f) {
  boucle::executer(debut, fin, boucle::SurIndices{&f, [](const void* o, std::size_t a, std::size_t b) {
                                                    const F& g = *static_cast<const F*>(o);
                                                    for (std::size_t i = a; i < b; ++i) g(i);
                                                  }});
}

}  // namespace orvan::graphasm::core_types
