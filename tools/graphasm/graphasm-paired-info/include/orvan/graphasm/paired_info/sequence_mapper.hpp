// Places a read on the graph: a window of k = K + 1 letters slides along the read; each window is
// either followed along the graph from the previous one (one letter compared) or looked up in the
// edge index, and consecutive windows on one edge are gathered into ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/core_types/octets.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"
#include "orvan/graphasm/paired_info/kmer_mapper.hpp"

namespace orvan::graphasm::paired_info {

// Half-open [start_pos, end_pos).
struct Range {
  std::uint64_t start_pos = 0;
  std::uint64_t end_pos = 0;
  std::uint64_t size() const { return end_pos - start_pos; }
  void shift(std::int64_t s) {
    start_pos = static_cast<std::uint64_t>(static_cast<std::int64_t>(start_pos) + s);
    end_pos = static_cast<std::uint64_t>(static_cast<std::int64_t>(end_pos) + s);
  }
  friend bool operator==(const Range&, const Range&) = default;
};

// Window start positions on the read and window offsets on the edge.
struct MappingRange {
  Range read_range;
  Range edge_range;
  friend bool operator==(const MappingRange&, const MappingRange&) = default;
};

struct MappingPath {
  std::vector<core_graph::EdgeId> edges;
  std::vector<MappingRange> ranges;
  std::size_t len() const { return edges.size(); }
  bool empty() const { return edges.empty(); }
  friend bool operator==(const MappingPath&, const MappingPath&) = default;
};

// The windows that may have an entry in a k-mer map: a window turned away has none. Most windows
// looked up come from reads with errors and are absent from the map, whose probe runs are long for
// an absent key; a few bits per key, set once from the map, answer them without reading it.
class FiltreDeCarte {
 public:
  explicit FiltreDeCarte(const KmerMap& carte);
  bool peut_contenir(const core_types::CleKmer& cle) const { return passe(hacher(cle)); }
  // The same in two steps, so that the word reads of several keys overlap: the hash (whose word
  // is then loaded), and the answer for it.
  std::uint64_t hacher(const core_types::CleKmer& cle) const;
  void precharger(std::uint64_t h) const { __builtin_prefetch(&mots_[case_de(h)]); }
  bool passe(std::uint64_t h) const {
    const std::uint64_t m = bits(h);
    return (mots_[case_de(h)] & m) == m;
  }

 private:
  // Three bits of one word per key.
  static std::uint64_t bits(std::uint64_t h) {
    return (std::uint64_t{1} << (h & 63)) | (std::uint64_t{1} << ((h >> 6) & 63)) |
           (std::uint64_t{1} << ((h >> 12) & 63));
  }
  std::size_t case_de(std::uint64_t h) const {
    return static_cast<std::size_t>((static_cast<unsigned __int128>(h) * mots_.size()) >> 64);
  }
  std::size_t k_;
  std::vector<std::uint64_t> mots_;
};

// Every vertex's outgoing edges, in the graph's order: what a mapping reads of the vertices, so that
// it can run while their records are put aside. The edges end to end, and where each vertex's start
// there: for sixteen vertices at a time the first one's start and their counts in four bits each
// (about 0.75 byte a vertex, where one start a vertex took 4 and the vertex records 12).
class SortiesDesSommets {
 public:
  // A vertex's ways out, read from the copy's bytes.
  class Sorties {
   public:
    Sorties() = default;
    Sorties(const std::uint8_t* octets, std::size_t n, unsigned largeur)
        : octets_(octets), n_(n), largeur_(largeur), masque_(core_types::masque_octets(largeur)) {}
    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    // Four bytes read at once: the copy ends with room for the last one's.
    std::uint32_t operator[](std::size_t i) const { return core_types::lire_etroit(octets_ + largeur_ * i, masque_); }
    class Iterateur {
     public:
      Iterateur(const Sorties* s, std::size_t i) : s_(s), i_(i) {}
      std::uint32_t operator*() const { return (*s_)[i_]; }
      Iterateur& operator++() {
        ++i_;
        return *this;
      }
      bool operator!=(const Iterateur& o) const { return i_ != o.i_; }

     private:
      const Sorties* s_;
      std::size_t i_;
    };
    Iterateur begin() const { return {this, 0}; }
    Iterateur end() const { return {this, n_}; }

   private:
    const std::uint8_t* octets_ = nullptr;
    std::size_t n_ = 0;
    unsigned largeur_ = 4;
    std::uint32_t masque_ = ~std::uint32_t{0};
  };

  // Each way out takes the fewest bytes, `octets_min` at least, that hold every identifier below
  // the edge table's length (at most 4).
  explicit SortiesDesSommets(const core_graph::GraphCore<core_graph::TM>& g, unsigned octets_min = 1);
  // False when a vertex has more than 15 ways out (the counts' four bits cannot hold them): the copy
  // then holds nothing and is not to be read.
  bool complete() const { return complete_; }
  unsigned octets_par_sortie() const { return largeur_; }
  Sorties de(core_graph::VertexId v) const {
    if (v.id >= nb_sommets_) return {};
    const std::uint64_t mot = comptes_[v.id / 16];
    const unsigned b = static_cast<unsigned>(4 * (v.id % 16));
    // The counts of the vertices before v in its group, summed by bytes (at most 240).
    const std::uint64_t avant = mot & ((std::uint64_t{1} << b) - 1);
    const std::uint64_t paires = (avant & 0x0F0F0F0F0F0F0F0FULL) + ((avant >> 4) & 0x0F0F0F0F0F0F0F0FULL);
    const std::size_t debut = debuts_[v.id / 16] + static_cast<std::size_t>((paires * 0x0101010101010101ULL) >> 56);
    return {aretes_.data() + largeur_ * debut, static_cast<std::size_t>((mot >> b) & 15), largeur_};
  }
  // While something else is built: the copy waits in a file, its memory handed back; `reprendre`
  // reads it back in place (nothing reads it in between).
  void mettre_de_cote();
  void reprendre();

