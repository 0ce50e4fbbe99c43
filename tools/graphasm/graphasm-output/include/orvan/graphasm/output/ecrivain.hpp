// Text sinks of the assembler's writers: a writer appends pieces of text and an I/O failure is
// thrown as base::Error naming the file. Files are written under a temporary name beside the
// target through a small buffer and renamed over the target only by `terminer`, so a failed
// run never leaves a half-written file under the final name.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::base {
class RemovedOnSignal;
}

namespace orvan::graphasm::output {

class Ecrivain {
 public:
  virtual ~Ecrivain() = default;
  virtual void ecrire(std::string_view texte) = 0;
  void ecrire(char c) { ecrire(std::string_view(&c, 1)); }
  // The letters in lines of `largeur` (the last line holds the rest), each ended by a line feed;
  // nothing for an empty text.
  void ecrire_lignes(std::string_view lettres, std::size_t largeur = 60);
};

// Keeps everything in memory.
class EcrivainTexte final : public Ecrivain {
 public:
  void ecrire(std::string_view texte) override { texte_.append(texte); }
  using Ecrivain::ecrire;
  const std::string& texte() const { return texte_; }

 private:
  std::string texte_;
};

// Text goes to "<target>.tmp" (created or truncated) through a buffer of `tampon` bytes;
// `terminer` flushes, syncs and renames it over the target. Dropped without `terminer`, the
// temporary is removed and the target keeps its previous content. A symbolic link is followed;
// a target that exists and is not a regular file (a FIFO, a device) is written directly.
class EcrivainFichierTexte final : public Ecrivain {
 public:
  static constexpr std::size_t TAMPON = 8192;
  explicit EcrivainFichierTexte(std::filesystem::path cible, std::size_t tampon = TAMPON);
  ~EcrivainFichierTexte() override;
  EcrivainFichierTexte(const EcrivainFichierTexte&) = delete;
  EcrivainFichierTexte& operator=(const EcrivainFichierTexte&) = delete;

  void ecrire(std::string_view texte) override;
  using Ecrivain::ecrire;
  void terminer();
  const std::filesystem::path& cible() const { return cible_; }

 private:
  void vider();
  std::filesystem::path cible_;
  std::filesystem::path ecrit_;  // the temporary, or the target itself when it is not a regular file
  // The temporary, told to the output facility: a run that aborts or is stopped by a signal
  // removes it with the other files it staged.
  std::unique_ptr<base::RemovedOnSignal> garde_;
  bool direct_ = false;
  int fd_ = -1;
  std::vector<char> tampon_;
  std::size_t plein_ = 0;
};

// Copies a finished file over another name (through a temporary and a rename as well).
void copier_fichier(const std::filesystem::path& source, const std::filesystem::path& cible);

}  // namespace orvan::graphasm::output
