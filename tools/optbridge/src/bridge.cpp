#include "bridge.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::optbridge {
namespace fs = std::filesystem;
using adapters::RoadError;

namespace {
constexpr const char* kNonUtf8 = "non-UTF8 option";
constexpr const char* kMissingValue = "missing option value";
constexpr const char* kUnsupported = "unsupported tbl2asn adapter option: ";
constexpr const char* kNoReport = "-Z missing";
constexpr const char* kNoInput = "-i missing";

// The file the successor takes beside its input under the input's name with another extension
// (the report's naming rule).
fs::path companion(const fs::path& input, const std::string& extension) {
  const std::string name = input.filename().native();
  const auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return input.parent_path() / (stem + "." + extension);
}

// What the successor reads: the input and the files it takes beside it by name (the feature
// table, source qualifiers, quality scores, proteins, RNA, protein names and comments).
std::vector<fs::path> successor_inputs(const fs::path& input) {
  std::vector<fs::path> read{input};
  for (const char* ext : {"tbl", "src", "qvl", "pep", "rna", "pr", "cmt"}) read.push_back(companion(input, ext));
  return read;
}
}  // namespace

std::variant<TranslatedOptions, RoadError> translate_tbl2asn_args(const adapters::ArgList& args) {
  TranslatedOptions t;
  bool have_report = false, have_input = false;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string& option = args[i];
    if (!adapters::is_text(option)) return RoadError::message(kNonUtf8);
    // Every option takes a value: a last argument has none, whatever it names.
    if (i + 1 >= args.size()) return RoadError::message(kMissingValue);
    const std::string& value = args[i + 1];
    auto append = [&](std::initializer_list<std::string> more) {
      t.table2asn_args.insert(t.table2asn_args.end(), more.begin(), more.end());
    };
    if (option == "-a" && value == "r10k") {
      append({"-a", "s", "-gaps-min", "10", "-gaps-unknown", "100"});
    } else if (option == "-M" && value == "n") {
      append({"-M", "n"});
    } else if (option == "-V" || option == "-l" || option == "-N" || option == "-y" || option == "-i") {
      append({option, value});
      if (option == "-i") {
        t.input_path = value;
        have_input = true;
      }
    } else if (option == "-Z") {
      append({"-Z"});
      t.report_path = value;
      have_report = true;
    } else {
      return RoadError::message(kUnsupported + option + " " + base::utf8::decode_lossy(value));
    }
  }
  if (!have_report) return RoadError::message(kNoReport);
  if (!have_input) return RoadError::message(kNoInput);
  return t;
}

fs::path report_name(const fs::path& input) { return companion(input, "dr"); }

adapters::RoadResult run_table2asn(const adapters::ArgList& args) {
  auto translated = translate_tbl2asn_args(args);
  if (auto* error = std::get_if<RoadError>(&translated)) return *error;
  auto& t = std::get<TranslatedOptions>(translated);
  // The report copy must never replace a file the successor read.
  try {
    base::refuse_outputs_over_inputs(successor_inputs(t.input_path), {t.report_path});
  } catch (const base::Error& e) {
    return RoadError::message(e.chain());
  }
  auto folder = adapters::launcher_dir();
  if (auto* error = std::get_if<RoadError>(&folder)) return *error;
  const auto result =
      adapters::run_and_wait({adapters::join_name(std::get<fs::path>(folder), kSuccessor), t.table2asn_args});
  if (std::holds_alternative<RoadError>(result)) return result;

  // Whatever the successor's code, its report goes where the old tool put it.
  const fs::path report = report_name(t.input_path);
  std::error_code ec;
  if (fs::is_regular_file(report, ec) && !ec) {
    try {
      base::write_file_atomic(t.report_path, base::read_file(report));
    } catch (const base::Error& e) {
      // A failed copy is told by the system's own text, as every system failure of the adapter.
      if (e.os_error() != 0) return RoadError::system(e.os_error());
      return RoadError::message(e.chain());
    }
  }
  return result;
}

}  // namespace orvan::optbridge
