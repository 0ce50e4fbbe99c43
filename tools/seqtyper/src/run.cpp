/*
 * Drives one command-line run from parsed options to finished outputs. Help, version, the
 * dependency check and the scheme listings return early; a typing run first compares its inputs
 * with its outputs, then handles the input files one by one. Each file is converted to FASTA in a
 * shared temporary folder, typed against the catalogue and printed as a table row, while JSON
 * entries and novel alleles are gathered in memory and written after the table is committed. The
 * entry point turns exceptions that escape into an error text and exit status 1.
 */
#include "orvan/seqtyper/run.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <utility>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/seqtyper/cli.hpp"
#include "orvan/seqtyper/find_mlst.hpp"
#include "orvan/seqtyper/input.hpp"
#include "orvan/seqtyper/logger.hpp"
#include "orvan/seqtyper/output.hpp"
#include "orvan/seqtyper/pubmlst.hpp"

namespace orvan::seqtyper {
namespace fs = std::filesystem;
namespace {

// A real option value as a user would write it back (150, 0.5, -1).
std::string number_text(double v) {
  // Default stream formatting leaves out trailing zeros, where std::to_string would give
  // 150.000000.
  std::ostringstream s;
  s << v;
  return s.str();
}

void write_err(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stderr); }
void write_out(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not replaced again. `from` must not be empty: it would match for ever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A fresh folder under the system's temporary folder, private to the user whatever the umask (no
// one else may put a file or a link in it), removed with its contents when released.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    const fs::path root = base::temp_folder();
    // Starting from EEXIST lets the loop begin. Only a name that is already taken leads to another
    // attempt, up to 100; a different error, such as a folder without write permission, ends the
    // loop at once and is the one reported.
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      auto p = root / ("seqtyper." + std::to_string(rd()) + std::to_string(rd()));
      if (base::make_new_folder(p) == 0) {
        path_ = p;
        // Registered only once the folder exists, so the logger is never given the path of a
        // folder this object did not make.
        logger::set_cleanup_folder(p.string());
        return;
      }
      err = errno;
    }
    throw base::Error("could not create a temporary folder in " + root.string() + ": " + std::strerror(err))
        .context("tempdir");
  }
  ~TempDir() {
    // Cleared before the removal, so the logger does not keep the path of a folder that is gone.
    logger::set_cleanup_folder("");
    // The error code keeps remove_all from throwing out of a destructor; a folder that can't be
    // removed is left behind silently.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_whole(const std::string& path, const std::string& text) {
  try {
    // "-" names a file of that name, as for the table.
    base::write_file_atomic(path == "-" ? fs::path(".") / path : fs::path(path), text);
  } catch (base::Error& e) {
    e.context("écriture de " + path);
    throw;
  }
}

}  // namespace

std::string pick_motd(const std::string& program) {
  static const char* kLines[15] = {
      "Please also cite the PubMLST database: Jolley, Bray & Maiden, Wellcome Open Res 2018 3:124 "
      "https://pubmlst.org/",
      "You can use --label XXX to replace an ugly filename in the output.",
      "{} also supports --json output for the modern bioinformatician.",
      "Did you know {} also works on .gbk and .gz files?",
      "I am quite confident this won't be the last time you run {}.",
      "Somehow this tool escaped my normal Australiana based naming system.",
      "Problems? Report them on the ORVAN ARG VIVADURIR issue tracker.",
      "The manual is now quite extensive: see the ORVAN ARG VIVADURIR documentation.",
      "You can use '{} --longlist' to see all the supported schemes.",
      "Use --quiet or -q to avoid all the message output, including these witticisms.",
      "Thanks for using {}, I hope you found it useful.",
      "If you like MLST, you're going to absolutely love cgMLST!",
      "If you like MLST, you're absolutely going to love wgMLST!",
      "Remember that --minscore is only used when using automatic scheme detection.",
      "Follow the ORVAN ARG VIVADURIR developers for news of new releases.",
  };
  auto now = std::chrono::system_clock::now().time_since_epoch();
  std::size_t index = 0;
  // A clock set before 1970 would give a negative remainder, which turns into a huge index when
  // cast; the first line is used instead.
  if (now.count() >= 0) {
    // The part of the second in nanoseconds picks the line: 32 ns past a full second gives 32 % 15
    // = 2, the third one.
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1000000000;
    index = static_cast<std::size_t>(ns % 15);
  }
  return replace_all(kLines[index], "{}", program);
}

