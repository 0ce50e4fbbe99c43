// The driver's run log: every message line goes to the console and to the open run files
// (graphasm.log, params.txt, warnings.log); the failure path summarises, cleans up and exits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::graphasm::driver {

// The text shown after "GraphAsm log can be found here: " in the closing block.
struct Final {
  std::string texte;
};

class Journal {
 public:
  Journal() = default;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal();

  // The message and one line feed to standard output and to every open run file. Write errors
  // are ignored, destination by destination.
  void info(std::string_view message);
  // Opens (creates or truncates) the run log; an error text on failure, the record unchanged.
  std::optional<std::string> ouvrir_journal(const std::string& chemin);
  std::optional<std::string> ouvrir_params(const std::string& chemin);
  void fermer_params();
  // The warning summary; true when the log held at least one warning.
  bool log_warnings(bool anormal);
  // The failure path: reports, summarises, removes the stage's temporary folder, writes the
  // closing block and ends the process with `code`.
  [[noreturn]] void erreur(std::string_view message, std::uint8_t code);
  void supprimer_tmp_courant();
  void ecrire_final();

  void definir_tmp_courant(std::string chemin) { tmp_courant_ = std::move(chemin); }
  void definir_fin(Final f) { fin_ = std::move(f); }
  // Path of the open run log, when there is one.
  std::optional<std::string> chemin_journal() const;

 private:
  int params_ = -1;
  int avertissements_ = -1;
  std::optional<std::string> tmp_courant_;
  std::optional<Final> fin_;
  int journal_ = -1;
  std::string chemin_journal_;
};

// Error before any run log exists: on standard error, then exit with `code`.
[[noreturn]] void erreur_sans_journal(std::string_view message, std::uint8_t code);
// Warning before any run log exists, on standard output.
void avertissement_sans_journal(std::string_view message);
// The driver's and the assembler's messages found in a log: warnings, or errors.
std::pair<std::vector<std::string>, std::vector<std::string>> messages_importants(const std::string& chemin,
                                                                                  bool avertissements);

}  // namespace orvan::graphasm::driver
