// The genecall command line: one option per field of Args.
#include "orvan/genecall/cli.hpp"

#include <functional>
#include <optional>

#include "orvan/base/cli.hpp"
#include "orvan/base/decimal_integer.hpp"
#include "orvan/base/thread_pool.hpp"

namespace orvan::genecall {
namespace {

// Maps the command line onto Args by binding each option to a field, so that parsing writes
// straight into the struct. command builds the parser around an Args object supplied by its
// caller, and that object must stay in place for as long as the parser is used. from_arg_matches
// parses into fresh defaults, while update_from_arg_matches parses into a copy and carries over
// only the options that were given.
constexpr const char* kAbout = "GeneCall, un chercheur de gènes procaryotes par programmation dynamique";

// Pointers to the options registered on the app, collected so that they can be grouped together.
// Nothing here frees them.
struct Opts {
  base::cli::Option* input;
  base::cli::Option* output;
  base::cli::Option* aa_file;
  base::cli::Option* nuc_file;
  base::cli::Option* start_file;
  base::cli::Option* train_file;
  base::cli::Option* output_format;
  base::cli::Option* trans_table;
  base::cli::Option* mode;
  base::cli::Option* closed;
  base::cli::Option* mask;
  base::cli::Option* force_nonsd;
  base::cli::Option* quiet;
};

// The returned function holds a reference to the field, so the Args it belongs to must not move or
// die before parsing is done. A path option that is not given leaves its optional as it was.
std::function<void(const std::string&)> path_setter(std::optional<std::filesystem::path>& field) {
  return [&field](const std::string& v) { field = std::filesystem::path(v); };
}

Opts add_options(base::cli::App& app, Args& a) {
  Opts o{};
  // One row per path option. `slot` points at the Opts member that receives the new option, which
  // lets a single loop register them all.
  struct PathOption {
    base::cli::Option** slot;
    std::optional<std::filesystem::path>* field;
    const char* names;
    const char* help;
    const char* value;
  };
  const PathOption paths[] = {
      {&o.input, &a.input, "-i,--input", "Fichier FASTA/Genbank d'entrée (défaut : stdin)", "INPUT"},
      {&o.output, &a.output, "-o,--output", "Fichier de sortie (défaut : stdout)", "OUTPUT"},
      {&o.aa_file, &a.aa_file, "-a,--aa-file", "Écrire les traductions protéiques dans ce fichier", "AA_FILE"},
      {&o.nuc_file, &a.nuc_file, "-d,--nuc-file", "Écrire les séquences nucléotidiques des gènes dans ce fichier",
       "NUC_FILE"},
      {&o.start_file, &a.start_file, "-s,--start-file",
       "Écrire tous les starts potentiels (avec scores) dans ce fichier", "START_FILE"},
      {&o.train_file, &a.train_file, "-t,--train-file", "Lire/écrire un fichier d'entraînement (.trn)", "TRAIN_FILE"},
  };
  for (const auto& p : paths) {
    *p.slot = app.add_option_function(p.names, path_setter(*p.field), p.help)->type_name(p.value);
  }
  o.output_format =
      app.add_option("-f,--output-format", a.output_format, "Format de sortie : gbk (défaut), gff, sco, gca")
          ->type_name("OUTPUT_FORMAT")
          ->capture_default_str();
  o.trans_table = app.add_option("-g,--trans-table", a.trans_table, "Table de traduction génétique (défaut : 11)")
                      ->type_name("TRANS_TABLE")
                      ->transform(base::cli::Validator(
                          [](std::string& v) {
                            // A decimal integer, handed on in plain digits: the parser alone would
                            // read an empty text as 0 and a leading 0 as octal ("010" as 8).
                            const auto n = base::parse_decimal_integer<std::int32_t>(v);
                            // The validator's return value is the error message, and an empty
                            // string means the value is accepted. The text in v is rewritten in
                            // place, and the parser converts that new text.
                            if (!n) return "entier décimal attendu : " + v;
                            v = std::to_string(*n);
                            return std::string();
                          },
                          "INT"))
                      ->capture_default_str();
  o.mode = app.add_option("-p,--mode", a.mode, "Mode : single (s/0) ou meta (m/1) — défaut : single")
               ->type_name("MODE")
               ->capture_default_str();
  o.closed = app.add_flag("-c,--closed", a.closed, "Extrémités fermées (interdire les gènes qui débordent)");
  o.mask = app.add_flag("-m,--mask", a.mask, "Masquer les runs de N (ne pas construire de gènes à travers)");
  o.force_nonsd = app.add_flag("-n,--force-nonsd", a.force_nonsd, "Forcer le mode non-SD (bypass Shine-Dalgarno)");
  o.quiet = app.add_flag("-q,--quiet", a.quiet, "Mode silencieux (supprime la sortie stderr)");
  // Gathers the options under one heading in the help text. An option added above must be listed
  // here too, or it will appear outside the group.
  for (auto* opt : {o.input, o.output, o.aa_file, o.nuc_file, o.start_file, o.train_file, o.output_format,
                    o.trans_table, o.mode, o.closed, o.mask, o.force_nonsd, o.quiet}) {
    opt->group("Args");
  }
  return o;
}

// Drops argv[0], the program name, and reverses the rest: "genecall -p meta" becomes {"meta",
// "-p"}. With argc 0 or 1 the list is empty.
std::vector<std::string> arguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);  // the parser takes them reversed
  return args;
}

}  // namespace

