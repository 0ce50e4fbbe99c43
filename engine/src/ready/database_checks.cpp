/*
 * Checks a run's tools and reference databases against what the request declares, throwing at the
 * first mismatch. check_databases drives the sequence: it picks the required tools from the sample
 * kinds, verifies tools and databases, looks for the particular files the stages need, and ends
 * with the format of each program. verify_database compares the set of files on disk with the
 * declared inventory before it hashes anything, and verify_database_copy reuses it on a private
 * copy. When the resource plan skips taxsorter, its tool and its database are left out throughout.
 */
#include "ready/database_checks.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"
#include "ready/detector_catalogue.hpp"
#include "ready/relative_paths.hpp"
#include "records/request.hpp"
#include "resources/resource_plan.hpp"
#include "runner/validate_command.hpp"
#include "text/text_fields.hpp"

namespace orvan::engine {
namespace {

constexpr const char* kNoPipeline =
    "Configuration de la chaîne ORVAN à dix étapes absente : ready_pipeline = null ; le profil orvan_ready demande "
    "les outils et les bases de la base préparée, que donne « orvan-engine bundle-config <dossier de la base> »";
constexpr const char* kMlstPaths = "Chemins de base MLST invalides";

// Needed when every sample is FASTA; the read list below holds all of these plus the tools that
// work on reads and assemble them.
const std::vector<std::string> kFastaTools = {"taxsorter", "molbench", "asmqual", "annotwell", "mlst", "lsearchn"};
const std::vector<std::string> kReadTools = {"readlens",  "readscrub",    "taxsorter", "reportfold",
                                             "graphasm",  "graphasm_bin", "molbench",  "asmqual",
                                             "annotwell", "mlst",         "lsearchn"};

// Caps each of the two lists in an inventory refusal separately: 13 absent files give 10 names,
// then "(et 3 autres)".
constexpr size_t kListedFiles = 10;

// With an error code instead of an exception, a path that cannot be examined counts as absent.
bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// Turns a missing key into a French refusal. The later `.at` calls on the chain's own databases
// rely on this lookup having passed first, as `.at` would throw std::out_of_range instead of
// base::Error.
const Database& database_of(const ReadyPipeline& pipeline, const std::string& key) {
  auto found = pipeline.databases.find(key);
  if (found == pipeline.databases.end()) throw base::Error("Base ORVAN non configurée : " + key);
  return found->second;
}

std::string mlst_lsearchdb_text(const ReadyPipeline& pipeline) { return pipeline.mlst_lsearchdb.string(); }

// A folder of a database that cannot be listed, named: the system's text alone says nothing of
// which of a dozen databases it is about.
[[noreturn]] void fail_listing(const std::filesystem::path& path, const std::error_code& ec) {
  throw base::Error(display_path(path) + ": " + platform::system_text(ec.value()));
}

// `which` is appended as it stands, so it is either empty or begins with its own space.
[[noreturn]] void refuse_database(const std::string& text, const std::string& which) {
  throw base::Error(text + which);
}

}  // namespace

// Recurses with `root` fixed and `relative` growing, so a file three folders down is recorded as
// "kingdom/Bacteria/IS" whatever the root is. Folders themselves are not recorded, so an empty one
// makes no difference to the inventory.
void list_database_files(const std::filesystem::path& root, const std::filesystem::path& relative,
                         std::set<std::string>& found) {
  std::error_code ec;
  std::filesystem::path folder = relative.empty() ? root : root / relative;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) fail_listing(folder, ec);
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::filesystem::path entry_relative = relative.empty() ? it->path().filename() : relative / it->path().filename();
    // symlink_status describes the link itself; status would follow it, and a link to a regular
    // file would pass as one.
    auto status = it->symlink_status(ec);
    if (ec) fail_listing(it->path(), ec);
    if (std::filesystem::is_directory(status)) {
      list_database_files(root, entry_relative, found);
    } else if (std::filesystem::is_regular_file(status)) {
      found.insert(entry_relative.generic_string());
    } else {
      // Links are never followed, and a pipe or device would block or mislead the digest.
      throw base::Error("Lien ou fichier spécial dans une base ORVAN : " + entry_relative.generic_string());
    }
  }
  // A failed increment makes the iterator equal to the end, which leaves the loop before its body
  // can look at `ec`. Without this test a listing cut short would pass for a complete one.
  if (ec) fail_listing(folder, ec);
}

