#include "orvan/graphasm/core_types/fichiers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