// Starts from the library-call defaults and changes only what differs on the command line: gbk
// output and messages switched on. These values must be set before command runs, because
// capture_default_str records the field values of that moment for the help text.
Args command_line_defaults() {
  Args a = Args::for_lib_call();
  a.output_format = "gbk";
  a.quiet = false;
  return a;
}

// Returns a parser that writes into `args`, so the caller must keep that object alive and in place
// until parsing is over.
std::unique_ptr<base::cli::App> command(Args& args) {
  // Appended rather than added: GCC 12 misreads "std::string(...) + ..." inlined here as an
  // out-of-bounds copy (-Warray-bounds).
  std::string about = kAbout;
  about +=
      ".\n\nManually build this struct in lib-call mode :\n\n"
      "  Args a = Args::for_lib_call(); a.input = \"contigs.fna\"; a.aa_file = \"predicted.faa\";\n"
      "  a.mode = \"single\"; a.output_format = \"gff\"; a.trans_table = 11; a.quiet = true; "
      "run(a);";
  auto app = std::make_unique<base::cli::App>(about, "genecall");
  app->set_version_flag("-V,--version", kVersion);
  add_options(*app, args);
  return app;
}

// Builds a complete Args from defaults plus command line. The parse call is not wrapped, so
// anything it throws goes on to the caller and no Args is returned.
Args from_arg_matches(int argc, const char* const* argv) {
  Args a = command_line_defaults();
  auto app = command(a);
  auto args = arguments(argc, argv);
  app->parse(args);
  // The program has no thread option: it runs on the count the engine gives the stage that
  // starts it, one thread without that, never more than the cores it may use.
  a.threads = static_cast<std::uint32_t>(base::usable_threads(0, 1));
  return a;
}

// Applies a command line on top of existing settings. Parsing works on a copy, so if it throws,
// args is unchanged. The thread count is left alone.
void update_from_arg_matches(Args& args, int argc, const char* const* argv) {
  Args parsed = args;
  auto app = command(parsed);
  auto list = arguments(argc, argv);
  app->parse(list);
  // Looks an option up by its long name, which must match the spelling in add_options, and reports
  // whether it occurred on this command line.
  const auto present = [&](const char* name) { return app->get_option(name)->count() > 0; };
  // Each field is copied only if its option was given, so the others keep the caller's values. A
  // new option needs its own line here, or its parsed value is lost with the copy.
  if (present("--input")) args.input = parsed.input;
  if (present("--output")) args.output = parsed.output;
  if (present("--aa-file")) args.aa_file = parsed.aa_file;
  if (present("--nuc-file")) args.nuc_file = parsed.nuc_file;
  if (present("--start-file")) args.start_file = parsed.start_file;
  if (present("--train-file")) args.train_file = parsed.train_file;
  if (present("--output-format")) args.output_format = parsed.output_format;
  if (present("--trans-table")) args.trans_table = parsed.trans_table;
  if (present("--mode")) args.mode = parsed.mode;
  if (present("--closed")) args.closed = parsed.closed;
  if (present("--mask")) args.mask = parsed.mask;
  if (present("--force-nonsd")) args.force_nonsd = parsed.force_nonsd;
  if (present("--quiet")) args.quiet = parsed.quiet;
}

}  // namespace orvan::genecall
