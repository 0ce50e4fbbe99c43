// Stopping a run: a live run gets the "CANCEL" file that its stage runner watches; a run
// whose engine is gone gets whatever its stages left running stopped; a finished run is
// refused.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvan::engine {

inline constexpr const char* kUnknownRunFolder = "Dossier d'analyse inconnu";
inline constexpr const char* kNotARunName = " : son nom doit commencer par « run- »";
inline constexpr const char* kInterruptedNothingToStop =
    "Analyse interrompue (interrupted) : son moteur s'est arrêté, rien à arrêter";

struct CancelOutcome {
  // Set when the run's engine was gone (the run is "interrupted"): the processes of the run
  // that were still alive and have been stopped, never none. Unset when "CANCEL" was written
  // for a live engine.
  std::optional<std::vector<pid_t>> stopped_processes;
};

// Requires a folder named "run-…" ("Dossier d'analyse inconnu : son nom doit commencer par
// « run- »"), not a link nor resolving outside its parent (kRefusedRunFolder), holding a regular
// "request.json" ("Dossier d'analyse inconnu"). Refuses a
// run whose latest record is "completed", "failed" or "cancelled" with "Analyse déjà terminée
// (<status>) : rien à arrêter", and a run whose engine is gone and left nothing running with
// "Analyse interrompue (interrupted) : son moteur s'est arrêté, rien à arrêter". Otherwise, when
// an engine may still run it, writes "requested\n" to "CANCEL". Throws base::Error; a system
// failure names its path.
CancelOutcome request_cancel(const std::filesystem::path& run_folder);

// The console engine's `run`: from this call on, SIGINT, SIGTERM and SIGHUP ask it to stop its
// run as the "CANCEL" file does (its stages are stopped, the run is saved "cancelled"), instead
// of ending the engine with the run's record left "running". Until the run has begun (its folder
// is about to be made) they end the engine as by default, nothing being left behind then, once
// standard error has said "Analyse arrêtée avant son début (signal SIGTERM reçu par le moteur) :
// aucun dossier d'analyse créé" (with the signal received). SIGPIPE
// is ignored (a closed reader of its standard error does not end it). The stages' programs get
// the default handling back.
void take_stop_signals();
// The console engine's `validate`: SIGINT, SIGTERM and SIGHUP end it as by default (a check
// leaves nothing behind), once standard error has said "Validation arrêtée avant sa fin (signal
// SIGTERM reçu par le moteur) : requête non validée, rien n'a été écrit" (with the signal
// received), where it used to end saying nothing.
void say_stop_signals_of_validation();
// Called by the run just before it makes its folder: a stop signal no longer ends the engine.
void begin_stoppable_run();
// The first stop signal received since, or 0.
int stop_signal_received();
// What a stop signal adds to the cancellation's text: " (signal SIGTERM reçu par le moteur)";
// empty when none was received.
std::string stop_signal_note();
// Whether the run is asked to stop: its "CANCEL" file (any entry of that name) or a stop signal.
bool stop_requested(const std::filesystem::path& run_folder);

}  // namespace orvan::engine
