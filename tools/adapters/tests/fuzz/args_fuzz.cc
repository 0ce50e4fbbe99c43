// Coverage-guided fuzzing of the adapters' argument handling. The first byte picks the road,
// the other bytes are the argument list, cut at every NUL byte. The option adapter's translation
// either refuses with a message or gives a list that holds every accepted pair translated; the
// search shim's quoting keeps the list's length and changes at most the first -db value; the
// launcher's command passes every argument on after its two of its own. Nothing is started.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "bridge.hpp"
#include "fuzz_support.hpp"
#include "launcher.hpp"
#include "orvan/adapters/process.hpp"
#include "shim.hpp"

namespace ad = orvan::adapters;
using orvan::fuzz::require;

namespace {

ad::ArgList split(const std::uint8_t* data, std::size_t size) {
  ad::ArgList args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back().push_back(static_cast<char>(data[i]));
  }
  return args;
}

void translate(const ad::ArgList& args) {
  const auto t = orvan::optbridge::translate_tbl2asn_args(args);
  if (const auto* error = std::get_if<ad::RoadError>(&t)) {
    require(!error->is_system() && !error->text().empty());
    return;
  }
  const auto& o = std::get<orvan::optbridge::TranslatedOptions>(t);
  // Pairs only, every option one of the table's, "-a" growing to six words and "-Z" to one.
  require(args.size() % 2 == 0);
  std::size_t expected = 0;
  for (std::size_t i = 0; i < args.size(); i += 2) expected += args[i] == "-a" ? 6 : args[i] == "-Z" ? 1 : 2;
  require(o.table2asn_args.size() == expected);
  require(!o.report_path.empty() || std::find(args.begin(), args.end(), "-Z") != args.end());
  const auto report = orvan::optbridge::report_name(o.input_path);
  require(report.filename().native().ends_with(".dr"));
}

void quote(const ad::ArgList& args) {
  const auto q = orvan::searchshim::quote_db_argument(args);
  if (const auto* error = std::get_if<ad::RoadError>(&q)) {
    require(!error->text().empty());
    return;
  }
  const auto& out = std::get<ad::ArgList>(q);
  require(out.size() == args.size());
  bool first_db_seen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool db_value = !first_db_seen && i > 0 && args[i - 1] == "-db";
    if (db_value) first_db_seen = true;
    if (db_value && out[i] != args[i]) {
      require(out[i] == "\"" + args[i] + "\"");
    } else {
      require(out[i] == args[i]);
    }
  }
}

void launch(const ad::ArgList& args) {
  const auto command = orvan::jarlauncher::minced_command("/opt/some folder", args);
  require(command.args.size() == args.size() + 2);
  require(command.args[0] == "-jar");
  for (std::size_t i = 0; i < args.size(); ++i) require(command.args[i + 2] == args[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ad::ArgList args = split(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      translate(args);
      break;
    case 1:
      quote(args);
      break;
    default:
      launch(args);
  }
  return 0;
}
