// The top-level command: its eleven subcommands and the choice of one from a parse result.
#include "orvan/protscan/config.hpp"

namespace orvan::protscan {

using cli::CommandDef;
using cli::ParseResult;

namespace {

// One row of the table below. Plain function pointers let the table be constexpr and let the row
// point straight at the records' static functions.
struct Subcommand {
  const char* name;
  const char* about;
  void (*declare)(CommandDef&);
  void (*declare_for_update)(CommandDef&);
};

// Stands in for commands without options, so that top_level can call the pointer without a null
// test. An option typed after such a command, other than help, is reported as unexpected.
void declare_nothing(CommandDef&) {}

// The row order is the order of the help listing. Each name is repeated as a string in
// command_from_parse_result and in command_update_from_parse_result, so a new row needs a branch
// in both; without the first, the matcher accepts the name and the conversion then throws.
constexpr Subcommand kSubcommands[] = {
    {"makedb", "Build PROTSCAN database from a FASTA file", MakedbArgs::declare_options,
     MakedbArgs::declare_options_for_update},
    {"lsearchp", "Align amino acid query sequences against a protein database", AlignArgs::declare_options,
     AlignArgs::declare_options_for_update},
    {"lsearchx", "Align DNA query sequences against a protein database", AlignArgs::declare_options,
     AlignArgs::declare_options_for_update},
    {"view", "View PROTSCAN alignment archive (PSA) formatted file", ViewArgs::declare_options,
     ViewArgs::declare_options_for_update},
    {"version", "Display version information", declare_nothing, declare_nothing},
    {"dbinfo", "Print information about a PROTSCAN database", DbinfoArgs::declare_options,
     DbinfoArgs::declare_options_for_update},
    {"cluster", "Cluster sequences via LinClust + Cascaded refinement (MULTITIER style)", ClusterArgs::declare_options,
     ClusterArgs::declare_options_for_update},
    {"lsearchn", "Align DNA query sequences against a DNA database (lsearchn)", LsearchnArgs::declare_options,
     LsearchnArgs::declare_options_for_update},
    {"merge", "Merge partial TSV outputs from multi-node distributed runs (F19.3)", MergeArgs::declare_options,
     MergeArgs::declare_options_for_update},
    {"getseq", "Extract sequences from a FASTA file by ID (prints to stdout or --out)", GetseqArgs::declare_options,
     GetseqArgs::declare_options_for_update},
    {"test", "Run regression tests", declare_nothing, declare_nothing},
};

CommandDef top_level(bool for_update) {
  CommandDef cmd;
  cmd.name = "protscan";
  cmd.version = kProtscanVersion;
  cmd.about = "Sensitive protein aligner (in-process protein search library)";
  cmd.groups.push_back({"Cli", {}});
  // An update may come without a subcommand, in which case the command stays as it is, so neither
  // the error nor the automatic help applies.
  cmd.subcommand_required = !for_update;
  cmd.help_on_empty = !for_update;
  for (const Subcommand& s : kSubcommands) {
    CommandDef sub;
    sub.name = s.name;
    s.declare(sub);  // the record's own declarations (and descriptions) first
    // Has to follow the declare call, which writes the record's own description into sub. For
    // cluster, the table's English sentence replaces the record's text.
    sub.about = s.about;
    // Drops the record's longer text too, so it cannot disagree with the table's description.
    sub.long_about.clear();
    cmd.subcommands.push_back(std::move(sub));
  }
  return cmd;
}

}  // namespace

// The comparison is exact and case-sensitive.
bool has_subcommand(const std::string& name) {
  for (const Subcommand& s : kSubcommands)
    if (name == s.name) return true;
  return false;
}

// Turns the chosen name into the matching alternative of Command. The two aligner commands share
// AlignArgs but are wrapped in separate types, so the choice survives in the variant. Its errors
// are bare messages; Cli::try_parse_from adds the usage text.
Command command_from_parse_result(const ParseResult& pr) {
  // The matcher sets both members together; the test also covers a result built by other code.
  if (!pr.subcommand || !pr.sub)
    throw cli::ParseError(cli::ErrorKind::MissingSubcommand, "a subcommand is required but one was not provided");
  const std::string& name = *pr.subcommand;
  const ParseResult& sub = *pr.sub;
  if (name == "makedb") return MakedbArgs::from_parse_result(sub);
  if (name == "lsearchp") return LsearchpCommand{AlignArgs::from_parse_result(sub)};
  if (name == "lsearchx") return LsearchxCommand{AlignArgs::from_parse_result(sub)};
  if (name == "view") return ViewArgs::from_parse_result(sub);
  if (name == "version") return VersionCommand{};
  if (name == "dbinfo") return DbinfoArgs::from_parse_result(sub);
  if (name == "cluster") return ClusterArgs::from_parse_result(sub);
  if (name == "lsearchn") return LsearchnArgs::from_parse_result(sub);
  if (name == "merge") return MergeArgs::from_parse_result(sub);
  if (name == "getseq") return GetseqArgs::from_parse_result(sub);
  if (name == "test") return TestCommand{};
  throw cli::ParseError(cli::ErrorKind::InvalidSubcommand, "the subcommand '" + name + "' wasn't recognized");
}

// Updates the record in place when pr names the command already held, so fields that pr does not
// contain keep their values. A different name replaces the whole command.
void command_update_from_parse_result(Command& command, const ParseResult& pr) {
  if (!pr.subcommand || !pr.sub) return;
  const std::string& name = *pr.subcommand;
  const ParseResult& sub = *pr.sub;
  // Yields whether the held type belongs to the named subcommand. The name is compared before the
  // record is touched, so a mismatch changes nothing.
  const bool same = std::visit(
      [&](auto& record) {
        using T = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<T, LsearchpCommand>) {
          if (name != "lsearchp") return false;
          record.args.update_from_parse_result(sub);
        } else if constexpr (std::is_same_v<T, LsearchxCommand>) {
          if (name != "lsearchx") return false;
          record.args.update_from_parse_result(sub);
        } else if constexpr (std::is_same_v<T, VersionCommand>) {
          // There are no fields to update, so the name alone decides.
          return name == "version";
        } else if constexpr (std::is_same_v<T, TestCommand>) {
          return name == "test";
        } else {
          // The last arm covers whatever type is not listed, at present GetseqArgs. A new record
          // type needs its own arm, or it would be taken for getseq.
          const char* own = std::is_same_v<T, MakedbArgs>     ? "makedb"
                            : std::is_same_v<T, ViewArgs>     ? "view"
                            : std::is_same_v<T, DbinfoArgs>   ? "dbinfo"
                            : std::is_same_v<T, ClusterArgs>  ? "cluster"
                            : std::is_same_v<T, LsearchnArgs> ? "lsearchn"
                            : std::is_same_v<T, MergeArgs>    ? "merge"
                                                              : "getseq";
          if (name != own) return false;
          record.update_from_parse_result(sub);
        }
        return true;
      },
      command);
  // Done after the visit, because assigning inside it would destroy the record being visited. If
  // the conversion throws, command keeps its old value.
  if (!same) command = command_from_parse_result(pr);
}

CommandDef Cli::definition() { return top_level(false); }

CommandDef Cli::definition_for_update() { return top_level(true); }

// Errors from parse, which include the help and version texts, leave untouched because they are
// already complete. Only the conversion sits in the try block; wrapping both would add a second
// error prefix and usage text to the matcher's messages.
Cli Cli::try_parse_from(const std::vector<std::string>& args) {
  const CommandDef def = definition();
  const ParseResult pr = cli::parse(def, args);
  try {
    return Cli{command_from_parse_result(pr)};
  } catch (const cli::ParseError& e) {
    // The kind is kept, so a caller can still tell the cases apart.
    throw cli::ParseError(e.kind(), "error: " + std::string(e.what()) + "\n\n" + definition().render_usage("protscan") +
                                        "\n\nFor more information, try '--help'.\n");
  }
}

}  // namespace orvan::protscan
