// The watched part of a stage: start the program, poll it every 250 ms, look for "CANCEL",
// sample the process tree once a second into "activity.json", apply the resource guard,
// and judge the result. The stage record around it is kept by run_stage.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "records/tool.hpp"

namespace orvan::engine {

inline constexpr std::uint64_t kFreeDiskFloor = 67108864;          // 64 MiB
inline constexpr std::uint64_t kAvailableMemoryFloor = 134217728;  // 128 MiB

// A program handed to the stage through an environment variable (the assembler driver's
// core): verified like the stage's own program, and passed as the /proc/self/fd path of the
// descriptor that was hashed, so that a file swapped in at its path afterwards never runs.
struct EnvironmentProgram {
  std::string variable;
  std::vector<Tool> identities;  // every declaration of the program named by the variable
};

struct SupervisedStage {
  std::filesystem::path run_folder;
  std::string sample_id;
  std::string stage_name;
  std::string started_at;            // the stage record's started_at, repeated in each activity sample
  std::vector<std::string> command;  // program first; never empty
  // Every declaration of the program in the run's request. The program is opened once,
  // hashed through that descriptor and started from it; it starts only when it has a
  // declaration and every declaration names its digest.
  std::vector<Tool> program_identities;
  std::vector<std::filesystem::path> expected_outputs;
  std::vector<std::pair<std::string, std::string>> extra_environment;
  std::vector<EnvironmentProgram> environment_programs;  // variables of extra_environment
  std::filesystem::path stdout_path;
  bool stdout_is_log = false;  // the stage's own output log, not a data file the stage writes
  std::filesystem::path stderr_path;
  std::optional<std::filesystem::path> working_folder;
  std::uint64_t memory_gib = 0;
};

struct StageOutcome {
  std::optional<std::int32_t> return_code;  // set when the program ended by itself
  std::optional<std::string> error;         // none when the stage completed
};

// Runs the program and judges it; never throws for the stage's own failures, which come
// back as the outcome's error.
StageOutcome supervise_stage(const SupervisedStage& stage);

// Opens the program once and checks its bytes against every declaration; throws base::Error
// with the identity message (or "<path>: <system text>" when it cannot be opened or read).
platform::ProgramFile open_verified_program(const std::string& program, const std::vector<Tool>& identities);

inline constexpr std::size_t kErrorTailLines = 5;
inline constexpr std::size_t kErrorTailBytes = 4096;

// The last lines (at most kErrorTailLines non-blank ones, from the last kErrorTailBytes bytes)
// of a stage's error log, invalid UTF-8 replaced; empty when the log is empty or unreadable.
std::string error_log_tail(const std::filesystem::path& log);

inline constexpr std::size_t kOutputErrorBytes = 65536;

// The lines of an output log that say "error" (in any case): the last kErrorTailLines of them,
// from its last kOutputErrorBytes bytes, invalid UTF-8 replaced; empty when none does.
std::string output_log_errors(const std::filesystem::path& log);

// memory_gib × 2^30, or the largest 64-bit value from 2^34 GiB on.
std::uint64_t memory_budget_bytes(std::uint64_t memory_gib);

// A size as a person reads it, in binary units with a decimal comma: "6,9 Mio", "64 Mio", "512 octets".
// An amount under a floor is rounded down and one over a budget up, so that it never reads as the
// limit it crossed.
enum class SizeRounding { nearest, down, up };
std::string readable_bytes(std::uint64_t bytes, SizeRounding rounding = SizeRounding::nearest);

// The guard's message when a floor or the budget is crossed, each limit met said in words after
// the figures ("Garde ressources : RSS descendants=… octets, budget=…, RAM disponible=…, disque
// libre=… ; disque : 6,8 Mio libres, moins que les 64 Mio à garder libres"); nothing otherwise.
std::optional<std::string> resource_guard_message(std::uint64_t rss, std::uint64_t budget,
                                                  std::uint64_t available_memory, std::uint64_t free_disk);

// Whether an error text marks a cancellation ("CANCELLED" as its first nine bytes).
bool is_cancellation(const std::string& error);

inline constexpr const char* kMissingOutput = "Sortie attendue absente ou vide : ";

// "Sortie attendue absente ou vide : {}" for the first missing, non-regular or empty
// output; the system's text when an existing output's metadata cannot be read.
std::optional<std::string> check_expected_outputs(const std::vector<std::filesystem::path>& outputs);

}  // namespace orvan::engine
