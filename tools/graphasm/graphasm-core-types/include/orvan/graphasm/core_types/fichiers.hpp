// Little-endian flat files: a buffered writer, a buffered reader and positioned reads. I/O
// failures are thrown as base::Error naming the file.
//
// A scratch file written, read back and removed by the run itself may keep its bytes in memory
// (`Stockage::memoire`): an anonymous memory file holds them while the memory files stay within
// what the memory limit leaves beside the process's private use (at its highest so far), and an
// empty file at the path keeps the name's existence, exclusive creation and removal as they are on
// disk. Once they would pass that room, the file goes to disk whole and goes on there. The working
// margin (memoire.hpp) is the private use's: the memory files keep to the room beside it. The
// readers below, the sizes and the removals find either form by the path.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvan/base/unset_construct.hpp"
#include "orvan/graphasm/core_types/octets.hpp"

namespace orvan::graphasm::core_types {

struct FichierMemoire;

// The readers' and writers' buffers are written before they are read: left unset when made, since
// zeroing them was a pass over up to 1 MiB for every file opened, many of them a few kilobytes.
using TamponFichier = std::vector<char, orvan::base::UnsetAllocator<char>>;

// Every file is made exclusively (never written through a link or over a file of someone else's).
// `remplacer_un_reste`: the name is one of the run's own in a folder of its own (the output
// folder), where a file or link left there by an earlier run is removed first (liberer_nom);
// `creer_nouveau`: anything already at the name is refused.
class EcrivainFichier {
 public:
  enum class Mode { remplacer_un_reste, creer_nouveau };
  enum class Stockage { disque, memoire };
  EcrivainFichier(const std::filesystem::path& chemin, std::size_t tampon, Mode mode = Mode::remplacer_un_reste,
                  Stockage stockage = Stockage::disque);
  ~EcrivainFichier();
  EcrivainFichier(const EcrivainFichier&) = delete;
  EcrivainFichier& operator=(const EcrivainFichier&) = delete;

  void ecrire(const void* octets, std::size_t n);
  void ecrire_u64(std::uint64_t v) { ecrire_le(v, 8); }
  void ecrire_u32(std::uint32_t v) { ecrire_le(v, 4); }
  void vider();
  // Flushes, then writes the bytes at a position of the file (a header written last).
  void ecrire_a(std::uint64_t position, const void* octets, std::size_t n);
  std::size_t capacite() const { return tampon_.size(); }
  // Flushes and closes; errors are thrown.
  void fermer();
  const std::filesystem::path& chemin() const { return chemin_; }
  // Whether the bytes are in the memory store now.
  bool en_memoire() const { return en_memoire_; }

 private:
  void ecrire_bloc(const char* octets, std::size_t n);
  void deverser();
  void reprendre_des_pages(std::size_t n);
  void ajuster_taille();
  void ecrit_sur_perimes(std::uint64_t n);
  void ecrire_le(std::uint64_t v, unsigned n) {
    if (plein_ + n > tampon_.size()) vider();
    if constexpr (std::endian::native == std::endian::little) {
      // The low n bytes of v in one copy: the byte loop was a fifth of a counting flush.
      std::memcpy(tampon_.data() + plein_, &v, n);
      plein_ += n;
    } else {
      for (unsigned i = 0; i < n; ++i) tampon_[plein_++] = static_cast<char>(v >> (8 * i));
    }
  }
  std::filesystem::path chemin_;
  int fd_ = -1;
  TamponFichier tampon_;
  std::size_t plein_ = 0;
  // The memory file, shared with the store (its descriptor is fd_), empty on disk.
  std::shared_ptr<FichierMemoire> memoire_;
  bool en_memoire_ = false;
  // Whether a kept memory file was taken (written over in place), and whether one was looked for.
  bool reprise_ = false, deja_tente_ = false;
  std::uint64_t taille_ = 0, plafond_ = 0;
  // The kept file's old bytes past those written so far, until written over or cut at the close.
  std::uint64_t perimes_ = 0;
};

class LecteurFichier {
 public:
  LecteurFichier(const std::filesystem::path& chemin, std::size_t tampon);
  ~LecteurFichier();
  LecteurFichier(const LecteurFichier&) = delete;
  LecteurFichier& operator=(const LecteurFichier&) = delete;
  // Reads exactly n bytes; a short file throws.
  void lire_exact(void* dest, std::size_t n);
  // Reads up to n bytes; returns how many (0 at the end).
  std::size_t lire(void* dest, std::size_t n);
  std::uint64_t lire_u64() {
    char b[8];
    lire_exact(b, 8);
    return lire_le64(b);
  }
  // Moves to a byte position of the file; the buffer is dropped.
  void positionner(std::uint64_t octet);
  // Passes over n bytes, inside the buffer when they are there.
  void sauter(std::uint64_t n);
  std::uint64_t taille() const;

