/*
 * Sends each message to the console and to whichever of the three run files are open, and closes a
 * run with its summaries. While the log is open, log_warnings reads it back by name through
 * messages_importants, so the markers written here are also the markers searched for. erreur ends
 * the process: it logs the message, summarises, removes the temporary folder, writes the closing
 * text and exits. The two free functions at the end report without a Journal, on the console
 * alone.
 */
#include "orvan/graphasm/driver/journal.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::graphasm::driver {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view MARQUE_ERREUR = "== Error == ";
constexpr std::string_view MARQUE_AVERTISSEMENT = "== Warning == ";
// The project has no web address: help is in its README.
constexpr std::string_view AIDE =
    "\nIn case you have troubles running GraphAsm, see README.md of ORVAN ARG VIVADURIR for help.";
constexpr std::string_view FOURNIR =
    "Please provide us with params.txt and graphasm.log files from the output directory.";

// The result of the write is dropped: a run file that cannot be written does not stop the run. A
// negative descriptor stands for a file that is not open.
void ecrire_fd(int fd, std::string_view texte) {
  if (fd >= 0) (void)base::write_all(fd, texte);
}

// The stream lock is held over the write and the flush together, so that messages from several
// threads are not mixed.
void ecrire_console(std::FILE* flux, std::string_view texte) {
  ::flockfile(flux);
  (void)std::fwrite(texte.data(), 1, texte.size(), flux);
  (void)std::fflush(flux);
  ::funlockfile(flux);
}

