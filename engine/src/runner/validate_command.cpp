#include "runner/validate_command.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <orvan/base/json.hpp>

#include "inputs/fingerprint.hpp"
#include "inputs/request_validation.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/system_error.hpp"
#include "ready/bundle_check.hpp"
#include "ready/database_checks.hpp"
#include "records/request.hpp"
#include "records/resources.hpp"
#include "resources/resource_plan.hpp"
#include "runner/display_path.hpp"
#include "runner/file_text.hpp"
#include "runner/record_budget.hpp"
#include "runner/stage_writes.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

void check_tool(const std::optional<Tool>& tool, const char* absent_message) {
  if (!tool) throw base::Error(absent_message);
  verify_tool_identity(*tool);
}

bool plain_relative(const fs::path& path) {
  if (path.empty() || path.has_root_path()) return false;
  for (const auto& part : path) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

void check_marker_database(const Request& request) {
  if (!request.amr_database) throw base::Error("Base MarkerHuntPlus versionnée non configurée");
  const Database& db = *request.amr_database;
  if (base::utf8::trim(db.version).empty() || db.files.empty()) throw base::Error("Version ou inventaire de base absent");
  // The file the refusal is about, as the inventory names it.
  auto bad_manifest = [](const fs::path& relative) {
    return base::Error("Manifest de base invalide ou empreinte différente : " + relative.string());
  };
  std::set<fs::path> declared;
  for (const DatabaseFile& file : db.files) {
    fs::path relative = file.relative_path;
    if (!plain_relative(relative)) throw bad_manifest(relative);
    if (!declared.insert(relative).second) throw bad_manifest(relative);
    if (sha256_file(fs::path(db.directory) / relative) != file.sha256) throw bad_manifest(relative);
  }
  std::set<fs::path> found;
  collect_inventory_files(db.directory, fs::path(), found);
  if (found != declared) throw base::Error("L'inventaire doit couvrir tous les fichiers de la base");
  std::string version = read_utf8_file(fs::path(db.directory) / "version.txt");
  if (base::utf8::trim(version) != db.version) throw base::Error("Version déclarée de base différente de version.txt");
  if (request.tools.lsearch_directory) {
    // The marker finder starts these programs from that folder by their names on this system,
    // which carry no ".exe".
    for (const char* program : {"lsearchn", "lsearchp", "lsearchx"}) {
      struct stat info {};
      fs::path path = fs::path(*request.tools.lsearch_directory) / program;
      if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw base::Error("LSEARCH incomplet dans le répertoire configuré");
      }
    }
  }
}

bool within(const fs::path& path, const fs::path& folder) {
  auto [stop, rest] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return stop == folder.end();
}

// The folders a run must never write into: the installed bundle (found above its programs by its
// manifest) and every reference database. A run folder there would change the files the next
// requests check, and every later request would be refused.
std::vector<fs::path> installed_folders(const Request& request) {
  std::vector<fs::path> folders;
  std::vector<fs::path> programs;
  auto add = [&](const fs::path& folder) {
    std::error_code ec;
    fs::path resolved = fs::canonical(folder, ec);
    if (!ec) folders.push_back(std::move(resolved));
  };
  for (const auto* tool :
       {&request.tools.readscrub, &request.tools.graphasm, &request.tools.graphasm_bin, &request.tools.markerhunt}) {
    if (*tool) programs.push_back((*tool)->path);
  }
  if (request.tools.lsearch_directory) programs.push_back(*request.tools.lsearch_directory / "lsearchn");
  if (request.amr_database) add(request.amr_database->directory);
  if (request.ready_pipeline) {
    for (const auto& [key, tool] : request.ready_pipeline->tools) programs.push_back(tool.path);
    for (const auto& [key, database] : request.ready_pipeline->databases) add(database.directory);
  }
  for (const fs::path& program : programs) {
    std::error_code ec;
    fs::path folder = fs::canonical(program, ec).parent_path();
    for (; !ec && !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
      std::error_code absent;
      if (fs::is_regular_file(folder / kNativeBundleFile, absent)) {
        folders.push_back(folder);
        break;
      }
    }
  }
  return folders;
}

void check_output_outside_installation(const Request& request, const fs::path* held) {
  std::error_code ec;
  const fs::path output = held ? *held : fs::canonical(request.output_parent, ec);
  if (ec) return;  // the writability check says why
  for (const fs::path& folder : installed_folders(request)) {
    if (within(output, folder)) {
      throw base::Error("Dossier de résultats dans l'installation ORVAN : " + display_path(request.output_parent) +
                        " est dans " + display_path(folder) +
                        " ; choisissez un dossier hors de la base préparée et de ses bases de référence");
    }
  }
}

// Whether the planner's problem is about an input file ("<path> : <system text>") that the
// sample check has reported too, under that sample's files.
bool input_said_with_its_field(const Request& request, const std::string& plan_problem,
                               const std::vector<std::string>& problems) {
  for (std::size_t i = 0; i < request.samples.size(); ++i) {
    const std::string field = "samples[" + std::to_string(i) + "].files = ";
    for (const fs::path& file : request.samples[i].files) {
      if (!plan_problem.starts_with(display_path(file) + " : ")) continue;
      for (const std::string& line : problems) {
        if (line.starts_with(field)) return true;
      }
    }
  }
  return false;
}

// Whether the plan stops on the trimmer's memory (and not on the machine's memory before it).
bool trimmer_budget_blocks(const Request& request, const Resources& machine, const ResourcePlan& plan) {
  const std::uint64_t memory = request.memory_gib;
  if (memory == 0 || memory >= (std::uint64_t{1} << 34) || (memory << 30) > machine.available_memory_bytes)
    return false;
  return memory < plan.readscrub_estimated_memory_gib;
}

