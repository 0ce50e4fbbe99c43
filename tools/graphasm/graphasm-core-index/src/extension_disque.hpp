// The disk form of the extension index: builder and frozen index.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "orvan/graphasm/core_index/debruijn_extension_index.hpp"

namespace orvan::graphasm::core_index {

class ConstructeurDisque {
 public:
  ConstructeurDisque(std::size_t k, const std::filesystem::path& chemin);
  ~ConstructeurDisque();
  // `vides(a, b)` is told once partitions [a, b) are emptied.
  void absorber(TablesExtension& tables, std::size_t debut, std::size_t fin,
                const std::function<void(std::size_t, std::size_t)>& vides = {});
  // Waits for the keys' last write (a range's last group is written while the next range is built).
  std::unique_ptr<IndexDisque> figer();
  std::size_t absorbees() const { return absorbees_; }
  std::size_t taille() const { return masques_.size() + en_attente_.size(); }

 private:
  ConstructeurHachageParfait hachage_;
  std::unique_ptr<core_types::EcrivainFichier> ecrivain_;
  std::filesystem::path chemin_;
  std::vector<InOutMask> masques_;
  std::vector<std::pair<CleKmer, InOutMask>> en_attente_;
  std::size_t k_, mots_;
  std::size_t absorbees_ = 0;
  // The write of a group's keys in hash order, on a task of the pool, and those keys.
  struct Ecriture;
  std::unique_ptr<Ecriture> ecriture_;
};

class IndexDisque {
 public:
  IndexDisque(std::unique_ptr<core_types::LecteurPositionne> lecteur, HachageParfait hachage,
              std::vector<InOutMask> masques, std::filesystem::path chemin, std::size_t k);
  ~IndexDisque();
  CleKmer cle(std::size_t i) const;
  std::optional<std::size_t> position(const CleKmer& cle) const;
  std::optional<std::size_t> position_connue(const CleKmer& cle) const;
  // position_connue for each key, the perfect hash's reads issued together.
  void positions_connues_lot(std::span<const CleKmer> cles, std::span<std::optional<std::uint32_t>> out) const {
    hachage_.indices_connus_lot(cles, out);
  }
  // Keys [debut, fin) in index order, read 4096 at a time.
  void cles(std::size_t debut, std::size_t fin, const std::function<void(const CleKmer&)>& f) const;
  // The keys at ascending positions, each read of the file covering the chosen keys of up to 4096
  // keys in a row.
  void cles_aux_positions(std::span<const std::uint32_t> positions, const std::function<void(const CleKmer&)>& f) const;
  std::vector<InOutMask>& masques() { return masques_; }
  const std::vector<InOutMask>& masques() const { return masques_; }

 private:
  std::unique_ptr<core_types::LecteurPositionne> lecteur_;
  HachageParfait hachage_;
  std::vector<InOutMask> masques_;
  std::filesystem::path chemin_;
  std::size_t mots_, k_;
};

}  // namespace orvan::graphasm::core_index