// A run file of the driver's own name in the output folder: made exclusively under a temporary
// name beside it, then renamed to its name at once, so that whatever was there (a link to a file
// outside among them) is replaced, never written through; it then grows under its own name, where
// the user finds it after a failure too.
int ouvrir(const std::string& chemin, std::string& erreur) {
  fs::path tmp;
  const int fd = base::open_temp_beside(chemin, tmp, 0644);
  if (fd < 0) {
    erreur = std::strerror(errno);
    return -1;
  }
  if (::rename(tmp.c_str(), chemin.c_str()) != 0) {
    // errno is turned into text before close and unlink, either of which may change it.
    erreur = std::strerror(errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return -1;
  }
  return fd;
}

// Takes the descriptor by reference and sets it to -1, so a second close does nothing and
// ecrire_fd skips it.
void fermer(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Journal::~Journal() {
  fermer(params_);
  fermer(avertissements_);
  fermer(journal_);
}

void Journal::info(std::string_view message) {
  std::string ligne(message);
  ligne += '\n';
  ecrire_console(stdout, ligne);
  ecrire_fd(journal_, ligne);
  ecrire_fd(params_, ligne);
  ecrire_fd(avertissements_, ligne);
}

std::optional<std::string> Journal::ouvrir_journal(const std::string& chemin) {
  std::string e;
  const int fd = ouvrir(chemin, e);
  // The new file is opened first: on failure the log in use stays open and keeps its path.
  if (fd < 0) return e;
  fermer(journal_);
  journal_ = fd;
  chemin_journal_ = chemin;
  return std::nullopt;
}

std::optional<std::string> Journal::ouvrir_params(const std::string& chemin) {
  std::string e;
  const int fd = ouvrir(chemin, e);
  if (fd < 0) return e;
  fermer(params_);
  params_ = fd;
  return std::nullopt;
}

void Journal::fermer_params() { fermer(params_); }

std::optional<std::string> Journal::chemin_journal() const {
  if (journal_ < 0) return std::nullopt;
  return chemin_journal_;
}

std::pair<std::vector<std::string>, std::vector<std::string>> messages_importants(const std::string& chemin,
                                                                                  bool avertissements) {
  std::string brut;
  {
    std::ifstream in(chemin, std::ios::binary);
    if (in) {
      std::ostringstream ss;
      ss << in.rdbuf();
      brut = ss.str();
    }
  }
  const std::string texte = base::utf8::decode_lossy(brut);
  const std::string_view pilote = avertissements ? MARQUE_AVERTISSEMENT : MARQUE_ERREUR;
  // The assembler's own lines say "WARNING: " and "ERROR: "; lines of the older form " WARN " and
  // " ERROR " are still recognised.
  static constexpr std::string_view AV_ASSEMBLEUR[] = {" WARN ", "WARNING: "};
  static constexpr std::string_view ER_ASSEMBLEUR[] = {" ERROR ", "ERROR: "};
  const auto& marques = avertissements ? AV_ASSEMBLEUR : ER_ASSEMBLEUR;
  // The first marker of the line and the end of the marker, or npos.
  auto chercher = [&marques](std::string_view ligne) -> std::pair<std::size_t, std::size_t> {
    std::pair<std::size_t, std::size_t> r{std::string_view::npos, std::string_view::npos};
    for (const std::string_view m : marques) {
      const std::size_t p = ligne.find(m);
      // npos is the largest size_t, so the first marker found replaces it; after that only an
      // earlier position does.
      if (p < r.first) r = {p, p + m.size()};
    }
    return r;
  };
  std::vector<std::string> du_pilote, de_l_assembleur;
  // An entry counts as seen when it ends with the key, the text after the marker. What stands
  // before the marker, such as a time, may thus differ between two repeats, and only the first is
  // kept.
  auto deja = [](const std::vector<std::string>& liste, std::string_view cle) {
    for (const auto& e : liste)
      if (e.size() >= cle.size() && e.compare(e.size() - cle.size(), cle.size(), cle) == 0) return true;
    return false;
  };
  std::size_t i = 0;
  while (i < texte.size()) {
    std::size_t j = texte.find('\n', i);
    if (j == std::string::npos) j = texte.size();
    const std::string_view ligne = std::string_view(texte).substr(i, j - i);
    i = j + 1;
    // Entries of this form are what log_warnings writes to this same log through info; without the
    // skip a later reading would collect them again.
    if (ligne.substr(0, 3) == " * ") continue;
    if (const auto p = ligne.find(pilote); p != std::string_view::npos) {
      // "== Warning == low coverage" gives the key "low coverage" and the entry " * low coverage".
      const std::string_view cle = base::utf8::trim(ligne.substr(p + pilote.size()));
      std::string entree(ligne);
      for (std::size_t q; (q = entree.find(pilote)) != std::string::npos;) entree.erase(q, pilote.size());
      const std::string propre(base::utf8::trim(entree));
      if (!deja(du_pilote, cle)) du_pilote.push_back(" * " + propre);
    } else if (const auto [p2, fin] = chercher(ligne); p2 != std::string_view::npos) {
      const std::string_view cle = base::utf8::trim(ligne.substr(fin));
      if (!deja(de_l_assembleur, cle)) de_l_assembleur.push_back(" * " + std::string(base::utf8::trim(ligne)));
    }
  }
  return {du_pilote, de_l_assembleur};
}

bool Journal::log_warnings(bool anormal) {
  if (journal_ < 0) return false;
  const auto [pilote, assembleur] = messages_importants(chemin_journal_, true);
  if (pilote.empty() && assembleur.empty()) return false;
  info(anormal ? "\n======= GraphAsm pipeline finished abnormally and WITH WARNINGS!"
               : "\n======= GraphAsm pipeline finished WITH WARNINGS!");
  const fs::path parent = fs::path(chemin_journal_).parent_path();
  // A bare log name has no parent, so graphasm.log leads to ./warnings.log.
  const std::string chemin_av = ((parent.empty() ? fs::path(".") : parent) / "warnings.log").string();
  std::string e;
  avertissements_ = ouvrir(chemin_av, e);
  // From here until the file is closed, info also copies into warnings.log; the banner above and
  // the errors below stay out of it.
  info("");
  if (!pilote.empty()) {
    info("=== Pipeline warnings:");
    for (const auto& l : pilote) info(l);
  }
  if (!assembleur.empty()) {
    info("=== Error correction and assembling warnings:");
    for (const auto& l : assembleur) info(l);
  }
  info("======= Warnings saved to " + chemin_av);
  fermer(avertissements_);
  if (anormal) {
    const auto [pe, ae] = messages_importants(chemin_journal_, false);
    info("");
    info("=== ERRORs:");
    for (const auto& l : ae) info(l);
    for (const auto& l : pe) info(l);
  }
  return true;
}

void Journal::erreur(std::string_view message, std::uint8_t code) {
  // Logged first so that log_warnings, reading the log again, can list this message among the
  // errors.
  info("\n\n" + std::string(MARQUE_ERREUR) + " " + std::string(message));
  log_warnings(true);
  info(AIDE);
  info(FOURNIR);
  // std::exit does not unwind the stack, so the folder and the log are dealt with here by hand.
  supprimer_tmp_courant();
  ecrire_final();
  std::fflush(nullptr);
  base::remove_pending_outputs();  // no output of the run stays staged beside its name
  std::exit(code);
}

void Journal::supprimer_tmp_courant() {
  // Emptying the field first makes a second call do nothing; with the error code forms a failed
  // removal is passed over instead of thrown.
  auto t = std::exchange(tmp_courant_, std::nullopt);
  if (!t) return;
  std::error_code ec;
  if (fs::is_directory(*t, ec)) fs::remove_all(*t, ec);
}

void Journal::ecrire_final() {
  // Runs once per value of fin_, and not at all without one. The log is closed last, so the
  // closing text still reaches it.
  auto f = std::exchange(fin_, std::nullopt);
  if (!f) return;
  info("\nGraphAsm log can be found here: " + f->texte);
  info("");
  info("Thank you for using GraphAsm! If you use it in your research, please cite:");
  info("");
  info("  ORVAN ARG VIVADURIR: GraphAsm, the de Bruijn graph assembler of the ORVAN analysis chain.");
  info("  Reference: the ORVAN ARG VIVADURIR documentation, assembler chapter.");
  info("");
  fermer(journal_);
}

void erreur_sans_journal(std::string_view message, std::uint8_t code) {
  std::string texte = "\n\n" + std::string(MARQUE_ERREUR) + " " + std::string(message) + "\n\n";
  texte += std::string(AIDE) + "\n";
  texte += std::string(FOURNIR) + "\n";
  ecrire_console(stderr, texte);
  std::fflush(nullptr);
  base::remove_pending_outputs();
  std::exit(code);
}

void avertissement_sans_journal(std::string_view message) {
  ecrire_console(stdout, "\n\n" + std::string(MARQUE_AVERTISSEMENT) + " " + std::string(message) + "\n\n\n");
}

}  // namespace orvan::graphasm::driver
