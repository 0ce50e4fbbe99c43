#pragma once

// The writers of a run's outputs: the General Statistics step, the page, the data JSON and the
// files of the data folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "reportfold/report/state.hpp"

namespace orvan::reportfold::report {

void prepare_general_stats();
// The page text, or a failure text.
std::variant<std::string, std::string> render_report();
// Raw-data name -> merged table: the recorded names in order, then tables saved without a name.
Json saved_raw_data_json(const Report& report);
// The data JSON text, or a failure text.
std::variant<std::string, std::string> build_data_json();
// Nothing on success, else a text that begins "Failed to". With --force the page and data folder
// at the names are replaced together, once the new ones are complete; a failure keeps them.
std::optional<std::string> write_report(const std::filesystem::path& out, const std::string& html,
                                        const std::string& json);
// The folder of the program's own beside a new data folder named `data_dir_name`, where the page
// and the data folder are made before they take their names: "." + the name + ".reportfold_partial".
// A run clears what a killed one left there; the file search never enters a folder of this form.
std::string staging_folder_name(const std::string& data_dir_name);
bool is_staging_folder_name(const std::string& name);
// What `clear_stopped_runs` did: the data folders it removed, and those it could not remove whole,
// each kept with its staging folder and the system's reason.
struct StoppedRuns {
  struct Kept {
    std::filesystem::path data_dir, stage;
    std::string reason;
  };
  std::vector<std::filesystem::path> removed;
  std::vector<Kept> kept;
};
// The file by which a new data folder is known for its run's until the page has its name: it holds
// the same random text as that run's staging folder.
inline constexpr std::string_view kRunMark = ".reportfold_mark";
// What runs killed before their end left in the output folder `out`, where it is provably theirs. A
// staging folder goes when it holds only what the program puts there (the run's mark first, then the
// page and the data folder, this one marked alike and holding only what `own_data` accepts). Where it
// holds the page without the data folder (the data folder had taken its name, the page not yet),
// that data folder goes with it when it carries the same mark, no page in `out` names it and
// `own_data` accepts it; otherwise both stay (the names of a new run are numbered past them). A
// data folder whose removal fails keeps its staging folder, so that a later run still knows it
// for one to clear. Where it holds the data folder that a forced run was replacing, that one goes
// back to its name unless the new page had taken its own (then it goes).
// The caller makes sure no other run is writing in `out` meanwhile.
StoppedRuns clear_stopped_runs(const std::filesystem::path& out,
                               const std::function<bool(const std::filesystem::path&)>& own_data);
// Every file `write_report` may write into the output folder `out` (some only when their
// content turns out not to be empty), as the configuration and the report state name them now.
std::vector<std::filesystem::path> output_files(const std::filesystem::path& out);
// Both write into `data_dir`; their messages name the files below `shown` (the folder they will be
// found in, when `data_dir` is where they are made first), `data_dir` when it is empty.
std::optional<std::string> write_sidecar_files(const std::filesystem::path& data_dir,
                                               const std::filesystem::path& shown = {});
std::optional<std::string> write_raw_data_files(const std::filesystem::path& data_dir,
                                                const std::filesystem::path& shown = {});
// The tables saved under one name merged in save order (a sample met again keeps its place).
Json merged_raw_data(const std::vector<Json>& tables);
// The tables saved under a recorded name, if any.
const std::vector<Json>* saved_tables(const Report& report, const RawDataName& name);
// A sample-keyed table as tab-separated text (rows in byte order of their keys), or nothing when a
// row value cannot be tabulated.
std::optional<std::string> data_file_tsv(const Json& rows);
// Sort key of a version text: pieces between ".", "-", "+" and "_", numbers by value.
std::vector<std::tuple<int, std::uint64_t, std::string>> version_key(const std::string& version);
// Group (the module's display name) -> program -> distinct versions, newest first.
Json software_versions_by_group(const Report& report);

// The cited publications: module anchor -> its DOIs, in module order (an anchor met again takes the
// later list at its first place); modules without DOIs are left out.
std::vector<std::pair<std::string, std::vector<std::string>>> citations_by_label(const Report& report);

// "/" and the path's kept components after "." and ".." are resolved against the current folder.
std::string py_abspath(const std::string& path);

}  // namespace orvan::reportfold::report
