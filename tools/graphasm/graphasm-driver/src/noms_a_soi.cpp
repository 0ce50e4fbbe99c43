/*
 * Makes the driver's own folders, files and markers, turning a failure reported through errno into
 * a base::Error that names the path.
 */
#include "noms_a_soi.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/temp_files.hpp"

namespace orvan::graphasm::driver::noms {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuser(const fs::path& chemin, int err) {
  throw base::Error(chemin.string() + ": " + std::strerror(err));
}

}  // namespace

void dossier_a_soi(const fs::path& dossier) {
  if (base::make_own_folder(dossier) != 0) refuser(dossier, errno);
}

void ecrire_neuf(const fs::path& chemin, std::string_view texte) {
  if (base::clear_own_name(chemin) != 0) refuser(chemin, errno);
  const int fd = base::create_new_file(chemin);
  int err = base::write_all(fd, texte);
  // The first error counts, so close is heard only after a good write; an incomplete file is
  // removed before the throw.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(chemin.c_str());
    refuser(chemin, err);
  }
}

void marquer(const fs::path& chemin) {
  struct stat st {};
  // lstat looks at the name itself, so a link to a regular file is not taken for a marker.
  if (::lstat(chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return;
  ecrire_neuf(chemin, {});
}

}  // namespace orvan::graphasm::driver::noms