// Whether the chain's trimmer is the program its digest names (true when the chain has none).
bool ready_trimmer_identity_holds(const Request& request) {
  if (request.profile != "orvan_ready" || !request.ready_pipeline) return true;
  const auto found = request.ready_pipeline->tools.find("readscrub");
  if (found == request.ready_pipeline->tools.end()) return true;
  try {
    verify_tool_identity(found->second);
    return true;
  } catch (const base::Error&) {
    return false;
  }
}

}  // namespace

// White space here is Unicode's, as everywhere a version is read (a no-break space is blank).
bool tool_identity_declared(const Tool& tool) {
  return !base::utf8::trim(tool.version).empty() && tool.sha256.size() == 64;
}

std::string tool_identity_message(const fs::path& program) {
  return "Identité/version déclarée invalide du binaire " + base::utf8::decode_lossy(program.string());
}

void verify_tool_identity(const Tool& tool) {
  if (tool_identity_declared(tool) && sha256_file(tool.path) == tool.sha256) return;
  throw base::Error(tool_identity_message(tool.path));
}

void check_output_folder_writable(const fs::path& output_parent, const fs::path* held) {
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  fs::path probe =
      (held ? *held : output_parent) / (".orvan-probe-" + std::to_string(::getpid()) + "-" + std::to_string(stamp));
  if (::mkdir(probe.c_str(), 0700) != 0) {
    throw base::Error("Dossier de sortie non inscriptible : " + display_path(output_parent) + ": " +
                      platform::system_text(errno));
  }
  ::rmdir(probe.c_str());
}

void collect_inventory_files(const fs::path& base, const fs::path& relative, std::set<fs::path>& found) {
  std::error_code ec;
  fs::directory_iterator it(relative.empty() ? base : base / relative, ec);
  if (ec) platform::throw_system(ec.value());
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) platform::throw_system(ec.value());
    fs::path child = relative.empty() ? it->path().filename() : relative / it->path().filename();
    auto status = it->symlink_status(ec);
    if (ec) platform::throw_system(ec.value());
    if (fs::is_symlink(status)) {
      throw base::Error("Les bases doivent contenir des fichiers réguliers, sans lien symbolique : " + child.string());
    }
    if (fs::is_directory(status)) {
      collect_inventory_files(base, child, found);
    } else {
      found.insert(child);
    }
  }
  if (ec) platform::throw_system(ec.value());
}

std::vector<std::vector<ValidatedFile>> validate_command(const Request& request, const fs::path* output_folder) {
  // Every problem at once, so that a request is mended in one round: each check adds its own.
  std::vector<std::string> problems;
  auto check = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (const base::Error& e) {
      problems.emplace_back(e.what());
    }
  };
  const Resources machine = probe_system_resources();
  check([&] {
    ResourcePlan plan = plan_resources(request, machine);
    if (!plan.blocking_message) return;
    // The trimmer's memory is planned from its program's digest: with a digest that is not the
    // program's, the plan speaks of an unknown program, and the program check that follows says
    // what is wrong. The plan's warning would only come first and mislead.
    if (trimmer_budget_blocks(request, machine, plan) && !ready_trimmer_identity_holds(request)) return;
    throw base::Error(*plan.blocking_message);
  });
  const bool plan_failed = !problems.empty();
  auto inputs = validate_request_problems(
      request, machine, problems,
      [&](const std::vector<std::vector<ValidatedFile>>& validated, std::uint64_t block) {
        return estimate_run_records(request, validated, block);
      },
      [&](const std::vector<std::vector<ValidatedFile>>& validated) {
        return estimate_stage_writes(request, validated);
      });
  // An input the planner could not measure is said once, by the sample check, with its field.
  if (plan_failed && input_said_with_its_field(request, problems.front(), problems)) problems.erase(problems.begin());
  if (problems.empty()) {
    // Where the run may not go is known without touching the folder: the writability probe
    // is made only in a folder outside the installation, so that nothing is written there.
    check([&] { check_output_outside_installation(request, output_folder); });
    if (problems.empty()) check([&] { check_output_folder_writable(request.output_parent, output_folder); });
  }
  bool fasta_only = true;
  for (const auto& sample : request.samples) {
    if (sample.input_kind != "fasta") fasta_only = false;
  }
  if (request.profile == "orvan_ready") {
    check([&] { check_databases(request); });
    if (request.tools.markerhunt || request.amr_database) {
      check([&] { check_tool(request.tools.markerhunt, "Binaire MarkerHuntPlus non configuré"); });
      check([&] { check_marker_database(request); });
    }
  } else if (request.profile == "arg_detection") {
    if (fasta_only) {
      check([&] { check_tool(request.tools.markerhunt, "Binaire MarkerHuntPlus non configuré"); });
    } else {
      check([&] { check_tool(request.tools.readscrub, "Binaire readscrub non configuré"); });
      check([&] { check_tool(request.tools.markerhunt, "Binaire MarkerHuntPlus non configuré"); });
      check([&] { check_tool(request.tools.graphasm, "Binaire GraphAsm driver non configuré"); });
      check([&] { check_tool(request.tools.graphasm_bin, "Binaire GraphAsm core non configuré"); });
      if (request.context != "isolate")
        problems.emplace_back("Assemblage reads mixtes non activé dans ce profil initial");
    }
    check([&] { check_marker_database(request); });
  } else if (!fasta_only) {
    check([&] { check_tool(request.tools.readscrub, "Binaire readscrub non configuré"); });
  }
  if (!problems.empty()) throw base::Error(joined_problems(problems));
  return inputs;
}

}  // namespace orvan::engine