void verify_database(const Database& database, std::string_view name, std::string_view stage) {
  // The database a refusal is about, when the caller knows its key: a bundle holds a dozen; and
  // during a run the stage it stopped, as the run's error is this text alone.
  std::string which;
  if (!name.empty()) {
    which = " (base " + std::string(name);
    if (!stage.empty()) which += ", étape " + std::string(stage);
    which += ")";
  }
  // A blank version or an empty inventory proves nothing: with no declared files, an empty folder
  // would match.
  if (trim_ascii(database.version).empty() || database.files.empty()) {
    refuse_database("Version ou inventaire de base ORVAN absent", which);
  }
  std::set<std::string> declared;
  std::vector<std::vector<std::string>> declared_components;
  for (const auto& file : database.files) {
    auto parts = plain_components(file.relative_path.string());
    // The set holds the key built from the parsed components, not the declared text, so two
    // entries that give the same key are refused as duplicates. These keys are compared directly
    // with the "/"-joined paths found on disk.
    if (!parts || !declared.insert(component_key(*parts)).second) {
      refuse_database("Chemin de base ORVAN invalide ou dupliqué : " + file.relative_path.string(), which);
    }
    // Kept in the order of database.files, so that index i below pairs a path with its declared
    // digest; the set has lost that order. The move comes after the key was built from the parts.
    declared_components.push_back(std::move(*parts));
  }
  std::set<std::string> on_disk;
  // The listing knows only paths, so its refusal is thrown again with the database and stage
  // added.
  try {
    list_database_files(database.directory, {}, on_disk);
  } catch (const base::Error& e) {
    refuse_database(e.what(), which);
  }
  if (declared != on_disk) {
    // Which files, so that the user can see what was added to or lost from the database.
    std::string message = "Inventaire de base ORVAN incomplet ou modifié : " + display_path(database.directory) + which;
    std::vector<std::string> missing, added;
    // set_difference needs both ranges sorted, which std::set guarantees. Declared minus disk
    // gives the absent files, disk minus declared the ones not in the inventory.
    std::set_difference(declared.begin(), declared.end(), on_disk.begin(), on_disk.end(), std::back_inserter(missing));
    std::set_difference(on_disk.begin(), on_disk.end(), declared.begin(), declared.end(), std::back_inserter(added));
    auto list = [&](const char* what, const std::vector<std::string>& files) {
      if (files.empty()) return;
      message += std::string(" ; ") + what + " :";
      for (size_t i = 0; i < files.size() && i < kListedFiles; ++i) message += " " + files[i];
      if (files.size() > kListedFiles) message += " (et " + std::to_string(files.size() - kListedFiles) + " autres)";
    };
    list("fichiers absents", missing);
    list("fichiers non inventoriés", added);
    // Thrown directly, as the message already carries `which`.
    throw base::Error(message);
  }
  // Hashing reads every file whole, so it comes last, once both sets of names are known to agree.
  // Digests are compared as text, so the declared one must be spelled exactly as sha256_file
  // writes it.
  for (size_t i = 0; i < database.files.size(); ++i) {
    std::string digest;
    try {
      digest = base::sha256_file(join_components(database.directory, declared_components[i]));
    } catch (const base::Error& e) {
      refuse_database(e.what(), which);
    }
    if (digest != database.files[i].sha256) {
      refuse_database("Empreinte de base modifiée : " + database.files[i].relative_path.string(), which);
    }
  }
}

void verify_database_copy(const Database& declared, const std::filesystem::path& copy, std::string_view name,
                          std::string_view stage) {
  // Only the folder changes; version, paths and digests stay those of the declared database, so
  // the copy is held to the original inventory and not to one drawn from itself.
  Database copied = declared;
  copied.directory = copy;
  try {
    verify_database(copied, name, stage);
  } catch (const base::Error& e) {
    // A copy that is not the database verified must not be read as it by a later stage either.
    std::error_code ec;
    // The error code keeps a failed removal from replacing the reason for the refusal.
    std::filesystem::remove_all(copy, ec);
    throw base::Error(std::string(kDatabaseCopyDiffers) + " " + display_path(copy) + " : " + e.what());
  }
}

bool lsearchdb_volume_missing(const std::vector<std::string>& extensions, const ReadyPipeline& pipeline) {
  // The "mlst" database must be configured before this is called.
  const auto& folder = pipeline.databases.at("mlst").directory;
  std::string base = mlst_lsearchdb_text(pipeline);
  for (const auto& extension : extensions) {
    // The extension is appended to the text, not set with replace_extension, which would cut a
    // base name that has a dot: "a.b" must give "a.b.nhr".
    if (!path_exists(folder / (base + "." + extension))) return true;
  }
  return false;
}

