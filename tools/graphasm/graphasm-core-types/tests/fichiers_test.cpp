#include "orvan/graphasm/core_types/fichiers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"

namespace ct = orvan::graphasm::core_types;
namespace fs = std::filesystem;

namespace {
std::string contenu(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream text;
  if (f) text << f.rdbuf();
  return std::move(text).str();
}
}  // namespace

// Writes of every size around the buffer's, after an empty, partly filled or full buffer, and
// the single values between them: the file holds every byte once, in the order given.
TEST(EcrivainFichier, WritesAroundTheBufferSizeKeepEveryByteInOrder) {
  struct Cas {
    const char* nom;
    std::size_t tampon;
    std::vector<std::size_t> tailles;  // 0 stands for one ecrire_u64 between the writes
  };
  const std::vector<Cas> cas = {
      {"small writes", 16, {3, 5, 7, 1, 16, 2}},
      {"exactly a buffer when empty", 16, {16, 16, 0, 16}},
      {"larger than the buffer when empty", 16, {40, 3, 0, 100}},
      {"large after a partial buffer", 16, {5, 50, 11, 33}},
      {"large filling the buffer exactly first", 16, {10, 6, 64, 0, 0}},
      {"one byte buffer", 1, {1, 2, 9, 1}},
      {"a byte short of the buffer, then one", 64, {63, 1, 63, 2, 200}},
  };
  const fs::path chemin = fs::temp_directory_path() / ("graphasm_ecrivain_" + std::to_string(::getpid()));
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    std::string attendu;
    unsigned char suivant = 0;
    {
      ct::EcrivainFichier e(chemin, c.tampon);
      for (std::size_t n : c.tailles) {
        if (n == 0) {
          const std::uint64_t v = 0x0102030405060708ULL + suivant++;
          for (int i = 0; i < 8; ++i) attendu.push_back(static_cast<char>(v >> (8 * i)));
          e.ecrire_u64(v);
          continue;
        }
        std::string morceau;
        for (std::size_t i = 0; i < n; ++i) morceau.push_back(static_cast<char>(suivant++));
        attendu += morceau;
        e.ecrire(morceau.data(), morceau.size());
      }
      e.fermer();
    }
    EXPECT_EQ(contenu(chemin), attendu);
  }
  fs::remove(chemin);
}

namespace {
// The memory store's room for one test, given back to the memory limit at the end.
struct Plafond {
  explicit Plafond(std::uint64_t octets) { ct::magasin::fixer_plafond(octets); }
  ~Plafond() { ct::magasin::fixer_plafond(std::nullopt); }
};

std::string motif(std::size_t n, unsigned graine) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + graine * 17 + i / 251) & 0xff);
  return s;
}

std::string lire_tout(const fs::path& chemin) {
  ct::LecteurFichier l(chemin, 4096);
  std::string s(static_cast<std::size_t>(l.taille()), '\0');
  l.lire_exact(s.data(), s.size());
  return s;
}

fs::path dossier_de_test(const char* nom) {
  const fs::path d = fs::temp_directory_path() / (std::string(nom) + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}
}  // namespace