// Returns 0 for a completed run or an early exit that succeeded, 1 for options that can't be
// parsed and 2 when the data folder can't be listed. Other failures leave as exceptions or go
// through logger::err.
int run(const std::vector<std::string>& args) {
  const std::string program = cli::exe_name(args.empty() ? std::string() : args.front());
  // With no arguments at all, begin() + 1 would step past the end, so an empty range is taken
  // instead.
  std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
  auto outcome = cli::parse(rest);
  if (std::holds_alternative<cli::Help>(outcome)) {
    write_out(cli::usage_text(program));
    return 0;
  }
  if (std::holds_alternative<cli::Version>(outcome)) {
    write_out(program + " " + kVersion + "\n");
    return 0;
  }
  if (auto* e = std::get_if<cli::ParseError>(&outcome)) {
    write_err(e->text);
    return 1;
  }
  const cli::Options opt = std::get<cli::Options>(outcome).with_db_defaults();
  logger::set_quiet(opt.quiet);
  logger::set_debug(opt.debug);
  logger::msg("This is " + program + " " + kVersion + " running on linux");

  SearchEngine engine = resolve_engine(opt.lsearch_lib, opt.lsearch_bin);
  if (!opt.skipcheck) {
    logger::msg("Checking " + program + " dependencies:");
    require_tools(engine);
    if (opt.check) {
      logger::msg("OK.");
      return 0;
    }
  } else {
    logger::msg("Skipping dependency check due to --skipcheck");
  }

  std::vector<std::string> inputs = opt.files;
  if (!opt.fofn.empty()) {
    logger::msg("Using '" + opt.fofn + "' as source of input files");
    // The names read here replace the files given on the command line; they are not added to them.
    // The --label test below counts the final list for that reason.
    inputs = read_fofn(opt.fofn);
    logger::msg("Read " + std::to_string(inputs.size()) + " filenames");
  }
  if (!opt.label.empty() && inputs.size() > 1)
    logger::err("Using --label when scanning multiple files does not make sense");
  if (opt.legacy && opt.scheme.empty()) logger::err("Must specify a --scheme for --legacy output mode");

  // Optional because the catalogue is made inside the try block but used long after it.
  std::optional<PubMlst> found;
  try {
    found = PubMlst::discover(opt.datadir);
  } catch (const base::Error& e) {
    write_err(e.top() + " at PubMLST.pm line 12.\n");
    std::fflush(stderr);
    return 2;
  }
  const PubMlst& pubmlst = *found;

  double minscore = opt.minscore;
  if (!opt.scheme.empty()) {
    if (!pubmlst.has(opt.scheme)) logger::err("Invalid --scheme '" + opt.scheme + "'. Check using --list");
    if (opt.minscore != 0) logger::msg("Setting --minscore=0 because user chose --scheme");
    // A forced scheme has no rivals to beat, so no score is too low for it to be reported.
    minscore = 0;
  }

  // Listings are served before the inputs are looked at, so they work without a file to type.
  if (opt.list || opt.longlist || opt.info) {
    Output out = Output::create("");
    if (opt.list) {
      out.print_line(pubmlst.list_line());
    } else if (opt.longlist) {
      for (auto& row : pubmlst.longlist_rows()) out.print_row(row);
    } else {
      for (auto& row : pubmlst.info_rows()) out.print_row(row);
    }
    out.flush();
    return 0;
  }

  if (inputs.empty()) logger::err("Please provide some FASTA/Genbank files to genotype (can be .gz)");
  // Percentages outside 0..100 and a search without workers would run and quietly find nothing;
  // they matter only to a typing run (a listing, or a run that ends earlier, never reads them).
  for (const auto& [name, value] : {std::pair<const char*, double>{"minid", opt.minid}, {"mincov", opt.mincov}})
    if (!(value >= 0 && value <= 100))
      logger::err(std::string("Invalid --") + name + " '" + number_text(value) +
                  "': a percentage from 0 to 100 is expected");
  if (opt.threads < 1) logger::err("Invalid --threads '" + std::to_string(opt.threads) + "': at least 1 is expected");

  std::set<std::string> excluded;
  if (!opt.exclude.empty())
    for (auto& piece : split_all(opt.exclude, ',')) excluded.insert(piece);
  // A forced scheme overrides the exclusions, even when it is named among them.
  if (!opt.scheme.empty()) {
    excluded.clear();
  } else if (!excluded.empty()) {
    std::string joined;
    // The address test matters when the first name is empty: "a,,b" gives the set "", "a", "b" and
    // the text " a b". Testing only for an empty `joined` would lose the space before "a".
    for (auto& n : excluded) joined += (joined.empty() && &n == &*excluded.begin() ? "" : " ") + n;
    logger::msg("Excluding " + std::to_string(excluded.size()) + " schemes: " + joined);
  }

  // An output file that is an input (a contig file, the file of names, a scheme's table or
  // alleles, a file of the search database) would be replaced before or while it is read.
  {
    // "-" is a file of that name here, for the inputs as for the outputs.
    const auto named = [](const std::string& p) { return p == "-" ? fs::path(".") / p : fs::path(p); };
    std::vector<fs::path> read;
    for (const auto& in : inputs) read.push_back(named(in));
    if (!opt.fofn.empty()) read.push_back(named(opt.fofn));
    // Entries before this index are the user's own inputs and the file of names. The special-file
    // test below starts here, so a FIFO among those is not refused by it.
    const std::size_t first_database_file = read.size();
    for (auto& f : base::files_under(opt.datadir)) read.push_back(std::move(f));
    const fs::path db(opt.lsearchdb);
    // The database option is treated as a name prefix: with "db/mlst", an entry "db/mlst.fa"
    // counts as part of the database. A prefix without a folder is looked up in the current one.
    const std::string stem = db.filename().string();
    std::error_code ec;
    // A folder that can't be opened sets `ec`, so the loop adds nothing and raises no error.
    for (fs::directory_iterator it(db.parent_path().empty() ? fs::path(".") : db.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().rfind(stem, 0) == 0) read.push_back(it->path());
    }
    // The database is searched once per input and a scheme's files are read only when the scheme is
    // needed (some never): a device may never end and a FIFO's writer could wait for ever, so a
    // database file must be a regular file.
    for (std::size_t i = first_database_file; i < read.size(); ++i) {
      const base::SpecialFile kind = base::special_file(read[i]);
      if (kind != base::SpecialFile::none)
        logger::err("Unable to read from '" + read[i].string() + "': it is " +
                    base::refused_input_reason(kind, base::InputReads::repeatedly));
    }
    // Without --outfile the table goes to the standard output ("-", one stream with /dev/stdout).
    std::vector<fs::path> written{opt.outfile.empty() ? fs::path("-") : named(opt.outfile)};
    // Both extra outputs join the list so that they are compared with the inputs and also with the
    // table and each other.
    for (const std::string* target : {&opt.json, &opt.novel})
      if (!target->empty()) written.emplace_back(named(*target));
    try {
      if (opt.outfile.empty()) base::claim_standard_output("the table");
      base::refuse_outputs_over_inputs(read, written);
      base::refuse_repeated_outputs(written);
    } catch (const base::Error& e) {
      logger::err(e.top());
    }
  }
  // Opened after the comparison above, which has to see the input files before an output can touch
  // them.
  Output out = Output::create(opt.outfile);
  if (opt.csv) out.set_separator(',');

  TypingSettings settings;
  settings.forced_scheme = opt.scheme;
  settings.excluded = excluded;
  settings.minid = opt.minid;
  settings.mincov = opt.mincov;
  settings.minscore = minscore;
  // --threads, else the engine's pool count; never more than the cores this process may use.
  settings.threads =
      static_cast<std::uint32_t>(base::usable_threads(opt.threads_given ? static_cast<long long>(opt.threads) : 0, 1));
  settings.want_novel = !opt.novel.empty();
  bool legacy_header = false;
  if (!opt.scheme.empty()) {
    Scheme forced = pubmlst.get(opt.scheme);
    // The number of loci is known in advance only for a forced scheme, so it is set in this branch
    // alone.
    settings.expected_loci = forced.loci.size();
    if (opt.legacy) {
      // One column per locus is possible because all rows share the forced scheme; loci a and b
      // give FILE, SCHEME, ST, a, b.
      Row header{"FILE", "SCHEME", "ST"};
      header.insert(header.end(), forced.loci.begin(), forced.loci.end());
      out.print_row(header);
      legacy_header = true;
    }
  }
  // Legacy output wins when --full is given too, here and in the choice of row layout below; the
  // two must stay in step or the header won't fit the rows.
  if (!legacy_header && opt.full) out.print_row({"FILE", "SCHEME", "ST", "STATUS", "SCORE", "ALLELES"});

  // Lives until run returns or throws, so the folder covers the whole loop and its destructor runs
  // on both ways out.
  TempDir tmp;
  std::vector<JsonEntry> json;
  NovelStore novel;
  for (auto& path : inputs) {
    check_input(path);
    std::string label = opt.label;
    if (label.empty()) {
      if (opt.nopath) {
        fs::path p = path;
        // A path that ends in a slash has no filename part; the whole path then serves as the
        // label.
        label = p.has_filename() ? base::utf8::decode_lossy(p.filename().string()) : path;
      } else {
        label = path;
      }
    }
    if (label != path) logger::msg("Using label '" + label + "' for file " + path);
    // The same name is used for each input, so conversion and search of one file must be over
    // before the next begins. Working on inputs in parallel would need separate names.
    const fs::path fasta = tmp.path() / "mlst.fna";
    convert_to_fasta(path, fasta);
    MlstCall call = find_mlst(fasta, tmp.path(), engine, path, opt.lsearchdb, pubmlst, settings);
    if (!opt.scheme.empty() && call.scheme != opt.scheme)
      logger::err("BUG: got back " + call.scheme + " despite --scheme " + opt.scheme);
    for (auto& [sch, locus, seq] : call.novel) novel.add(label, sch, locus, seq);
    // Runs after the adds: it drops this label's sequences that belong to a scheme other than the
    // called one. In the reverse order they would stay in the store.
    novel.retain_scheme(label, call.scheme);
    std::vector<std::string> codes = call.codes();
    std::vector<std::string> loci;
    // "-" means that no scheme was called, and asking the catalogue for it would try to load a
    // folder of that name. With no loci, `pairs` stays empty and the row carries no alleles.
    if (call.scheme != "-") loci = pubmlst.get(call.scheme).loci;
    std::vector<std::pair<std::string, std::string>> pairs;
    // Stops at the shorter list, so neither is read past its end.
    for (std::size_t i = 0; i < loci.size() && i < codes.size(); ++i) pairs.emplace_back(loci[i], codes[i]);
    Row row{label, call.scheme, call.st};
    if (!opt.scheme.empty() && opt.legacy) {
      for (auto& [l, c] : pairs) row.push_back(c);
    } else if (opt.full) {
      std::string joined;
      for (std::size_t i = 0; i < pairs.size(); ++i)
        joined += (i ? ";" : "") + pairs[i].first + "(" + pairs[i].second + ")";
      row.push_back(status_column(call.st, call.score, codes));
      row.push_back(std::to_string(call.score));
      row.push_back(joined);
    } else {
      for (auto& [l, c] : pairs) row.push_back(l + "(" + c + ")");
    }
    out.print_row(row);
    if (!opt.json.empty()) {
      JsonEntry e{label, path, call.scheme, call.st, std::nullopt};
      // Left unset without a scheme, which keeps "no scheme" apart from an empty list of alleles.
      if (call.scheme != "-") e.alleles = pairs;
      json.push_back(std::move(e));
    }
  }
  // The table is completed first, so a failure while writing the JSON or the novel alleles comes
  // after it is committed.
  out.commit();
  if (!opt.json.empty()) {
    logger::msg("Writing JSON: " + opt.json);
    write_whole(opt.json, json_text(json));
  }
  if (!opt.novel.empty()) {
    auto [text, count] = novel_fasta_text(novel.entries());
    logger::msg("Found " + std::to_string(count) + " novel alleles");
    write_whole(opt.novel, text);
    logger::dbg(novel.debug_text());
  }
  logger::msg(pick_motd(program));
  logger::msg("Done.");
  return 0;
}

int entry(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  try {
    return run(args);
  } catch (const base::Error& e) {
    std::string text = "Error: " + e.top() + "\n";
    const auto& msgs = e.messages();
    if (msgs.size() > 1) {
      text += "\nCaused by:\n";
      // The last message is not listed as a cause, and the others run from newest to oldest.
      // Messages m0, m1, m2 give "0: m1" and "1: m0"; a single cause is printed without a number.
      std::size_t n = msgs.size() - 1;
      for (std::size_t i = 0; i < n; ++i) {
        const std::string& cause = msgs[n - 1 - i];
        text += n > 1 ? "    " + std::to_string(i) + ": " + cause + "\n" : "    " + cause + "\n";
      }
    }
    write_err(text);
    return 1;
  } catch (const std::exception& e) {
    write_err(std::string("Error: ") + e.what() + "\n");
    return 1;
  }
}

}  // namespace orvan::seqtyper
