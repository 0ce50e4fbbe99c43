// The mapping run's side of the program entry.
#include "orvan/refhits/mapping_entry.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvan/base/program_start.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/refhits/db_switch.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/index_digest.hpp"
#include "orvan/refhits/mapping_options.hpp"

namespace orvan::refhits {

namespace {

using Kind = RunOptionError::Kind;

bool dash(const std::string& w) { return !w.empty() && w[0] == '-'; }

// Copies words onto one line, each followed by a blank; file names after an input option are
// quoted so that the shell keeps them whole.
class LineCopier {
 public:
  explicit LineCopier(std::ostream& out) : out_(out) {}
  void copy(const std::string& w) {
    if (!dash(w) && quoting_) {
      out_ << '"' << w << '"';
    } else {
      out_ << w;
      quoting_ = w.rfind("-i", 0) == 0;
    }
    out_ << ' ';
  }

 private:
  std::ostream& out_;
  bool quoting_ = false;
};

int report(const RunOptionError& e, std::ostream& err) {
  switch (e.kind()) {
    case Kind::UnknownOption:
      err << " Invalid option:\t" << e.text() << "\n Printing help message:\n" << usage_text();
      break;
    case Kind::Literal:
      err << e.text() << '\n';
      break;
    default:
      err << "refhits: " << e.what() << '\n';
  }
  err.flush();
  return 1;
}

// Every name a run may write from its output prefix is checked against every file it reads
// (the queries and the database's files) before anything is opened: "-i x.fsa -o x" would
// otherwise replace the reads with the consensus.
void refuse_outputs_over_inputs(const MappingOptions& o) {
  std::vector<std::string> inputs;
  for (const auto* files : {&o.single_end_files, &o.paired_end_files, &o.interleaved_files})
    inputs.insert(inputs.end(), files->begin(), files->end());
  for (const auto& db : o.template_dbs)
    for (const char* suffix : {".comp.b", ".decon.comp.b", ".length.b", ".name", ".seq.b"}) {
      inputs.push_back(db + suffix);
      inputs.push_back(digest_record_of(db + suffix));
    }
  for (const auto& db : o.template_dbs)
    for (const bool decon : {false, true}) inputs.push_back(set_record_of(db, decon));
  refuse_prefix_outputs_over_inputs(
      inputs, o.output_prefix,
      {".res", ".tsv", ".frag.gz", ".fsa", ".aln", ".vcf.gz", ".mat.gz", ".mapstat", ".frag_raw.gz", ".spa", ".json"});
}

}  // namespace

void check_run_targets(const MappingOptions& o) {
  namespace fs = std::filesystem;
  const fs::path prefix(o.output_prefix);
  const fs::path folder = prefix.parent_path().empty() ? fs::path(".") : prefix.parent_path();
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    throw std::runtime_error("-o " + o.output_prefix + " : le dossier de sortie " + folder.string() +
                             (fs::exists(folder, ec) ? " n'est pas un dossier" : " n'existe pas"));
  for (const auto& db : o.template_dbs) {
    // The index's files are opened here and again to be loaded, or read by position: a FIFO cannot
    // serve that (the opening below waited for a writer) and a device may never end.
    for (const char* suffix : {".comp.b", ".decon.comp.b", ".length.b", ".name", ".seq.b"}) {
      try {
        base::check_input(db + suffix, base::InputReads::repeatedly);
      } catch (const base::InputError& e) {
        throw std::runtime_error("-t_db " + db + " : " + e.what());
      }
    }
    for (const std::string& file : {db + (o.decon ? ".decon.comp.b" : ".comp.b"), db + ".name"}) {
      std::FILE* f = std::fopen(held_file(file).c_str(), "rb");
      if (!f) {
        const int e = errno;
        throw std::runtime_error("-t_db " + db + " : fichier de la base illisible : " + file + " (" + std::strerror(e) +
                                 ")");
      }
      std::fclose(f);
    }
  }
}

const std::string& citation_text() {
  static const std::string text =
      "ORVAN ARG VIVADURIR developers. refhits: rapid and precise alignment of raw reads against redundant template "
      "databases. ORVAN Technical Notes, 2026, vol. 1, pp. 1-120.\n";
  return text;
}

void write_map_reduce_script(const std::vector<std::string>& args, const MappingOptions& options, std::ostream& out,
                             std::ostream& err) {
  err << "# Map\n# Reduce:\n";
  for (std::size_t db = 0; db < options.template_dbs.size(); ++db) {
    LineCopier line(out);
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "-t_db") {
        // Skip the database words up to the next option.
        while (i + 1 < args.size() && !dash(args[i + 1])) ++i;
        continue;
      }
      line.copy(args[i]);
    }
    out << "-t_db " << options.template_dbs[db] << " -s2 > " << options.output_prefix << '.' << db << " &\n";
  }
  LineCopier line(out);
  for (const auto& w : args)
    if (w != "-spltDB") line.copy(w);
  out << '\n';
}