// Within its room a memory file leaves an empty file on disk for its name, and every reader finds
// its bytes: two buffered readers at once (each its own position), positioned reads, the size;
// its removal gives the store's bytes back and the name goes.
TEST(MagasinMemoire, MemoryFileReadsBackThroughEveryReaderAndGoesWithItsName) {
  const Plafond plafond(std::uint64_t{64} << 20);
  const fs::path d = dossier_de_test("graphasm_magasin");
  const fs::path chemin = d / "runs";
  const std::string attendu = motif(300000, 1);
  const std::uint64_t avant = ct::magasin::octets();
  {
    ct::EcrivainFichier e(chemin, 65536, ct::EcrivainFichier::Mode::creer_nouveau,
                          ct::EcrivainFichier::Stockage::memoire);
    EXPECT_TRUE(e.en_memoire());
    e.ecrire(attendu.data(), 1000);
    e.ecrire(attendu.data() + 1000, attendu.size() - 1000);
    e.fermer();
  }
  EXPECT_EQ(ct::magasin::octets(), avant + attendu.size());
  EXPECT_TRUE(fs::exists(chemin));
  EXPECT_EQ(fs::file_size(chemin), 0u);
  EXPECT_EQ(ct::taille_fichier(chemin), attendu.size());

  ct::LecteurFichier a(chemin, 4096), b(chemin, 1000);
  std::string ta(5000, '\0'), tb(7000, '\0');
  a.lire_exact(ta.data(), ta.size());
  b.lire_exact(tb.data(), tb.size());
  EXPECT_EQ(ta, attendu.substr(0, 5000));
  EXPECT_EQ(tb, attendu.substr(0, 7000));
  a.sauter(100000);
  a.lire_exact(ta.data(), ta.size());
  EXPECT_EQ(ta, attendu.substr(105000, 5000));
  b.positionner(299000);
  std::string fin(2000, '\0');
  EXPECT_EQ(b.lire(fin.data(), fin.size()), 1000u);
  EXPECT_EQ(fin.substr(0, 1000), attendu.substr(299000));

  const ct::LecteurPositionne p(chemin);
  std::string tp(300, '\0');
  p.read_exact_at(tp, 123456);
  EXPECT_EQ(tp, attendu.substr(123456, 300));
  EXPECT_THROW(p.read_exact_at(tp, attendu.size() - 10), orvan::base::Error);

  // The name is taken: a new file under it is refused as on disk.
  EXPECT_THROW(
      ct::EcrivainFichier(chemin, 16, ct::EcrivainFichier::Mode::creer_nouveau, ct::EcrivainFichier::Stockage::memoire),
      orvan::base::Error);
  ct::supprimer_silencieux(chemin);
  EXPECT_EQ(ct::magasin::octets(), avant);
  EXPECT_FALSE(fs::exists(chemin));
  EXPECT_THROW(ct::LecteurFichier(chemin, 16), orvan::base::Error);
  fs::remove_all(d);
}

// A file that would take the store past its room goes to disk whole, at any point of its writes,
// and goes on there; with no room at all it starts there. A file written again under its name
// replaces the first in the store.
TEST(MagasinMemoire, FilePastTheRoomGoesToDiskWithEveryByte) {
  struct Cas {
    const char* nom;
    std::uint64_t place;
    std::vector<std::size_t> ecritures;
    bool en_memoire_a_la_fin;
  };
  const std::vector<Cas> cas = {
      {"within the room", 1 << 20, {10, 70000, 3, 200000}, true},
      {"past the room in a buffered write", 100000, {10, 70000, 3, 60000, 5}, false},
      {"past the room in a large write", 100000, {90000, 200000, 7}, false},
      {"no room", 0, {10, 100}, false},
  };
  const fs::path d = dossier_de_test("graphasm_magasin_deverse");
  const fs::path chemin = d / "depot";
  const std::uint64_t avant = ct::magasin::octets();
  unsigned graine = 0;
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const Plafond plafond(avant + c.place);
    std::string attendu;
    {
      ct::EcrivainFichier e(chemin, 65536, ct::EcrivainFichier::Mode::remplacer_un_reste,
                            ct::EcrivainFichier::Stockage::memoire);
      for (std::size_t n : c.ecritures) {
        const std::string m = motif(n, ++graine);
        attendu += m;
        e.ecrire(m.data(), m.size());
        e.ecrire_u32(7);
        attendu.append("\x07\0\0\0", 4);
      }
      e.fermer();
      EXPECT_EQ(e.en_memoire(), c.en_memoire_a_la_fin);
    }
    EXPECT_EQ(lire_tout(chemin), attendu);
    EXPECT_EQ(ct::taille_fichier(chemin), attendu.size());
    EXPECT_EQ(fs::file_size(chemin), c.en_memoire_a_la_fin ? 0 : attendu.size());
    EXPECT_EQ(ct::magasin::octets(), avant + (c.en_memoire_a_la_fin ? attendu.size() : 0));
  }
  ct::supprimer_silencieux(chemin);
  EXPECT_EQ(ct::magasin::octets(), avant);
  fs::remove_all(d);
}

