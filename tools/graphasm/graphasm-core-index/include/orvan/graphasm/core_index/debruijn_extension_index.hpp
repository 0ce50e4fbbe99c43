// For every canonical k-mer of one K, the nucleotides that may follow and precede it. Built range
// of partitions by range of partitions, then frozen in RAM (sorted keys, bisection) or on disk
// (a minimal perfect hash and the masks in RAM, the keys in a file read back to confirm).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_index/hachage_parfait.hpp"
#include "orvan/graphasm/core_index/inout_mask.hpp"
#include "orvan/graphasm/core_index/table_compacte.hpp"
#include "orvan/graphasm/core_types/fichiers.hpp"
#include "orvan/graphasm/core_types/listes_pretees.hpp"
#include "orvan/graphasm/core_types/rtseq.hpp"

namespace orvan::graphasm::core_index {

using core_types::RtSeq;

// The partition tables of the extension index, each mask in its key's slot; a range's arrays are
// cut from one region.
using TablesExtension =
    TablesPartitions<InOutMask, AllocTranche<std::uint64_t>, TableMasques<AllocTranche<std::uint64_t>>>;

// Sorted keys and masks, partition by partition.
struct Tableaux {
  std::vector<std::uint64_t> cles;
  std::vector<InOutMask> masques;
  std::vector<std::uint32_t> debuts{0};
  std::vector<std::uint32_t> sous_debuts;
  std::size_t mots = 1, k = 0;
  std::uint32_t bits_sous_partition = 0;

  std::optional<std::size_t> position(const CleKmer& cle) const;
};

class ConstructeurDisque;
class IndexDisque;

// Key lists for cles_intervalle, lent piece by piece.
using TamponsCles = core_types::ListesPretees<RtSeq>;

class DeBruijnExtensionIndex {
 public:
  explicit DeBruijnExtensionIndex(std::size_t k);
  // Keys go to a new file at `chemin` (an existing file is an error, thrown).
  static DeBruijnExtensionIndex sur_disque(std::size_t k, const std::filesystem::path& chemin);
  DeBruijnExtensionIndex(DeBruijnExtensionIndex&&) noexcept;
  DeBruijnExtensionIndex& operator=(DeBruijnExtensionIndex&&) noexcept;
  ~DeBruijnExtensionIndex();

  void preparer_plage(std::size_t debut, std::size_t fin);
  void add_outgoing(const RtSeq& kmer, unsigned n) { entree(kmer, n, 7 - n); }
  void add_incoming(const RtSeq& kmer, unsigned n) { entree(kmer, 4 + n, 3 - n); }
  // Both ends of a (k+1)-mer, safe to call from several threads at once (one lock per partition);
  // the masks are unions of bits, so the result does not depend on the order of the calls.
  void add_edge_concurrent(const RtSeq& k1mer);
  // The same for a block of (k+1)-mers, `mots_utiles(k + 1)` words each, spread over the pool:
  // the k-mers are sorted by partition group first, so each table is filled by one task without
  // locks. Not to be mixed with concurrent single additions.
  void ajouter_aretes(std::span<const std::uint64_t> cles);
  // Every range's first partition, then the end (2 to 16 ranges), before the first range; false,
  // and nothing noted, for other counts. The ranges are then to be prepared in that order.
  bool annoncer_plages(std::span<const std::size_t> bornes);
  // As ajouter_aretes, for announced ranges that each read the same keys in the same order, with
  // one byte a key in `plages`: the first range writes there the ranges of the key's two k-mers,
  // the later ones read it back, and pass over a key with no k-mer in theirs without working its
  // k-mers out (most keys, with several ranges). The block's insertions into the tables may be
  // left to run beside the next block's work: every other call finishes them first.
  void ajouter_aretes(std::span<const std::uint64_t> cles, std::span<std::uint8_t> plages);
  // Sizes every table of the current range for about n keys (fewer regrowths).
  void reserver_plage(std::size_t n);
  void absorber_plage();
  void figer();
  void liberer();

  std::optional<std::pair<InOutMask, bool>> get_mask_and_conjugated(const RtSeq& kmer) const;
  bool contains(const RtSeq& kmer) const { return get_mask_and_conjugated(kmer).has_value(); }
  bool check_outgoing(const RtSeq& kmer, unsigned n) const;
  bool check_incoming(const RtSeq& kmer, unsigned n) const;
  unsigned outgoing_edge_count(const RtSeq& kmer) const;
  unsigned incoming_edge_count(const RtSeq& kmer) const;
  bool check_unique_outgoing(const RtSeq& kmer) const;
  bool check_unique_incoming(const RtSeq& kmer) const;
  void delete_outgoing(const RtSeq& kmer, unsigned n);
  RtSeq get_outgoing(const RtSeq& kmer, unsigned n) const { return kmer.shift_left(n); }
  // Once the key's range is absorbed (the queries above read an open range's tables too).
  const InOutMask* masque(const CleKmer& cle) const;
  InOutMask* masque_mut(const CleKmer& cle) { return const_cast<InOutMask*>(std::as_const(*this).masque(cle)); }
  // The mask of a key known to be present: the disk form trusts the perfect hash.
  const InOutMask* masque_connu(const CleKmer& cle) const;
  // masque_connu for each key (at most 16), their memory reads issued together.
  void masques_connus_lot(std::span<const CleKmer> cles, std::span<const InOutMask*> out) const;
  // Isolates every k-mer of a sequence; calls on different sequences may run at once.
  void remove_sequence_connue(std::string_view sequence);
  void keys(const std::function<void(const RtSeq&)>& f) const;
  std::vector<RtSeq> cles_intervalle(std::size_t debut, std::size_t fin) const;
  // The keys at the given positions (ascending), in that order: a walk that starts only from some
  // keys, picked by their masks, decodes those alone.
  std::vector<RtSeq> cles_aux_positions(std::span<const std::uint32_t> positions) const;
  // The same keys into `out`, emptied first, its room kept.
  void cles_intervalle(std::size_t debut, std::size_t fin, std::vector<RtSeq>& out) const;
  bool est_figee() const { return etat_ != Etat::construction; }
  bool sur_disque_fige() const { return etat_ == Etat::disque; }
  std::size_t k() const { return k_; }
  std::size_t nb_cles() const;
  // Once frozen: the masks in key order, mask i belonging to the key i of cles_intervalle (the keys
  // are stored in their minimal orientation). Writing them changes the index.
  std::span<InOutMask> masques_figes();
  std::size_t size() const;