int run_mapping_entry(const std::vector<std::string>& args, const MappingRoads& roads, std::ostream& out,
                      std::ostream& err) {
  const std::vector<std::string> words(args.empty() ? args.end() : args.begin() + 1, args.end());
  const std::string program = args.empty() ? std::string("refhits") : args[0];
  MappingOptions options;
  try {
    options = parse_mapping_options(words, err, program);
  } catch (const RunOptionError& e) {
    if (e.kind() == Kind::InvalidArg) {
      if (e.text() == "--help") return out << usage_text() << std::flush, 0;
      if (e.text() == "--tsvh") return out << tsv_flag_help() << std::flush, 0;
      if (e.text() == "--version") return out << "REFHITS-" << kRefhitsVersion << '\n' << std::flush, 0;
      if (e.text() == "--citation") return out << citation_text() << std::flush, 0;
    }
    return report(e, err);
  }

  if (options.proximity < 0 && (options.split_db || options.template_dbs.size() != 1))
    return report(RunOptionError(Kind::Unsupported,
                                 "spltDB cannot be used in combination with soft proximity matching, minFrac < 0"),
                  err);
  if (options.template_dbs.empty()) return report(RunOptionError(Kind::NoTemplateDb), err);
  if (options.output_prefix.empty()) return report(RunOptionError(Kind::NoOutputPrefix), err);

  if (options.template_dbs.size() >= 2 && options.split_db) {
    write_map_reduce_script(args, options, out, err);
    out.flush();
    return 0;
  }

  try {
    // The folder "-tmp" names is refused on every road, before any work, when it cannot hold the
    // run's scratch files.
    if (options.tmp_dir && !options.tmp_dir->empty()) base::usable_temp_folder(*options.tmp_dir, "-tmp");
    // The stream steps, SAM and a sparse table without a prefix ("--") print on the standard output:
    // refused before any work when it was closed at the start.
    if (options.s1 || options.s2 || options.sam_mode != 0 || (options.sparse && options.output_prefix == "--"))
      base::claim_standard_output("the results");
    if (options.s1) {
      if (auto refused = check_stream_mode_support(options, false)) return report(*refused, err);
      roads.stream_conversion(std::move(options));
    } else if (options.s2 && options.single_template == 0) {
      if (auto refused = check_stream_mode_support(options, true)) return report(*refused, err);
      roads.kmer_anchoring(std::move(options));
    } else if (options.single_template >= 1) {
      refuse_outputs_over_inputs(options);
      roads.single_template(std::move(options));
    } else if (options.template_dbs.size() == 1 || options.split_db || options.sparse) {
      if (auto refused = check_pipeline_support(options, false)) return report(*refused, err);
      refuse_outputs_over_inputs(options);
      roads.standard(std::move(options));
    } else {
      if (auto refused = check_pipeline_support(options, true)) return report(*refused, err);
      refuse_outputs_over_inputs(options);
      roads.split_database(std::move(options), args);
    }
  } catch (const RunOptionError& e) {
    return report(e, err);
  } catch (const std::exception& e) {
    err << "refhits: " << e.what() << '\n' << std::flush;
    return 1;
  }
  out.flush();
  return 0;
}

}  // namespace orvan::refhits