// A folder's removal takes its memory files with it, and only those (not a neighbour whose name
// starts with the folder's).
TEST(MagasinMemoire, FolderRemovalTakesItsMemoryFilesOnly) {
  const Plafond plafond(std::uint64_t{16} << 20);
  const fs::path d = dossier_de_test("graphasm_magasin_seaux");
  const fs::path voisin = dossier_de_test("graphasm_magasin_seaux_2");
  const std::uint64_t avant = ct::magasin::octets();
  const std::string s = motif(5000, 3);
  for (const fs::path& p : {d / "bucket_0", d / "bucket_1", voisin / "bucket_0"}) {
    ct::EcrivainFichier e(p, 1024, ct::EcrivainFichier::Mode::creer_nouveau, ct::EcrivainFichier::Stockage::memoire);
    e.ecrire(s.data(), s.size());
    e.fermer();
  }
  EXPECT_EQ(ct::magasin::octets(), avant + 3 * s.size());
  ct::supprimer_dossier_silencieux(d);
  EXPECT_FALSE(fs::exists(d));
  EXPECT_EQ(ct::magasin::octets(), avant + s.size());
  EXPECT_EQ(lire_tout(voisin / "bucket_0"), s);
  ct::supprimer_dossier_silencieux(voisin);
  EXPECT_EQ(ct::magasin::octets(), avant);
}

namespace {
void ecrire_en_memoire(const fs::path& chemin, const std::string& octets) {
  ct::EcrivainFichier e(chemin, 65536, ct::EcrivainFichier::Mode::creer_nouveau,
                        ct::EcrivainFichier::Stockage::memoire);
  ASSERT_TRUE(e.en_memoire());
  e.ecrire(octets.data(), octets.size());
  e.fermer();
}
}  // namespace

// A spent memory file is kept and written over by the next file of its role (its name without
// digits), which reads back with its own bytes only: a longer old file's tail is gone, a longer
// new one grows. A file a reader still holds is not kept until the reader has gone, and the
// reader's bytes stay its own meanwhile.
TEST(MagasinMemoire, SpentFileWrittenOverByTheNextOfItsRoleNeverUnderAReader) {
  const Plafond plafond(std::uint64_t{64} << 20);
  const fs::path d = dossier_de_test("graphasm_magasin_reserve");
  // The store's highest so far above what this test keeps at once, so that the reserve's cap
  // (what the store alone has held) does not bind before its own check below.
  ecrire_en_memoire(d / "pic_haut", motif(16 << 20, 4));
  ct::supprimer_silencieux(d / "pic_haut");
  ct::magasin::vider_reserve(false);
  const std::uint64_t avant = ct::magasin::octets();
  const std::uint64_t reserve_avant = ct::magasin::reserve();
  const std::string grand = motif(3 << 20, 5), petit = motif((3 << 19) + 17, 6), plus_grand = motif(5 << 20, 7);

  ecrire_en_memoire(d / "reserve_K21.depot", grand);
  ct::supprimer_silencieux(d / "reserve_K21.depot");
  EXPECT_EQ(ct::magasin::reserve(), reserve_avant + grand.size());
  EXPECT_EQ(ct::magasin::octets(), avant);

  // Written over: the kept file leaves the reserve, and its old tail does not show.
  ecrire_en_memoire(d / "reserve_K33.depot", petit);
  EXPECT_EQ(ct::magasin::reserve(), reserve_avant);
  EXPECT_EQ(ct::taille_fichier(d / "reserve_K33.depot"), petit.size());
  EXPECT_TRUE(lire_tout(d / "reserve_K33.depot") == petit);
  EXPECT_EQ(ct::magasin::octets(), avant + petit.size());

  // Under a reader, the removal keeps nothing; the next file of the role is a fresh one.
  {
    ct::LecteurFichier lecteur(d / "reserve_K33.depot", 4096);
    const ct::LecteurPositionne positionne(d / "reserve_K33.depot");
    ct::supprimer_silencieux(d / "reserve_K33.depot");
    EXPECT_EQ(ct::magasin::reserve(), reserve_avant);
    ecrire_en_memoire(d / "reserve_K55.depot", plus_grand);
    std::string lu(petit.size(), '\0');
    lecteur.lire_exact(lu.data(), lu.size());
    EXPECT_TRUE(lu == petit);
    std::string morceau(1000, '\0');
    positionne.read_exact_at(morceau, 70000);
    EXPECT_EQ(morceau, petit.substr(70000, 1000));
  }
  EXPECT_EQ(ct::magasin::reserve(), reserve_avant + petit.size());
  EXPECT_TRUE(lire_tout(d / "reserve_K55.depot") == plus_grand);
  ct::supprimer_silencieux(d / "reserve_K55.depot");

  // A longer file written over the shorter kept one grows past it.
  ecrire_en_memoire(d / "reserve_K77.depot", plus_grand);
  EXPECT_TRUE(lire_tout(d / "reserve_K77.depot") == plus_grand);
  ct::supprimer_silencieux(d / "reserve_K77.depot");
  EXPECT_EQ(ct::magasin::octets(), avant);

  // A file growing past the store's highest so far takes the kept files' place: they go.
  ASSERT_GT(ct::magasin::reserve(), reserve_avant);
  ecrire_en_memoire(d / "autre_role", motif(static_cast<std::size_t>(ct::magasin::pic()) + (1 << 20), 8));
  EXPECT_EQ(ct::magasin::reserve(), 0u);
  ct::supprimer_silencieux(d / "autre_role");

  // The store and the reserve together stay within the room: with none left, nothing is kept.
  ecrire_en_memoire(d / "serre_K21.depot", grand);
  ct::magasin::vider_reserve(false);
  EXPECT_EQ(ct::magasin::reserve(), 0u);
  {
    const Plafond serre(ct::magasin::octets() - 1);
    ct::supprimer_silencieux(d / "serre_K21.depot");
    EXPECT_EQ(ct::magasin::reserve(), 0u);
  }
  fs::remove_all(d);
}

