#include "runner/run_cancel.hpp"

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string_view>

#include "orvan/base/error.hpp"
#include "platform/whole_file.hpp"
#include "runner/display_path.hpp"
#include "runner/run_history.hpp"
#include "runner/stage_processes.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

// The marker is a new file renamed into place: a pipe or a link there is refused (the user is
// told), and a file with other names (a hard link to a file outside the run folder) is replaced,
// never written through.
void write_cancel_file(const fs::path& path) {
  try {
    platform::refuse_link_or_special(path);
  } catch (const base::Error& e) {
    throw base::Error(display_path(path) + ": " + e.what());
  }
  platform::replace_file(path, "requested\n");
}

bool finished(const std::string& status) {
  return status == "completed" || status == "failed" || status == "cancelled";
}

volatile std::sig_atomic_t received_stop = 0;
volatile std::sig_atomic_t run_begun = 0;
volatile std::sig_atomic_t stopped_before_run = 0;

// What a stop signal that ends the engine before its run has begun says: there is no run folder
// to save a cancellation in.
std::string_view stopped_before_run_text(int signal) {
  switch (signal) {
    case SIGINT:
      return "Analyse arrêtée avant son début (signal SIGINT reçu par le moteur) : aucun dossier d'analyse créé\n";
    case SIGTERM:
      return "Analyse arrêtée avant son début (signal SIGTERM reçu par le moteur) : aucun dossier d'analyse créé\n";
    case SIGHUP:
      return "Analyse arrêtée avant son début (signal SIGHUP reçu par le moteur) : aucun dossier d'analyse créé\n";
    default:
      return "Analyse arrêtée avant son début (signal reçu par le moteur) : aucun dossier d'analyse créé\n";
  }
}

// What it says when it ends `validate`: the check did not end, and a check writes nothing.
std::string_view stopped_validation_text(int signal) {
  switch (signal) {
    case SIGINT:
      return "Validation arrêtée avant sa fin (signal SIGINT reçu par le moteur) : requête non validée, rien n'a été "
             "écrit\n";
    case SIGTERM:
      return "Validation arrêtée avant sa fin (signal SIGTERM reçu par le moteur) : requête non validée, rien n'a "
             "été écrit\n";
    case SIGHUP:
      return "Validation arrêtée avant sa fin (signal SIGHUP reçu par le moteur) : requête non validée, rien n'a été "
             "écrit\n";
    default:
      return "Validation arrêtée avant sa fin (signal reçu par le moteur) : requête non validée, rien n'a été écrit\n";
  }
}

volatile std::sig_atomic_t validating = 0;

// Async-signal-safe calls only.
extern "C" void on_stop_signal(int signal) {
  if (run_begun == 0) {
    // Said once, even when a second signal of another kind comes before the first has ended it.
    if (stopped_before_run == 0) {
      stopped_before_run = 1;
      const std::string_view text = validating ? stopped_validation_text(signal) : stopped_before_run_text(signal);
      if (::write(STDERR_FILENO, text.data(), text.size()) < 0) {
        // Nothing more can be said: the engine ends as the signal asks.
      }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  if (received_stop == 0) received_stop = signal;
}

void handle_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  ::sigemptyset(&action.sa_mask);
  // Interrupted system calls resume: the engine notices the request at its next look, as it
  // notices the "CANCEL" file, never in the middle of writing a record.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace

void take_stop_signals() {
  handle_stop_signals();
  // A Ctrl-C reaches every program of the terminal's pipeline: a reader of the engine's standard
  // error that it ended must not end the engine at its next line, before the run is saved.
  ::signal(SIGPIPE, SIG_IGN);
}

void say_stop_signals_of_validation() {
  validating = 1;
  handle_stop_signals();
}

void begin_stoppable_run() { run_begun = 1; }

int stop_signal_received() { return received_stop; }

std::string stop_signal_note() {
  const int signal = received_stop;
  if (signal == 0) return {};
  const char* abbreviation = ::sigabbrev_np(signal);
  const std::string name = abbreviation ? std::string("SIG") + abbreviation : std::to_string(signal);
  return " (signal " + name + " reçu par le moteur)";
}

bool stop_requested(const fs::path& run_folder) {
  if (received_stop != 0) return true;
  struct stat info {};
  return ::lstat((run_folder / "CANCEL").c_str(), &info) == 0;
}

CancelOutcome request_cancel(const fs::path& run_folder) {
  // Only a run folder the engine made: named as a run, not a link to some other folder (whose
  // processes a stop would reach).
  if (!has_run_name(run_folder)) throw base::Error(std::string(kUnknownRunFolder) + kNotARunName);
  if (auto refusal = run_folder_refusal(run_folder)) throw base::Error(*refusal);
  struct stat info {};
  if (::stat((run_folder / "request.json").c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw base::Error(kUnknownRunFolder);
  }
  CancelOutcome outcome;
  RunFolderState state = settle_run_folder(run_folder);
  if (!state.damage && state.run && finished(state.run->status)) {
    throw base::Error("Analyse déjà terminée (" + state.run->status + ") : rien à arrêter");
  }
  if (!state.damage && state.run && state.engine_gone) {
    // Its engine is gone: only what its stages left running can still be stopped, and the
    // user is told that the run was interrupted, not that a stop was passed on.
    outcome.stopped_processes = stop_leftover_processes(run_folder);
    if (outcome.stopped_processes->empty()) throw base::Error(kInterruptedNothingToStop);
    return outcome;
  }
  // An engine may be running it (or about to write its first record): it stops at its
  // next look at this file.
  write_cancel_file(run_folder / "CANCEL");
  return outcome;
}

}  // namespace orvan::engine