 private:
  std::uint64_t nb_sommets_ = 0;
  unsigned largeur_ = 4;
  // The identifiers of the ways out, `largeur_` bytes each, low byte first.
  std::vector<std::uint8_t> aretes_;
  std::vector<std::uint32_t> debuts_;
  std::vector<std::uint64_t> comptes_;
  bool complete_ = true;
  std::optional<core_types::memoire::PagesMisesDeCote> de_cote_[3];
};

class BasicSequenceMapper {
 public:
  using Graphe = core_graph::GraphCore<core_graph::TM>;

  static BasicSequenceMapper nouveau(const Graphe& g, const EdgeIndex& index) {
    return with_optimization(g, index, nullptr, true);
  }
  static BasicSequenceMapper avec_kmer_mapper(const Graphe& g, const EdgeIndex& index, const KmerMap& carte) {
    return with_optimization(g, index, &carte, true);
  }
  static BasicSequenceMapper with_optimization(const Graphe& g, const EdgeIndex& index, const KmerMap* carte,
                                               bool optimisation) {
    return BasicSequenceMapper(g, index, carte, optimisation);
  }

  std::size_t k() const { return k_; }
  // From here on the out-lists are read from `sorties` (kept alive by the caller), not from the
  // vertex records: the same paths.
  void lire_les_sorties_dans(const SortiesDesSommets& sorties) { sorties_ = &sorties; }
  // Safe to call from several threads at once: the graph, index and map are only read. The map is
  // read through a filter made with the mapper: it must not change while the mapper is in use.
  MappingPath map_sequence(std::string_view lecture) const;
  std::vector<core_graph::EdgeId> map_sequence_edges(std::string_view lecture) const {
    return map_sequence(lecture).edges;
  }
  // The same path, built into `chemin` (whose room is kept from read to read). `arreter`(contexte,
  // path so far) is asked each time the path gains an entry; when it answers true the mapping ends
  // there, `chemin` holding the first entries of the whole path (the last one possibly shorter),
  // and the call returns false.
  using Arret = bool (*)(const void* contexte, const MappingPath& chemin);
  bool map_sequence_dans(std::string_view lecture, MappingPath& chemin, Arret arreter, const void* contexte) const;
  // The whole path, built into `chemin`.
  void map_sequence_dans(std::string_view lecture, MappingPath& chemin) const;

  // A read's first window, looked up before its mapping. Nearly every read starts with a lookup
  // of its first window: one chain of dependent cache misses through the index. Looking up the
  // first windows of several reads together overlaps those chains.
  struct Premiere {
    bool cherchee = false;      // false: the mapping looks the window up itself
    bool substituable = false;  // the map substitutes the window: no index answer then
    EdgeIndex::Reponse reponse;
  };
  // The first windows of the reads (as many as `out`), their reads issued together.
  void chercher_premieres(std::span<const std::string_view> lectures, std::span<Premiere> out) const;
  // map_sequence_dans with the read's first window already looked up by chercher_premieres: the
  // same path.
  bool map_sequence_dans(std::string_view lecture, const Premiere& premiere, MappingPath& chemin, Arret arreter,
                         const void* contexte) const;
  void map_sequence_dans(std::string_view lecture, const Premiere& premiere, MappingPath& chemin) const;
  // Gives back the calling thread's scratch of the mappings (its last read's windows and answers),
  // kept from read to read; the next mapping on the thread makes it again.
  static void rendre_tampons_du_fil();

  // Extends the path by following the graph from its last entry with the window's last letter.
  bool try_thread(std::string_view fenetre, std::uint64_t s, MappingPath& chemin) const;
  // How many windows from s on (before n) try_thread would take in a row along the path's last
  // edge without reaching its end; the path's last entry is extended over them.
  std::size_t avancer_sur_l_arete(std::string_view lecture, std::size_t s, std::size_t n, MappingPath& chemin) const;
  // Index lookup of one window (by its keys, or by text when it cannot be packed).
  bool find_kmer(std::string_view fenetre, const core_types::CleKmer* avant, const core_types::CleKmer& arriere,
                 std::uint64_t s, MappingPath& chemin) const;
  static void etendre_chemin(MappingPath& chemin, core_graph::EdgeId e, std::uint64_t offset, std::uint64_t s);

 private:
  BasicSequenceMapper(const Graphe& g, const EdgeIndex& index, const KmerMap* carte, bool optimisation)
      : g_(&g),
        index_(&index),
        carte_(carte),
        filtre_carte_(carte != nullptr ? std::make_shared<const FiltreDeCarte>(*carte) : nullptr),
        k_(index.k()),
        optimisation_(optimisation) {}
  // Whether the map may substitute the key (false: it certainly does not).
  bool carte_peut(const core_types::CleKmer& cle) const { return filtre_carte_->peut_contenir(cle); }
  const FiltreDeCarte& filtre_carte() const { return *filtre_carte_; }
  // The edge's letter at position p (upper case), or nothing past its end.
  std::optional<char> lettre(core_graph::EdgeId e, std::uint64_t p) const;
  template <class Arreter>
  bool mapper(std::string_view lecture, MappingPath& chemin, Arreter&& arreter, const Premiere* premiere) const;

  const Graphe* g_;
  const SortiesDesSommets* sorties_ = nullptr;
  const EdgeIndex* index_;
  const KmerMap* carte_;
  std::shared_ptr<const FiltreDeCarte> filtre_carte_;  // set with the map
  std::size_t k_;
  bool optimisation_;
};

}  // namespace orvan::graphasm::paired_info