namespace {
std::size_t descripteurs_ouverts() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}
}  // namespace

// The kept files a growing file takes the place of are closed, though not by the writer: each
// one's descriptor goes, none is left open, and a later file of their role is a fresh one that
// reads back with its own bytes.
TEST(MagasinMemoire, KeptFilesGivenUpForAGrowingFileAreAllClosed) {
  const Plafond plafond(std::uint64_t{64} << 20);
  const fs::path d = dossier_de_test("graphasm_magasin_rendus");
  ecrire_en_memoire(d / "pic_haut", motif(16 << 20, 4));
  ct::supprimer_silencieux(d / "pic_haut");
  ct::magasin::vider_reserve(false);
  // Closes handed off by the tests before may still be under way: the count is taken once it has
  // held for a fifth of a second (a closing thread a loaded machine holds back is waited for too),
  // up to two minutes.
  std::size_t ouverts = descripteurs_ouverts();
  for (int i = 0, tenu = 0; i < 24000 && tenu < 40; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::size_t maintenant = descripteurs_ouverts();
    tenu = maintenant == ouverts ? tenu + 1 : 0;
    ouverts = maintenant;
  }
  const std::vector<std::string> roles = {"rendu_a_K21.depot", "rendu_b_K21.depot", "rendu_c_K21.depot"};
  for (const std::string& r : roles) {
    ecrire_en_memoire(d / r, motif(2 << 20, 5));
    ct::supprimer_silencieux(d / r);
  }
  ASSERT_EQ(ct::magasin::reserve(), std::uint64_t{6} << 20);
  EXPECT_EQ(descripteurs_ouverts(), ouverts + roles.size());

  ecrire_en_memoire(d / "autre_role", motif(static_cast<std::size_t>(ct::magasin::pic()) + (1 << 20), 8));
  EXPECT_EQ(ct::magasin::reserve(), 0u);
  ct::supprimer_silencieux(d / "autre_role");
  // That one is kept in turn (closed here); the three given up are closed on a thread of their
  // own: waited for, up to two minutes (a bound far above a close's time, on a loaded machine too).
  ct::magasin::vider_reserve(false);
  for (int i = 0; i < 24000 && descripteurs_ouverts() != ouverts; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(descripteurs_ouverts(), ouverts);

  const std::string neuf = motif((1 << 20) + 3, 9);
  ecrire_en_memoire(d / "rendu_a_K33.depot", neuf);
  EXPECT_TRUE(lire_tout(d / "rendu_a_K33.depot") == neuf);
  ct::supprimer_silencieux(d / "rendu_a_K33.depot");
  ct::magasin::vider_reserve(false);
  fs::remove_all(d);
}

// Once the reserve is closed, nothing is kept and no descriptor is left open: the files it held,
// a large file whose last reader goes after it and a small one all close, and a file written
// later reads back with its own bytes. In a process of its own, as the reserve stays closed.
TEST(MagasinMemoireDeathTest, FilesGivenUpOnceTheReserveIsClosedAreAllClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto fin = [] {
    const Plafond plafond(std::uint64_t{64} << 20);
    const fs::path d = dossier_de_test("graphasm_magasin_fermee");
    const std::size_t ouverts = descripteurs_ouverts();
    bool bon = true;
    ecrire_en_memoire(d / "garde_K21.depot", motif(2 << 20, 3));
    ct::supprimer_silencieux(d / "garde_K21.depot");
    bon = bon && ct::magasin::reserve() == std::uint64_t{2} << 20;
    const std::string tenu = motif(3 << 20, 4);
    ecrire_en_memoire(d / "tenu_K21.depot", tenu);
    ecrire_en_memoire(d / "petit", motif(4096, 5));
    {
      ct::LecteurFichier lecteur(d / "tenu_K21.depot", 4096);
      ct::supprimer_silencieux(d / "tenu_K21.depot");
      ct::magasin::fermer_reserve();
      bon = bon && ct::magasin::reserve() == 0;
      std::string lu(tenu.size(), '\0');
      lecteur.lire_exact(lu.data(), lu.size());
      bon = bon && lu == tenu;
    }
    ct::supprimer_silencieux(d / "petit");
    const std::string neuf = motif((2 << 20) + 5, 6);
    ecrire_en_memoire(d / "garde_K33.depot", neuf);
    bon = bon && lire_tout(d / "garde_K33.depot") == neuf;
    ct::supprimer_silencieux(d / "garde_K33.depot");
    bon = bon && ct::magasin::reserve() == 0;
    // Closed on a thread of their own: waited for, up to two minutes (a bound far above a close's
    // time, on a loaded machine too).
    for (int i = 0; i < 24000 && descripteurs_ouverts() != ouverts; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bon = bon && descripteurs_ouverts() == ouverts;
    fs::remove_all(d);
    std::exit(bon ? 0 : 1);
  };
  EXPECT_EXIT(fin(), ::testing::ExitedWithCode(0), "");
}

// A mapped window holds the bytes at its place, wherever it starts; past the end it throws as
// a read does.
TEST(MagasinMemoire, MappedWindowHoldsTheBytesAtItsPlace) {
  const Plafond plafond(std::uint64_t{64} << 20);
  const fs::path d = dossier_de_test("graphasm_magasin_fenetre");
  const std::string attendu = motif(300000, 9);
  for (const bool memoire : {true, false}) {
    SCOPED_TRACE(memoire ? "memory file" : "file on disk");
    const fs::path chemin = d / (memoire ? "fenetre_memoire" : "fenetre_disque");
    {
      ct::EcrivainFichier e(chemin, 4096, ct::EcrivainFichier::Mode::creer_nouveau,
                            memoire ? ct::EcrivainFichier::Stockage::memoire : ct::EcrivainFichier::Stockage::disque);
      e.ecrire(attendu.data(), attendu.size());
      e.fermer();
    }
    const ct::LecteurPositionne p(chemin);
    for (const auto& [position, n] :
         std::vector<std::pair<std::size_t, std::size_t>>{{0, 300000}, {4096, 8192}, {12345, 100000}, {299999, 1}}) {
      const ct::FenetreLecture f = p.projeter(position, n);
      ASSERT_FALSE(f.vide());
      EXPECT_EQ(std::string(f.donnees(), f.taille()), attendu.substr(position, n));
    }
    EXPECT_TRUE(p.projeter(10, 0).vide());
    EXPECT_THROW(p.projeter(299000, 1001), orvan::base::Error);
    EXPECT_THROW(p.projeter(400000, 1), orvan::base::Error);
    ct::supprimer_silencieux(chemin);
  }
  fs::remove_all(d);
}

// Every byte the memory files hold is counted as theirs: a file in the store, and the same file
// taken out of it while a reader still holds it, until the reader goes (then its pages are kept or
// freed, and counted as such). The working margin is the private use's and does not take them in:
// a bucket the store holds needs no second room for its merge.
TEST(MagasinMemoire, MemoryFilesCountApartFromTheWorkingMargin) {
  namespace mem = ct::memoire;
  const Plafond plafond(std::uint64_t{128} << 20);
  const fs::path d = dossier_de_test("graphasm_magasin_budget");
  ct::magasin::vider_reserve(false);
  const std::uint64_t tenus_avant = ct::magasin::tenus();
  const std::uint64_t limite_avant = mem::limite();
  // A limit well above the footprint now, so that the margin is neither 0 nor capped.
  mem::fixer_limite(mem::empreinte().value_or(0) + (std::uint64_t{1} << 30));
  const std::string octets = motif(32 << 20, 9);
  const std::uint64_t marge_avant = mem::marge();
  ecrire_en_memoire(d / "runs_budget", octets);
  EXPECT_EQ(ct::magasin::tenus(), tenus_avant + octets.size());
  const std::uint64_t marge_apres = mem::marge();
  // The margin keeps its size, give or take what the private use moved meanwhile (the file's
  // text itself is in the private use already).
  constexpr std::int64_t jeu = 8 << 20;
  const std::int64_t baisse = static_cast<std::int64_t>(marge_avant) - static_cast<std::int64_t>(marge_apres);
  EXPECT_GT(baisse, -jeu);
  EXPECT_LT(baisse, jeu);
  {
    ct::LecteurFichier lecteur(d / "runs_budget", 4096);
    ct::supprimer_silencieux(d / "runs_budget");
    EXPECT_EQ(ct::magasin::tenus(), tenus_avant + octets.size());
    char premier = 0;
    lecteur.lire_exact(&premier, 1);
    EXPECT_EQ(premier, octets[0]);
  }
  // The reader gone, the file is kept for reuse (counted still) or closed.
  EXPECT_EQ(ct::magasin::tenus(), tenus_avant + ct::magasin::reserve());
  ct::magasin::vider_reserve(false);
  EXPECT_EQ(ct::magasin::tenus(), tenus_avant);
  mem::fixer_limite(limite_avant);
  fs::remove_all(d);
}

// Kept files give way once the private use rises past what the room left it, with no writer there
// to see it (as over the stages that write nothing between two K's).
TEST(MagasinMemoire, KeptFilesGiveWayWhenThePrivateUseRises) {
  namespace mem = ct::memoire;
  const fs::path d = dossier_de_test("graphasm_magasin_veille");
  ct::magasin::vider_reserve(false);
  const std::uint64_t limite_avant = mem::limite();
  constexpr std::uint64_t MIO = 1 << 20;
  const std::uint64_t prive = mem::virtuel().value_or(0);
  const std::uint64_t base = std::max(prive, mem::pic_prive()) + ct::magasin::tenus();
  // The room beside the private use's highest: 64 MiB.
  const std::uint64_t limite = (base + 64 * MIO) / 15 * 16;
  mem::fixer_limite(limite);
  const std::string octets = motif(16 << 20, 10);
  ecrire_en_memoire(d / "veille_K21.depot", octets);
  ct::supprimer_silencieux(d / "veille_K21.depot");
  if (ct::magasin::reserve() == 0) {
    mem::fixer_limite(limite_avant);
    GTEST_SKIP() << "the file was not kept here";
  }
  // Private pages past the highest so far by more than the room: the kept file must go.
  const std::size_t n = static_cast<std::size_t>(base - prive + 96 * MIO);
  std::vector<char> pages(n, 1);
  // Given up by the watch on another thread: waited for, up to two minutes.
  bool parti = false;
  for (int i = 0; i < 12000 && !parti; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    parti = ct::magasin::reserve() == 0;
  }
  EXPECT_TRUE(parti);
  EXPECT_GT(pages[n / 2], 0);
  mem::fixer_limite(limite_avant);
  fs::remove_all(d);
}
