#include "orvan/graphasm/core_types/fichiers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace ct = orvan::graphasm::core_types;

// Blocks smaller than the buffer, as large and larger, with bytes buffered before them or not:
// the file holds every byte in the order written (a large block goes out after what the buffer
// holds, never before it).
TEST(EcrivainFichier, BlocksOfEverySizeKeepTheirOrder) {
  const auto chemin = std::filesystem::temp_directory_path() / ("ecrivain_blocs_" + std::to_string(::getpid()));
  std::string attendu;
  {
    ct::EcrivainFichier e(chemin, 16);
    const std::size_t tailles[] = {5, 40, 3, 16, 16, 1, 15, 0, 33, 2};
    char c = 'a';
    for (std::size_t n : tailles) {
      const std::string bloc(n, c);
      e.ecrire(bloc.data(), bloc.size());
      attendu += bloc;
      c = static_cast<char>(c + 1);
    }
    e.ecrire_u64(0x0102030405060708ULL);
    attendu += std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8);
    e.fermer();
  }
  std::ifstream f(chemin, std::ios::binary);
  const std::string lu((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(lu, attendu);
  std::filesystem::remove(chemin);
}
