#include "runner/stage_supervisor.hpp"

#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <orvan/base/json.hpp>
#include <string_view>
#include <vector>

#include "inputs/sequence_reader.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/process.hpp"
#include "platform/process_table.hpp"
#include "platform/system_error.hpp"
#include "runner/activity.hpp"
#include "runner/clock.hpp"
#include "runner/display_path.hpp"
#include "runner/readscrub_report.hpp"
#include "runner/run_cancel.hpp"
#include "runner/run_lifecycle.hpp"
#include "runner/stage_processes.hpp"
#include "runner/validate_command.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

// The pause between cycles; it ends early when the child does, so that a short stage is not
// held for the rest of a period.
constexpr auto kPollPeriod = std::chrono::milliseconds(250);
constexpr auto kSamplePeriod = std::chrono::seconds(1);

// Why a program ended with this status, when the system's file-size limit ("ulimit -f") is
// the cause: the signal it sends (SIGXFSZ), or the status a shell gives for a child it killed
// (128 + SIGXFSZ), which only that limit explains when it is set. The program's log then ends
// like a normal one, so the code alone would send the user looking in the wrong place.
std::optional<std::string> file_size_limit_note(std::optional<int> signal, int exit_code) {
  struct rlimit limit {};
  const bool limited = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  if (signal != SIGXFSZ && !(limited && exit_code == 128 + SIGXFSZ)) return std::nullopt;
  std::string note = " ; arrêté par la limite de taille de fichier du système (ulimit -f";
  if (limited) note += fmt::format(" : {} octets", static_cast<std::uint64_t>(limit.rlim_cur));
  return note + ") : un fichier écrit par le programme l'a atteinte";
}

