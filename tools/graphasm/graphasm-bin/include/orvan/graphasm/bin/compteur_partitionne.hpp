// The partitioned k-mer counter that scans feed in batches of up to 8 keys, in memory over one
// range of the 65536 partitions or through disk buckets, and the driver that chooses between the
// two and hands counted ranges to a consumer in ascending order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "orvan/graphasm/bin/compteur_disque.hpp"
#include "orvan/graphasm/core_index/table_compacte.hpp"
#include "orvan/graphasm/core_index/table_triee.hpp"

namespace orvan::graphasm::bin {

// The number of distinct keys one in-memory counting range may hold (value bytes v).
std::uint64_t budget_kmers(std::size_t k, std::uint64_t v);

// The counted keys of one bucket's partitions [debut, fin): partition after partition, keys
// ascending within each (the order the tables give when emptied sorted).
struct PlageTriee {
  std::size_t debut = 0, fin = 0;
  std::vector<std::uint32_t> bornes;  // fin - debut + 1 offsets, in keys
  std::vector<std::uint64_t> mots;    // the used words of each key
  std::vector<std::uint32_t> comptes;
};

class CompteurPartitionne {
 public:
  static std::unique_ptr<CompteurPartitionne> sur_plage(std::size_t k, std::size_t debut, std::size_t fin,
                                                        std::uint64_t limite);
  static std::unique_ptr<CompteurPartitionne> nouveau(std::size_t k);
  void attacher(std::unique_ptr<Seaux> seaux) { seaux_ = std::move(seaux); }

  void ajouter_lot(std::span<const CleKmer> cles) { ajouter(cles, true); }
  void assurer_lot(std::span<const CleKmer> cles) { ajouter(cles, false); }
  bool deborde() const;
  std::uint64_t debut_reprise(std::size_t tache, std::uint64_t premier) const;
  void avancer(std::size_t tache, std::uint64_t position);
  core_index::TablesPartitions<std::uint32_t>& tables() { return tables_; }
  // In disk mode the range being consumed comes sorted here instead of in the tables.
  const PlageTriee* plage_triee() const { return triee_; }
  void poser_plage_triee(const PlageTriee* p) { triee_ = p; }
  Seaux* seaux() { return seaux_.get(); }
  bool sur_disque() const { return seaux_ != nullptr; }
  std::size_t k() const { return k_; }
  std::uint64_t distincts() const { return distincts_.load(); }
  // Consumes the counter into the sorted table of all its keys.
  core_index::TableTriee figer_trie();

 private:
  CompteurPartitionne(std::size_t k, std::size_t debut, std::size_t fin, std::uint64_t limite)
      : tables_(k, debut, fin), k_(k), debut_(debut), fin_(fin), limite_(limite) {}
  void ajouter(std::span<const CleKmer> cles, bool compter);

  core_index::TablesPartitions<std::uint32_t> tables_;
  std::unique_ptr<Seaux> seaux_;
  std::size_t k_, debut_, fin_;
  std::atomic<std::uint64_t> distincts_{0};
  std::uint64_t limite_;
  std::atomic<bool> deborde_{false};
  const PlageTriee* triee_ = nullptr;
};

using Balayage = std::function<void(CompteurPartitionne&)>;
using Consommation = std::function<void(CompteurPartitionne&, std::size_t, std::size_t)>;

// The scan tasks from which a count with no expected size starts on the disk road (each task
// holds up to 50,000 sequences: a million reads and more).
inline constexpr std::size_t TACHES_DISQUE_D_ABORD = 20;

// Runs `balayer` as often as needed and hands every counted range of partitions to `consommer`,
// in ascending order, covering 0 .. 65536 once. `taches` is the number of scan tasks (their resume
// positions in disk mode), `p` an estimate of the number of memory passes, `attendues` the number
// of distinct keys expected (the previous K's count; 0 when unknown).
void balayer_par_plages(std::size_t k, std::size_t taches, std::uint64_t p, const Balayage& balayer,
                        const Consommation& consommer, std::uint64_t attendues = 0);

}  // namespace orvan::graphasm::bin
