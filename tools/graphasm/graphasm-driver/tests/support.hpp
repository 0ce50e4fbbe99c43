// Scratch folders and small files for the driver's tests.
#pragma once

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvan::graphasm::driver::test {

// A fresh folder removed when the object goes.
class Dossier {
 public:
  Dossier() {
    // mkdtemp writes the chosen name over the X's, hence a modifiable string.
    std::string modele = (std::filesystem::temp_directory_path() / "graphasm-driver-XXXXXX").string();
    chemin_ = ::mkdtemp(modele.data());
  }
  ~Dossier() {
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(chemin_, ec);
  }
  // A copy would remove the same folder a second time, while the other object still uses it.
  Dossier(const Dossier&) = delete;
  Dossier& operator=(const Dossier&) = delete;
  const std::filesystem::path& chemin() const { return chemin_; }
  std::string operator/(const std::string& nom) const { return (chemin_ / nom).string(); }

 private:
  std::filesystem::path chemin_;
};

inline void ecrire(const std::filesystem::path& chemin, const std::string& texte) {
  std::filesystem::create_directories(chemin.parent_path());
  // The temporary stream closes at the end of the statement, so the text can be read back on
  // return.
  std::ofstream(chemin, std::ios::binary) << texte;
}

// Unlike ecrire, the parent folder must already exist.
inline void ecrire_gz(const std::filesystem::path& chemin, const std::string& texte) {
  gzFile f = gzopen(chemin.c_str(), "wb");
  gzwrite(f, texte.data(), static_cast<unsigned>(texte.size()));
  gzclose(f);
}

// A file that cannot be opened reads as an empty string, just like an empty one.
inline std::string lire(const std::filesystem::path& chemin) {
  std::ifstream in(chemin, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace orvan::graphasm::driver::test
