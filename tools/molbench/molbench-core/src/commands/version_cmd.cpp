/*
 * Writes one constant text through an OutputWriter: run() opens the writer without a path, passes
 * it to run_version and then finishes it. The command declares no options and drops its positional
 * words, so the command line cannot change the text.
 */
#include "version_cmd.hpp"

#include "factories.hpp"

namespace orvan::molbench {

void run_version(OutputWriter& out) {
  out.write(
      "molbench 0.3.0\n"
      "built from the ORVAN ARG VIVADURIR source tree\n"
      "part of ORVAN ARG VIVADURIR, the resistance-gene analysis suite\n"
      "licence: as distributed with ORVAN ARG VIVADURIR\n");
}

namespace {

// Words after the command are ignored; the output is always standard output.
class VersionCommand final : public Command {
 public:
  std::vector<Opt> options() override { return {}; }
  void positional(const std::string&) override {}
  std::pair<std::string, std::string> positional_help() const override {
    return {"ARGS", "Positionnels ignorés (`molbench version extra` → sortie, exit 0)"};
  }
  bool validates_config() const override { return false; }
  void run() override {
    OutputWriter out(std::nullopt);
    run_version(out);
    // run_version only writes, so whoever made the writer has to finish it.
    out.finish();
  }
};

}  // namespace

std::unique_ptr<Command> make_version_command() { return std::make_unique<VersionCommand>(); }

}  // namespace orvan::molbench
