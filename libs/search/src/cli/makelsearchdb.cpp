// The database builder front end: one volume from a FASTA file.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "cli/errors.hpp"
#include "cli/search_cmdline.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/cli/frontend.hpp"
#include "orvan/search/db/writer.hpp"

namespace orvan::search::cli::makelsearchdb {
namespace {

constexpr const char* kAbout = "Create LSEARCH database from FASTA input (LSEARCH+ 2.17.0+)";
constexpr const char* kParseSeqidsLong =
    "Conserver les identifiants du FASTA comme `Seq-id`.\n\n"
    "Désactivé par défaut : sans ce commutateur, le constructeur abandonne l'identifiant du FASTA et donne à "
    "chaque séquence un numéro ordinal interne, que les sorties montrent comme un identifiant général de "
    "base \"LS_ORD_ID\" suivi du numéro ordinal ; les formats tabulaires montrent alors le premier mot du "
    "titre tandis que le XML garde l'identifiant. Une version de l'identification des gènes de résistance "
    "dépend de ce comportement.";

// The output base when none is given: the input's file name without its last extension.
std::string default_base(const std::string& input) {
  const std::string stem = std::filesystem::path(input).stem().string();
  if (stem.empty() || !base::utf8::is_valid(stem)) return "lsearch_db";
  return stem;
}

// A database is built from FASTA only: input whose first line with text is not a '>' header
// (FASTQ, a table, bare sequence) would become a database of misread lines or of nothing, and
// every search of it a quiet "no hit"; a compressed one is named as such, where its bytes read as
// text before the first header. An input without any line is refused only when
// `allow_empty` is off (the command line); in-process callers build from sets they wrote
// themselves, which may hold no sequence. An input that cannot be opened is left to the writer,
// whose message names the system's reason.
//
// The source is read more than once (checked, then built from): a FIFO, whose bytes come once,
// cannot serve that, and a device may never end. Both are refused unopened (opening a FIFO
// waits for its writer).
void check_fasta_input(const std::string& input, bool allow_empty) {
  if (const std::string refusal =
          base::refused_input_reason_fr(base::special_file(input), "la source est lue plusieurs fois");
      !refusal.empty()) {
    throw base::Error(input + " est " + refusal);
  }
  std::unique_ptr<base::InputStream> raw;
  try {
    // By its path, as the writer opens it ("-" is a file of that name here, not standard input).
    raw = base::descriptor_input(base::open_input_descriptor(input, base::InputReads::repeatedly), input);
  } catch (const base::Error&) {
    return;
  }
  std::string head;
  try {
    head = base::read_head(*raw, 6);
  } catch (const base::Error&) {
    return;  // a read failure is the writer's to report
  }
  if (const base::Compression c = base::detect_compression(head); c != base::Compression::none)
    throw base::Error(input + " : " + base::compressed_input_reason_fr(c, "makelsearchdb", "du FASTA non compressé"));
  // Lines cut as the database build cuts them (an LF, a CR LF or a lone CR ends one).
  base::LineReader lines(base::prefixed_input(std::move(head), std::move(raw)), 1 << 16);
  bool failed = false;
  const auto next = [&](std::string_view& line) {
    try {
      return lines.next(line);
    } catch (const base::Error&) {
      failed = true;  // a read failure is the writer's to report
      return false;
    }
  };
  std::string_view line;
  while (next(line)) {
    if (base::utf8::trim(line).empty()) continue;
    if (line.front() == '>') return;
    throw base::Error(fmt::format(
        "{}, ligne {} : {}", input, lines.line_number(),
        line.front() == '@' ? "enregistrement FASTQ, pas FASTA" : "texte avant le premier en-tête '>' (pas FASTA)"));
  }
  if (failed || allow_empty) return;
  throw base::Error(input + " : aucune séquence FASTA");
}

std::string failure_context(bool protein, const std::string& input) {
  return (protein ? "Erreur lors de la création de la base depuis : "
                  : "Erreur lors de la création de la base nucl depuis : ") +
         input;
}

}  // namespace

Args Args::for_lib_call(std::string input, std::optional<std::string> output, std::string dbtype) {
  Args a;
  a.input = std::move(input);
  a.output = std::move(output);
  a.dbtype = std::move(dbtype);
  a.title.clear();
  // Moved in rather than assigned from the literal: GCC 12 misreads that assignment, inlined
  // here, as an oversized copy (-Wstringop-overflow).
  a.max_file_sz = std::string(1, '0');
  a.logfile.reset();
  a.parse_seqids = false;
  return a;
}

Args Args::for_lib_call_parse_seqids(std::string input, std::optional<std::string> output, std::string dbtype) {
  Args a = for_lib_call(std::move(input), std::move(output), std::move(dbtype));
  a.parse_seqids = true;
  return a;
}

void run(Args args) {
  const std::string base = args.output ? *args.output : default_base(args.input);
  const std::string title = args.title.empty() ? base : args.title;
  bool protein = false;
  if (args.dbtype == "prot" || args.dbtype == "protein") {
    protein = true;
  } else if (args.dbtype != "nucl" && args.dbtype != "nucleotide") {
    throw base::Error(
        fmt::format("makelsearchdb : type de base inconnu '{}'. Valeurs acceptées : 'prot' ou 'nucl'.", args.dbtype));
  }
  base::with_context(failure_context(protein, args.input), [&] {
    // The volume's files are named after --out: one that names a device or a stream (/dev/stdout)
    // would put them beside the system's nodes.
    base::refuse_device_prefix(base);
    // The source named as one of the volume's files (under any name or link) is refused before it is read.
    base::refuse_outputs_over_inputs({args.input},
                                     db::WriteDb::files(protein ? db::DbType::Protein : db::DbType::Nucleotide, base));
    check_fasta_input(args.input, true);
  });
  log_info("lsearch_cli::makelsearchdb", fmt::format("makelsearchdb : création de la base {} \"{}\" depuis {}",
                                                     protein ? "protéique" : "nucléotide", title, args.input));
  const auto written = protein ? db::write_from_fasta(args.input, base, title, args.parse_seqids)
                               : db::write_from_fasta_nucl(args.input, base, title, args.parse_seqids);
  if (!written) {
    throw to_error(written.error())
        .context((protein ? "Erreur lors de la création de la base depuis : "
                          : "Erreur lors de la création de la base nucl depuis : ") +
                 args.input);
  }
  const std::string line = fmt::format("\nAdding sequences from FASTA; added {} sequences in 1 volume.\n", *written);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void run_command(Args args) {
  const bool protein = args.dbtype == "prot" || args.dbtype == "protein";
  const bool known = protein || args.dbtype == "nucl" || args.dbtype == "nucleotide";
  if (known) base::with_context(failure_context(protein, args.input), [&] { check_fasta_input(args.input, false); });
  run(std::move(args));
}

std::optional<Args> parse_command_line(int argc, const char* const* argv) {
  base::cli::App app(kAbout, "makelsearchdb");
  Args a;
  std::string input;
  std::string output;
  std::string logfile;
  app.add_option("--in", input, "Fichier FASTA source (requis)")->option_text("FILE");
  app.add_option("--out", output, "Chemin de base pour les fichiers de sortie (sans extension)")->option_text("PATH");
  app.add_option("--dbtype", a.dbtype, "Type de base : \"prot\" (protéines) ou \"nucl\" (nucléotides)")
      ->option_text("TYPE");
  app.add_option("--title", a.title, "Titre de la base de données")->option_text("STRING");
  app.add_option("--max_file_sz", a.max_file_sz, "Taille du volume maximum en résidus (0 = pas de limite)")
      ->option_text("STRING");
  app.add_option("--logfile", logfile, "Activer la journalisation silencieuse")->option_text("FILE");
  app.add_flag("--parse_seqids", a.parse_seqids, kParseSeqidsLong);
  cmdline::add_version(app);
  try {
    app.parse(argc, argv);
  } catch (const base::cli::ParseError& e) {
    if (e.kind() == base::cli::ErrorKind::help) {
      std::cout << app.help();
      return std::nullopt;
    }
    if (e.kind() == base::cli::ErrorKind::version) {
      std::cout << e.what() << "\n";
      return std::nullopt;
    }
    throw base::Error(e.what());
  }
  if (app.count("--in") == 0) throw base::Error("the following required argument was not provided: input");
  a.input = input;
  if (app.count("--out") > 0) a.output = output;
  if (app.count("--logfile") > 0) a.logfile = logfile;
  return a;
}

}  // namespace orvan::search::cli::makelsearchdb