 private:
  std::filesystem::path chemin_;
  int fd_ = -1;
  TamponFichier tampon_;
  std::size_t debut_ = 0, fin_ = 0;
  // Reads are positioned: a file of the memory store shares one file position between its readers.
  std::uint64_t position_ = 0;
  // The memory file read, kept from reuse while this reader lives.
  std::shared_ptr<FichierMemoire> part_;
};

// A read-only map of a stretch of a file: its bytes read where they lie, not copied out through
// the kernel. Unmapped when dropped, so that a reader going through a file a window at a time
// holds one window's pages at once.
class FenetreLecture {
 public:
  FenetreLecture() = default;
  ~FenetreLecture() { liberer(); }
  FenetreLecture(FenetreLecture&& o) noexcept { *this = std::move(o); }
  FenetreLecture& operator=(FenetreLecture&& o) noexcept;
  FenetreLecture(const FenetreLecture&) = delete;
  FenetreLecture& operator=(const FenetreLecture&) = delete;
  // Empty when there is no map.
  bool vide() const { return carte_ == nullptr; }
  const char* donnees() const { return static_cast<const char*>(carte_) + decalage_; }
  std::size_t taille() const { return taille_; }

 private:
  friend class LecteurPositionne;
  void liberer();
  void* carte_ = nullptr;
  std::size_t longueur_ = 0, decalage_ = 0, taille_ = 0;
};

// Positioned reads that leave no shared file position, serialised by a mutex.
class LecteurPositionne {
 public:
  explicit LecteurPositionne(const std::filesystem::path& chemin);
  ~LecteurPositionne();
  LecteurPositionne(const LecteurPositionne&) = delete;
  LecteurPositionne& operator=(const LecteurPositionne&) = delete;
  void read_exact_at(std::span<char> tampon, std::uint64_t position) const;
  std::uint64_t taille() const;
  // The n bytes at the position, mapped; a file shorter than that throws as read_exact_at does,
  // and an empty window comes back when the system makes no map (the caller reads them instead).
  FenetreLecture projeter(std::uint64_t position, std::size_t n) const;

 private:
  std::filesystem::path chemin_;
  int fd_ = -1;
  mutable std::mutex verrou_;
  std::shared_ptr<FichierMemoire> part_;
};

// Throws base::Error "<quoi> <chemin> : <system message>".
[[noreturn]] void echec_io(const std::filesystem::path& chemin, const char* quoi, int err);

// Writes all n bytes to the descriptor, again after an interrupted call; a failure throws
// "écriture de <chemin> : ...".
void ecrire_tout(int fd, const char* octets, std::size_t n, const std::filesystem::path& chemin);

// Readies a name of the run's own in its output folder for a new file: a file or a link an
// earlier run left there is removed (the link, never what it points to). A folder there, or what
// cannot be removed, throws "création de <chemin> : <system message>".
void liberer_nom(const std::filesystem::path& chemin);
// Makes a folder of the run's own in its output folder: one already there is kept, a file or a
// link there is replaced by a new folder. A failure throws "création de <dossier> : ...".
void dossier_a_soi(const std::filesystem::path& dossier);

// Removes a file, ignoring errors.
void supprimer_silencieux(const std::filesystem::path& chemin);
// Removes a folder and everything in it, ignoring errors.
void supprimer_dossier_silencieux(const std::filesystem::path& dossier);
// A descriptor for reading the file at the path, in memory or on disk (to be closed by the caller;
// reads on it are to be positioned); a failure throws "ouverture de <chemin> : ...". For a file of
// the memory store `part` receives a share of it, to be held while the descriptor or a map made
// from it is in use: its pages are reused once no share is left.
int ouvrir_en_lecture(const std::filesystem::path& chemin, std::shared_ptr<FichierMemoire>& part);
// The size of the file at the path, in memory or on disk; a failure throws "taille de ...".
std::uint64_t taille_fichier(const std::filesystem::path& chemin);

// The memory store's bytes now and at their highest, and its room when not left to the memory
// limit (absent: the limit decides; 0: nothing in memory).
namespace magasin {
std::uint64_t octets();
std::uint64_t pic();
// Every byte the memory files hold in memory: the store's, those of files taken out of it that
// readers still hold, the kept files' (below) and those whose close is under way. The store's room
// and the footprint count these beside the private use.
std::uint64_t tenus();
void fixer_plafond(std::optional<std::uint64_t> octets);
// The bytes of the spent memory files kept for reuse; their release (`fermer`: none kept from
// then on, nothing being left to write over them, and these and the large files given up later
// closed on a thread of their own).
std::uint64_t reserve();
void vider_reserve(bool fermer);
void fermer_reserve();
}  // namespace magasin

}  // namespace orvan::graphasm::core_types
