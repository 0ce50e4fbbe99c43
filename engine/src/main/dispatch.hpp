// The command entry of orvan-engine: one command word and its arguments, one JSON answer on
// standard output or one error text on standard error, and the exit code.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvan::engine {

// Every command with its arguments, in the words of the command list below.
inline constexpr const char* kUsage =
    "Usage : orvan-engine validate|run|resource-plan <requete.json> ; history <dossier> ; hash <fichier> ; "
    "cancel|activity <dossier-analyse> ; reports <dossier-analyse|échantillon> ; report "
    "<dossier-analyse|échantillon> <id> ; annotations <fichier.gff> ; resources ; bundle-config <base-préparée> ; "
    "auto-config <dossier> ; import-databases <installation> <pack> ; species-call <sortie-classifieur> <contigs> "
    "<mode>";

inline constexpr const char* kEngineVersion = "0.1.0";  // the project's version

// Printed after the usage line by --help (and after a usage error): every command, one a line.
// "<word> --help" and "help <word>" print the word's line as its usage.
inline constexpr const char* kCommandList =
    "Commandes :\n"
    "  validate <requete.json>                  vérifie une requête et liste chacun de ses problèmes\n"
    "  run <requete.json>                       lance l'analyse ; suit les étapes sur la sortie d'erreur\n"
    "  history <dossier>                        analyses d'un dossier de résultats\n"
    "  activity <dossier-analyse>               étape en cours, mémoire, processeur, fin des journaux\n"
    "  cancel <dossier-analyse>                 demande l'arrêt d'une analyse\n"
    "  reports <dossier-analyse|échantillon>    pages de rapport d'une analyse ou d'un échantillon\n"
    "  report <dossier-analyse|échantillon> <id> une page de rapport, autonome (hors ligne)\n"
    "  annotations <fichier.gff>                données du navigateur d'annotations\n"
    "  hash <fichier>                           empreinte SHA-256 d'un fichier\n"
    "  resources                                processeurs, mémoire et budget conseillé de la machine\n"
    "  resource-plan <requete.json>             budget prévu pour une requête\n"
    "  bundle-config <base-préparée>            configuration d'outils et de bases d'une base préparée\n"
    "  auto-config <dossier>                    configuration d'outils trouvés sous un dossier\n"
    "  import-databases <installation> <pack>   installe un paquet de bases de référence\n"
    "  species-call <sortie-classifieur> <contigs> <mode>  espèce dominante d'une classification\n"
    "Options : --help (cette aide), --version\n";

// What a command says when its answer cannot be written on standard output (a full device, a
// reader gone), followed by " : " and the system's reason when there is one.
inline constexpr const char* kAnswerNotDelivered = "Réponse non transmise sur la sortie standard";
// What it says when standard output was closed when the engine started: the /dev/null that holds
// its number would swallow the answer.
inline constexpr const char* kAnswerOutputClosed =
    "Réponse non transmise : la sortie standard était fermée au démarrage du moteur";

// Runs the command named by args[0] (args exclude the program name) and returns the exit
// code. Writes nothing on `out` when the command fails. An answer that cannot be written on `out`
// fails the command (exit 1, kAnswerNotDelivered on `err`); so does every answer when
// `out_open_at_start` is false (kAnswerOutputClosed), every command then refused before it acts.
int dispatch_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     bool out_open_at_start = true);

}  // namespace orvan::engine