 private:
  enum class Etat { construction, figee, disque };
  void entree(const RtSeq& kmer, unsigned bit_minimal, unsigned bit_conjugue);
  void entree_verrouillee(const RtSeq& kmer, unsigned bit_minimal, unsigned bit_conjugue);
  void ajouter_aretes_notees(std::span<const std::uint64_t> cles, std::uint8_t* plages);
  template <std::size_t MW, std::size_t NK>
  void ajouter_aretes_mots(std::span<const std::uint64_t> cles, std::uint8_t* plages);
  void absorber_tableaux();
  // The insertions a block left waiting, done now (const: the readers of an open range call it).
  void terminer_insertions() const;
  // Insertion task t of the last block: its run of groups' entries into their partitions' tables.
  template <std::size_t MW, std::size_t NK>
  void inserer_groupe(std::size_t t) const;
  std::optional<std::pair<InOutMask, bool>> masque_de(const RtSeq& kmer) const;
  // The mask of a key by value: in an open range's tables it has no address of its own.
  std::optional<InOutMask> valeur_masque(const CleKmer& cle) const;

  Etat etat_ = Etat::construction;
  // The current range's region, declared before the tables so that it outlives them.
  std::unique_ptr<Tranche> tranche_;
  std::unique_ptr<TablesExtension> tables_;
  Tableaux tableaux_;
  std::unique_ptr<ConstructeurDisque> disque_;
  std::unique_ptr<IndexDisque> index_disque_;
  // Scratch of ajouter_aretes, kept from block to block while building: the block's entries
  // grouped by partition group, and where each of the range's groups starts.
  std::unique_ptr<std::uint64_t[]> lot_;
  std::size_t lot_capacite_ = 0;
  std::vector<std::uint32_t> debuts_groupes_;
  // The chunks' entries before they are grouped, kept from block to block of a range (freed
  // and faulted in again for every block, they cost more in page faults than in copies).
  std::unique_ptr<std::uint64_t[]> bruts_;
  std::size_t bruts_capacite_ = 0;
  std::vector<std::uint32_t> bornes_lots_;
  // The last block's insertion tasks, each a run of the range's groups (task t from group
  // taches_insertion_[t] to taches_insertion_[t + 1]), whether they wait, and their routine (set
  // for the key's word counts).
  std::vector<std::uint32_t> taches_insertion_;
  mutable bool insertions_en_attente_ = false;
  void (DeBruijnExtensionIndex::*inserer_en_attente_)(std::size_t) const = nullptr;
  std::size_t plage_debut_ = 0, plage_fin_ = core_types::NB_PARTITIONS;
  // The announced ranges' bounds, each partition's range (empty when none were announced), and
  // the current range's rank among them.
  std::vector<std::size_t> bornes_annoncees_;
  std::vector<std::uint8_t> plage_de_partition_;
  std::size_t rang_plage_ = 0;
  std::size_t k_;
};

// A read-only view for graph construction over k-mers known to be present.
class Connexions {
 public:
  explicit Connexions(const DeBruijnExtensionIndex& index) : index_(&index) {}
  std::optional<std::pair<InOutMask, bool>> get_mask_and_conjugated(const RtSeq& kmer) const;
  bool check_outgoing(const RtSeq& kmer, unsigned n) const;
  bool check_incoming(const RtSeq& kmer, unsigned n) const;
  bool check_unique_outgoing(const RtSeq& kmer) const;
  bool check_unique_incoming(const RtSeq& kmer) const;
  unsigned outgoing_edge_count(const RtSeq& kmer) const;
  unsigned incoming_edge_count(const RtSeq& kmer) const;
  bool is_dead_end(const RtSeq& kmer) const { return outgoing_edge_count(kmer) == 0; }
  static unsigned conj_nucl(unsigned n) { return 3 - n; }
  // The single following nucleotide, 8 when it is not unique.
  unsigned get_unique_outgoing_nucl(const RtSeq& kmer) const;
  unsigned unique_step_right_nucl(const RtSeq& kmer) const;
  std::optional<RtSeq> get_unique_outgoing(const RtSeq& kmer) const;
  bool is_junction(const RtSeq& kmer) const;

 private:
  const DeBruijnExtensionIndex* index_;
};

}  // namespace orvan::graphasm::core_index