void check_program_format(const std::string& key, const std::filesystem::path& program) {
  int fd = ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) platform::throw_system(errno);
  // This engine starts programs of its own system: ELF files.
  unsigned char magic[4];
  size_t got = 0;
  // A read may return fewer bytes than asked or be interrupted by a signal, so it is repeated
  // until four bytes are in or the file ends.
  while (got < sizeof magic) {
    ssize_t n = ::read(fd, magic + got, sizeof magic - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
      int code = errno;
      ::close(fd);
      platform::throw_system(code);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // The file ended before its fourth byte, so there is no complete signature to compare.
  if (got < sizeof magic) throw base::Error("failed to fill whole buffer");
  // The literal is split because E is a hexadecimal digit: in "\x7fELF" the escape would take it
  // in as "\x7fE". Only these four bytes are looked at, so a script starting with "#!" is refused
  // too.
  if (std::memcmp(magic,
                  "\x7f"
                  "ELF",
                  4) != 0) {
    throw base::Error(
        key + " n'est pas un exécutable Linux ; une configuration Windows ne peut pas être lancée par ce moteur Linux");
  }
}

void check_databases(const Request& request) {
  if (request.context != "isolate") throw base::Error("La chaîne ORVAN actuelle est configurée pour les isolats");
  // A single sample of another kind is enough to require the longer read list.
  bool all_fasta = std::all_of(request.samples.begin(), request.samples.end(),
                               [](const Sample& sample) { return sample.input_kind == "fasta"; });
  const auto& required = all_fasta ? kFastaTools : kReadTools;
  ResourcePlan plan = plan_resources(request, probe_system_resources());
  const bool skip = plan.skip_taxsorter;
  if (!request.ready_pipeline) throw base::Error(kNoPipeline);
  const ReadyPipeline& pipeline = *request.ready_pipeline;

  // Tools: the required ones first, then every configured one.
  for (const auto& key : required) {
    if (skip && key == "taxsorter") continue;
    auto found = pipeline.tools.find(key);
    if (found == pipeline.tools.end()) throw base::Error("Outil ORVAN non configuré : " + key);
    verify_tool_identity(found->second);
  }
  // Covers configured tools outside the required list, such as those of the detectors; the
  // required ones are verified a second time here.
  for (const auto& [key, tool] : pipeline.tools) {
    if (skip && key == "taxsorter") continue;
    verify_tool_identity(tool);
  }

  // Databases of the chain.
  for (const char* key : {"taxsorter", "annotwell", "rrnaseek", "mlst"}) {
    if (skip && std::string_view(key) == "taxsorter") continue;
    // No stage is passed, so a refusal ends with, for example, " (base mlst)".
    verify_database(database_of(pipeline, key), key);
  }
  // A matching inventory shows only that the folder is what was declared. A declaration that
  // itself lacks one of these files would pass verify_database, hence the separate look for files
  // by name here and below.
  if (!skip) {
    const auto& folder = pipeline.databases.at("taxsorter").directory;
    for (const char* file : {"hash.tsd", "opts.tsd", "taxo.tsd"}) {
      if (!path_exists(folder / file)) throw base::Error(std::string("Base Taxsorter incomplète : ") + file);
    }
  }
  {
    const auto& folder = pipeline.databases.at("annotwell").directory;
    for (const char* path :
         {"kingdom/Bacteria/IS", "kingdom/Bacteria/AMR", "kingdom/Bacteria/sprot", "hmm/HAMAP.hmm"}) {
      if (!path_exists(folder / path))
        throw base::Error(std::string("Base Annotwell du profil actuel incomplète : ") + path);
    }
  }

  // Detectors: all four or none.
  if (detector_catalogue(request)) {
    // These keys are read with `.at`, so a true answer from detector_catalogue has to mean that
    // all four databases are configured.
    for (const char* key : {"refhits", "contigscreen", "card", "mutscan"}) {
      verify_database(pipeline.databases.at(key), key);
    }
    const auto& refhits = pipeline.databases.at("refhits").directory;
    for (const char* extension : {"name", "length.b", "seq.b", "comp.b"}) {
      std::string file = std::string("resfinder.") + extension;
      if (!path_exists(refhits / file)) throw base::Error("Index REFHITS incomplet : " + file);
    }
    const auto& screening = pipeline.databases.at("contigscreen").directory;
    for (auto database : SCREENING_DATABASES) {
      // A set the bundle could not build from a source of its own is left out whole and its
      // stage is not run; a set folder without its sequences is a broken set.
      if (!path_exists(screening / std::string(database))) continue;
      if (!path_exists(screening / std::string(database) / "sequences")) {
        throw base::Error("Base ContigScreen absente : " + std::string(database));
      }
    }
    if (!path_exists(pipeline.databases.at("card").directory / "card.json")) {
      throw base::Error("Base CARD (CARDMATCH) incomplète : card.json");
    }
    if (!path_exists(pipeline.databases.at("mutscan").directory / "config")) {
      throw base::Error("Base MutScan incomplète : config");
    }
  } else {
    // Without a full set of detectors, not even one of their tools may be configured.
    for (auto key : kDetectorToolKeys) {
      if (pipeline.tools.contains(std::string(key))) {
        throw base::Error(
            "Détecteurs ARG partiellement configurés : outils et bases REFHITS, ContigScreen, CARDMATCH et MutScan "
            "vont ensemble");
      }
    }
  }

  if (!path_exists(pipeline.databases.at("rrnaseek").directory / "bac.hmm")) {
    throw base::Error("Base Rrnaseek bactérienne absente");
  }

  std::string lsearchdb = mlst_lsearchdb_text(pipeline);
  // The order matters: the name must be non-empty and a plain relative path before it is joined to
  // the mlst folder to look for its three volume files.
  if (lsearchdb.empty() || !plain_components(lsearchdb) || lsearchdb_volume_missing({"nhr", "nin", "nsq"}, pipeline) ||
      !is_folder(pipeline.databases.at("mlst").directory / "pubmlst")) {
    throw base::Error(kMlstPaths);
  }

  // Runs over every configured tool, detectors included, and not just the required ones.
  for (const auto& [key, tool] : pipeline.tools) {
    if (skip && key == "taxsorter") continue;
    check_program_format(key, tool.path);
  }
}

}  // namespace orvan::engine
