#include "orvan/refhits/db_switch.hpp"

#include <string>
#include <vector>

#include "orvan/base/set_switch.hpp"
#include "orvan/refhits/files.hpp"

namespace orvan::refhits {

namespace {

const base::SwitchLayout& layout() {
  // Each file with its digest record, and the records of the whole set, which switch with them.
  static const base::SwitchLayout refhits{
      "refhits",
      "# ",
      {".comp.b", ".length.b", ".name", ".seq.b", ".decon.comp.b", ".decon.b", ".comp.b.sha256", ".length.b.sha256",
       ".name.sha256", ".seq.b.sha256", ".decon.comp.b.sha256", ".set.sha256", ".decon.set.sha256"},
      ".name",
      ".comp.b",
      ".pending",
      "refhits database switch",
      false,
      false};
  return refhits;
}

// What the switch refuses ends the command with status 1, its message as it is.
template <class F>
decltype(auto) refused_as_exit(F&& f) {
  try {
    return f();
  } catch (const base::SwitchRefused& e) {
    throw ExitError(e.what(), 1);
  }
}

}  // namespace

DatabaseSwitch::DatabaseSwitch(const std::string& prefix, const std::vector<std::string>& replaced,
                               const std::vector<std::string>& removed)
    : base::DatabaseSwitch(layout(), prefix, replaced, removed) {}

void DatabaseSwitch::put_in_place() {
  refused_as_exit([&] { base::DatabaseSwitch::put_in_place(); });
}

void DatabaseSwitch::finish() {
  refused_as_exit([&] { base::DatabaseSwitch::finish(); });
}

void switch_database(const std::string& prefix, const std::vector<std::string>& replaced,
                     const std::vector<std::string>& removed) {
  refused_as_exit([&] { base::switch_database(layout(), prefix, replaced, removed); });
}

void finish_interrupted_switch(const std::string& prefix, std::FILE* say) {
  refused_as_exit([&] { base::finish_interrupted_switch(layout(), prefix, say); });
}

DatabaseFiles open_database_files(const std::string& prefix) { return base::open_database_files(layout(), prefix); }

// A function-try-block: what the base class refuses leaves as the command's exit.
DatabaseReading::DatabaseReading(const std::vector<std::string>& prefixes, std::FILE* say) try : base
  ::DatabaseReading(layout(), prefixes, say) {}
catch (const base::SwitchRefused& e) {
  throw ExitError(e.what(), 1);
}

DatabaseWriting::DatabaseWriting(const std::string& prefix, std::FILE* say) try : base
  ::DatabaseWriting(layout(), prefix, say) {}
catch (const base::SwitchRefused& e) {
  throw ExitError(e.what(), 1);
}

}  // namespace orvan::refhits
