// Cache hints shared by the removals that edit the graph a few items ahead of where they read
// it. Each stage reads only what the stage before brought in and hints the next level; nothing
// is changed and elements already gone are skipped. The hints are forced inline: a function
// that only reads and prefetches counts as free of effects, and a call to it is dropped whole.
#pragma once

#include <optional>

#include "orvan/graphasm/simplification/graphe.hpp"

namespace orvan::graphasm::simplification {

template <class T>
[[gnu::always_inline]] inline void indiquer(const T* r) {
  if (r == nullptr) return;
  __builtin_prefetch(r);
  __builtin_prefetch(reinterpret_cast<const char*>(r) + sizeof(T) - 1);
}

// The ends that the first three stages of an edge's hints read, for the stages that follow.
struct FinsIndiquees {
  const Coeur::Vertex* fin = nullptr;
  const Coeur::Vertex* fin_conjuguee = nullptr;  // the conjugate's end
};

// Stage 0 hints the edge's record; 1 its conjugate's, its end vertex and its sequence buffer
// (`buffer_ecrit`: the buffer's holder count will be written); 2 the conjugate's end vertex and the
// end's conjugate. A later stage (3 on) hints nothing here and gets the two ends; nothing when
// the edge or its conjugate is gone.
[[gnu::always_inline]] inline std::optional<FinsIndiquees> indiquer_arete(const Coeur& g, core_graph::EdgeId a, int etape, bool buffer_ecrit) {
  const auto* r = g.arete_presente(a);
  if (etape == 0) {
    indiquer(r);
    return std::nullopt;
  }
  if (r == nullptr) return std::nullopt;
  const auto* c = g.arete_presente(r->conjugate());
  if (etape == 1) {
    indiquer(c);
    indiquer(g.sommet_present(r->end()));
    if (const void* t = r->data.sequence.tampon()) {
      if (buffer_ecrit) {
        __builtin_prefetch(t, 1);
      } else {
        __builtin_prefetch(t);
      }
    }
    return std::nullopt;
  }
  if (c == nullptr) return std::nullopt;
  const auto* fin = g.sommet_present(r->end());
  const auto* fin_c = g.sommet_present(c->end());
  if (etape == 2) {
    indiquer(fin_c);
    if (fin != nullptr) indiquer(g.sommet_present(fin->conjugate()));
    return std::nullopt;
  }
  return FinsIndiquees{fin, fin_c};
}

}  // namespace orvan::graphasm::simplification