// Why a program that failed may have failed when the run folder's volume is full as it ends: the
// disk filled between two of the guard's samples (another writer filled it, or the program did),
// and the program, out of room, often says nothing, its logs being on that volume. Nothing when
// the volume has room, or its free space cannot be read.
std::optional<std::string> full_disk_note(const fs::path& run_folder) {
  std::uint64_t free_disk = 0;
  try {
    free_disk = platform::free_disk_bytes(run_folder);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (free_disk >= kFreeDiskFloor) return std::nullopt;
  return fmt::format(" ; disque plein ({}) : {} libres sur le volume de {}, moins que les {} à garder libres",
                     platform::system_text(ENOSPC), readable_bytes(free_disk, SizeRounding::down),
                     display_path(run_folder), readable_bytes(kFreeDiskFloor));
}

// Why the contig filter ("seq -m N <contigs>") left its output empty when no contig reaches N
// bases: the program exits 0 and says nothing of it, so the person sees only an empty file.
// Nothing when the contigs cannot be read or one of them is long enough.
std::optional<std::string> short_contigs_reason(const std::vector<std::string>& command) {
  auto m = std::find(command.begin(), command.end(), "-m");
  if (m == command.end() || m + 1 == command.end() || command.size() < 2) return std::nullopt;
  std::uint64_t minimum = 0;
  try {
    minimum = std::stoull(*(m + 1));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::uint64_t contigs = 0, longest = 0, length = 0;
  try {
    SequenceSource source = open_sequence_reader(command.back());
    std::string line;
    while (source.read_line(line)) {
      if (!line.empty() && line[0] == '>') {
        longest = std::max(longest, length);
        length = 0;
        ++contigs;
        continue;
      }
      for (char c : line) length += c != ' ' && c != '\t' ? 1 : 0;
    }
    longest = std::max(longest, length);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (contigs == 0) return "aucun contig dans " + command.back();
  if (longest >= minimum) return std::nullopt;
  return fmt::format("aucun contig n'atteint le filtre de {} bases (le plus long en compte {}, sur {} contig{})",
                     minimum, longest, contigs, contigs > 1 ? "s" : "");
}

}  // namespace

namespace {

// The non-blank lines of the last `window` bytes of a log, their line ends and trailing blanks
// taken off; none when the log is missing or unreadable.
std::vector<std::string> last_lines(const fs::path& log, std::size_t window) {
  std::FILE* file = std::fopen(log.c_str(), "rbe");
  if (!file) return {};
  std::string bytes(window, '\0');
  if (std::fseek(file, 0, SEEK_END) == 0) {
    long size = std::ftell(file);
    if (size > static_cast<long>(window))
      std::fseek(file, size - static_cast<long>(window), SEEK_SET);
    else
      std::fseek(file, 0, SEEK_SET);
  }
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  std::vector<std::string> lines;
  std::string_view rest(bytes);
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
  }
  return lines;
}

// The last kErrorTailLines of `lines`, one text, invalid UTF-8 replaced.
std::string joined_tail(const std::vector<std::string>& lines) {
  std::string tail;
  for (size_t i = lines.size() > kErrorTailLines ? lines.size() - kErrorTailLines : 0; i < lines.size(); ++i) {
    if (!tail.empty()) tail += '\n';
    tail += lines[i];
  }
  return base::utf8::decode_lossy(tail);
}

// Whether a line reports an error: the word "error" (or "errors") written in capitals, or in any
// case followed by ":", "=" or "]" ("Error: …", "== Error ==  …", "[error] …"); not a line that
// only speaks of errors ("without read error correction").
bool says_error(std::string_view line) {
  static constexpr std::string_view kWord = "error";
  auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  for (size_t at = 0; at + kWord.size() <= line.size(); ++at) {
    bool same = true, capitals = true;
    for (size_t k = 0; k < kWord.size() && same; ++k) {
      const char c = line[at + k];
      same = std::tolower(static_cast<unsigned char>(c)) == kWord[k];
      capitals = capitals && std::isupper(static_cast<unsigned char>(c));
    }
    if (!same || (at > 0 && letter(line[at - 1]))) continue;
    size_t after = at + kWord.size();
    if (after < line.size() && (line[after] == 's' || line[after] == 'S')) ++after;
    if (after < line.size() && letter(line[after])) continue;
    if (capitals) return true;
    while (after < line.size() && line[after] == ' ') ++after;
    if (after < line.size() && (line[after] == ':' || line[after] == '=' || line[after] == ']')) return true;
  }
  return false;
}

// "SIGKILL" for 9: the name a person looks up; the number when the system has none.
std::string signal_name(int signal) {
  if (const char* abbreviation = ::sigabbrev_np(signal)) return std::string("SIG") + abbreviation;
  return std::to_string(signal);
}

}  // namespace

std::string error_log_tail(const fs::path& log) { return joined_tail(last_lines(log, kErrorTailBytes)); }

std::string output_log_errors(const fs::path& log) {
  std::vector<std::string> errors;
  for (std::string& line : last_lines(log, kOutputErrorBytes)) {
    if (says_error(line)) errors.push_back(std::move(line));
  }
  return joined_tail(errors);
}

std::uint64_t memory_budget_bytes(std::uint64_t memory_gib) {
  if (memory_gib >= (std::uint64_t{1} << 34)) return std::numeric_limits<std::uint64_t>::max();
  return memory_gib << 30;
}

std::string readable_bytes(std::uint64_t bytes, SizeRounding rounding) {
  static constexpr const char* kUnits[] = {"octets", "Kio", "Mio", "Gio", "Tio", "Pio", "Eio"};
  if (bytes < 1024) return fmt::format("{} octets", bytes);
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  // One decimal below 10 units, none above, with the decimal comma of the messages.
  const double scale = value < 10 ? 10 : 1;
  double shown = value * scale;
  shown = rounding == SizeRounding::down ? std::floor(shown)
          : rounding == SizeRounding::up ? std::ceil(shown)
                                         : std::round(shown);
  std::string text = scale == 10 ? fmt::format("{:.1f}", shown / 10) : fmt::format("{:.0f}", shown);
  if (const auto dot = text.find('.'); dot != std::string::npos) text[dot] = ',';
  if (text.ends_with(",0")) text.erase(text.size() - 2);
  return text + " " + kUnits[unit];
}

std::optional<std::string> resource_guard_message(std::uint64_t rss, std::uint64_t budget,
                                                  std::uint64_t available_memory, std::uint64_t free_disk) {
  // Each limit met, in words after the figures (the figures alone left the user to find which one it was).
  std::vector<std::string> met;
  if (free_disk < kFreeDiskFloor) {
    met.push_back("disque : " + readable_bytes(free_disk, SizeRounding::down) + " libres, moins que les " +
                  readable_bytes(kFreeDiskFloor) + " à garder libres");
  }
  if (rss > budget) {
    met.push_back("mémoire : l'étape occupe " + readable_bytes(rss, SizeRounding::up) + ", plus que le budget de " +
                  readable_bytes(budget));
  }
  if (available_memory < kAvailableMemoryFloor) {
    met.push_back("mémoire de la machine : " + readable_bytes(available_memory, SizeRounding::down) +
                  " disponibles, moins que les " + readable_bytes(kAvailableMemoryFloor) + " à garder disponibles");
  }
  if (met.empty()) return std::nullopt;
  std::string message =
      fmt::format("Garde ressources : RSS descendants={} octets, budget={}, RAM disponible={}, disque libre={}", rss,
                  budget, available_memory, free_disk);
  for (const std::string& limit : met) message += " ; " + limit;
  return message;
}

bool is_cancellation(const std::string& error) { return error.size() >= 9 && error.compare(0, 9, "CANCELLED") == 0; }

std::optional<std::string> check_expected_outputs(const std::vector<fs::path>& outputs) {
  for (const fs::path& output : outputs) {
    struct stat info {};
    if (::stat(output.c_str(), &info) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return kMissingOutput + display_path(output);
      return platform::system_text(errno);
    }
    if (!S_ISREG(info.st_mode) || info.st_size == 0) return kMissingOutput + display_path(output);
  }
  return std::nullopt;
}

platform::ProgramFile open_verified_program(const std::string& program, const std::vector<Tool>& identities) {
  if (identities.empty()) throw base::Error(tool_identity_message(program));
  for (const Tool& tool : identities) {
    if (!tool_identity_declared(tool)) throw base::Error(tool_identity_message(tool.path));
  }
  platform::ProgramFile file = platform::ProgramFile::open(program);
  const std::string digest = file.sha256();
  for (const Tool& tool : identities) {
    if (digest != tool.sha256) throw base::Error(tool_identity_message(tool.path));
  }
  return file;
}

StageOutcome supervise_stage(const SupervisedStage& stage) {
  StageOutcome outcome;
  std::optional<int> exit_code;
  std::optional<int> child_signal;
  {
    platform::SpawnOptions options;
    // The program path is used as given: "/" is this platform's separator.
    options.program = stage.command.front();
    options.arguments.assign(stage.command.begin() + 1, stage.command.end());
    options.extra_environment = stage.extra_environment;
    options.stdout_path = stage.stdout_path;
    options.stderr_path = stage.stderr_path;
    // Made beneath the folders the run holds: the logs in the sample's logs folder, a table the
    // program writes on standard output in a folder of the sample's.
    const HeldBase stdout_base = held_base_of(stage.stdout_path), stderr_base = held_base_of(stage.stderr_path);
    options.stdout_folder = stdout_base.folder;
    options.stdout_below = stdout_base.below;
    options.stderr_folder = stderr_base.folder;
    options.stderr_below = stderr_base.below;
    options.working_folder = stage.working_folder;
    std::optional<platform::ProgramFile> program;
    std::vector<platform::ProgramFile> handed_programs;
    std::optional<platform::ChildProcess> child;
    try {
      program.emplace(open_verified_program(stage.command.front(), stage.program_identities));
      options.program_file = &*program;
      for (const EnvironmentProgram& handed : stage.environment_programs) {
        for (auto& [name, value] : options.extra_environment) {
          if (name != handed.variable) continue;
          handed_programs.push_back(open_verified_program(value, handed.identities));
          const int fd = handed_programs.back().descriptor();
          value = "/proc/self/fd/" + std::to_string(fd);
          options.inherited_descriptors.push_back(fd);
        }
      }
      // Noted before the program runs, so that a crash of the engine right after the start
      // still leaves the group on record for the next history or cancel.
      // The folders checked last before the program runs: one moved or swapped for a link since
      // the stage began is said, and the program, which names its files by path, never runs there.
      options.before_program_starts = [&stage](pid_t pid) {
        note_stage_process_group(stage.run_folder, pid);
        check_held_folders_of(stage.run_folder / stage.sample_id);
      };
      child.emplace(platform::ChildProcess::spawn(options));
    } catch (const std::exception& e) {
      outcome.error = e.what();
      return outcome;
    }
    program.reset();
    handed_programs.clear();

    const std::uint64_t budget = memory_budget_bytes(stage.memory_gib);
    platform::ProcessTable table;
    auto last_sample = std::chrono::steady_clock::now();
    bool cpu_known = false;
    while (true) {
      if (stop_requested(stage.run_folder)) {
        child->kill_tree();
        outcome.error = "CANCELLED : processus arrêtés" + stop_signal_note();
        break;
      }
      try {
        exit_code = child->try_wait();
      } catch (const std::exception& e) {
        child->kill_tree();
        outcome.error = e.what();
        break;
      }
      if (exit_code) {
        child_signal = child->terminating_signal();
        break;
      }
      if (std::chrono::steady_clock::now() - last_sample < kSamplePeriod) {
        child->wait_for_end(kPollPeriod);
        continue;
      }
      table.refresh();
      std::uint64_t available = platform::available_memory_bytes();
      std::set<pid_t> tree = table.tree_of(child->pid());
      // The tree's resident memory with its memory files (each once): the assembler holds most of
      // what it keeps in such files, which its resident figure alone leaves out. The guard weighs
      // the same figure against the budget and the user reads it.
      std::uint64_t footprint = table.tree_footprint(tree);
      std::uint64_t free_disk = 0;
      try {
        free_disk = platform::free_disk_bytes(stage.run_folder);
      } catch (const std::exception& e) {
        child->kill_tree();
        outcome.error = e.what();
        break;
      }
      double cpu = table.tree_cpu_percent(tree);
      nlohmann::json activity = {
          {"updated_at", now_rfc3339()},
          {"sample_id", stage.sample_id},
          {"stage", stage.stage_name},
          {"stage_started_at", stage.started_at},
          {"pid", static_cast<std::uint64_t>(child->pid())},
          {"rss_bytes", footprint},
          {"cpu_percent", cpu_known && std::isfinite(cpu) ? nlohmann::json(cpu) : nlohmann::json(nullptr)},
          {"available_memory_bytes", available},
          {"free_disk_bytes", free_disk},
          {"budget_bytes", budget},
      };
      try {
        write_activity(stage.run_folder, activity);
      } catch (const std::exception&) {
        // A missing activity sample never stops the stage.
      }
      if (auto message = resource_guard_message(footprint, budget, available, free_disk)) {
        child->kill_tree();
        outcome.error = *message;
        break;
      }
      last_sample = std::chrono::steady_clock::now();
      cpu_known = true;
      child->wait_for_end(kPollPeriod);
    }
  }

  if (!exit_code) return outcome;
  outcome.return_code = static_cast<std::int32_t>(*exit_code);
  if (*exit_code != 0) {
    outcome.error = fmt::format("{} : code de retour {}", stage.stage_name, *exit_code);
    if (auto note = file_size_limit_note(child_signal, *exit_code)) {
      *outcome.error += *note;
    } else if (child_signal) {
      // The code of a killed program (128 + the signal) is not one it chose: say what stopped it.
      *outcome.error += " ; arrêté par le signal " + signal_name(*child_signal);
    }
    if (auto note = full_disk_note(stage.run_folder)) *outcome.error += *note;
    // The cause is in the program's own words, at the end of its error log; a program that says
    // nothing there (the assembler driver writes its "== Error ==" on standard output) gives the
    // lines of its output log that tell of an error instead.
    std::string tail = error_log_tail(through_held_folder(stage.stderr_path));
    if (!tail.empty()) {
      *outcome.error += fmt::format(" ; fin de {} :\n{}", display_path(stage.stderr_path), tail);
    } else if (stage.stdout_is_log) {
      std::string errors = output_log_errors(through_held_folder(stage.stdout_path));
      if (!errors.empty())
        *outcome.error += fmt::format(" ; erreurs dans {} :\n{}", display_path(stage.stdout_path), errors);
    }
    return outcome;
  }
  try {
    if (stage.stage_name == "readscrub" && stage.command.size() >= 2) {
      if (auto message = check_readscrub_result(stage.command)) {
        outcome.error = *message;
        return outcome;
      }
    }
    outcome.error = check_expected_outputs(stage.expected_outputs);
    if (outcome.error && stage.stage_name == "molbench" && outcome.error->starts_with(kMissingOutput)) {
      if (auto reason = short_contigs_reason(stage.command)) *outcome.error += " ; " + *reason;
    }
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
  return outcome;
}

}  // namespace orvan::engine
