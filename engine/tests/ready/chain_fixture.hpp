// A run folder, a ready pipeline whose programs are all the fake tool, and a sample, for
// the tests that run the chain and the detectors through the real stage runner.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ready_support.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "runner/json_documents.hpp"

namespace orvan::engine::ready_testing {

// The constructor makes a link and a pipeline entry for each key, so a program added here is
// available to the chain at once.
inline const std::vector<std::string> kChainToolKeys = {
    "readlens",  "readscrub", "taxsorter", "reportfold", "graphasm",     "graphasm_bin", "molbench", "asmqual",
    "annotwell", "mlst",      "lsearchn",  "refhits",    "contigscreen", "cardmatch",    "mutscan"};

// One line of the call log, already split: the program's name, then the rest in the order logged.
struct CallLog {
  std::string tool;
  std::vector<std::string> fields;  // arguments, then NAME=value pairs, then CWD=...

  // The arguments only (before the environment part).
  std::vector<std::string> arguments() const {
    std::vector<std::string> out;
    // The first field that begins with TMPDIR= marks the end of the arguments. For the fields -t,
    // 2, TMPDIR=/x, PATH=/y the result is -t, 2. A test must not pass an argument with that
    // beginning, or the list would be cut short.
    for (const auto& f : fields) {
      if (f.rfind("TMPDIR=", 0) == 0) break;
      out.push_back(f);
    }
    return out;
  }
  // Returns the text after the first `=`, or "<missing>", which keeps a variable that was not
  // logged apart from one logged with an empty value. The search covers the arguments too, and
  // env("CWD") gives the working folder.
  std::string env(const std::string& name) const {
    for (const auto& f : fields) {
      if (f.rfind(name + "=", 0) == 0) return f.substr(name.size() + 1);
    }
    return "<missing>";
  }
};

// `dir` comes first because the other paths are built from it. `sample_folder` is only a path
// here: the folder is not created.
struct ChainFixture {
  TempDir dir;
  std::filesystem::path tools, databases, run_folder, sample_folder, log;
  Request request;
  Run run;
  std::vector<std::filesystem::path> inputs;

  // With "fasta" the input is named contigs.fasta whatever its index, so `files` should be 1
  // there. Otherwise inputs are named r1.fastq.gz, r2.fastq.gz and so on.
  explicit ChainFixture(const std::string& input_kind = "fastq_paired", int files = 2)
      : tools(dir.path / "tools"),
        databases(dir.path / "db"),
        run_folder(dir.path / "run"),
        log(dir.path / "calls.log") {
    std::filesystem::create_directories(tools);
    ReadyPipeline pipeline;
    // Stages start only programs whose declared digest is the file's.
    static const std::string fake_digest = base::sha256_file(kFakeTool);
    for (const auto& key : kChainToolKeys) {
      // The links all lead to the same file, which is why one digest serves for every entry.
      std::filesystem::create_symlink(kFakeTool, tools / key);
      pipeline.tools[key] = Tool{tools / key, "1.0", fake_digest};
    }
    for (const char* key :
         {"taxsorter", "annotwell", "rrnaseek", "mlst", "refhits", "contigscreen", "card", "mutscan"}) {
      std::filesystem::create_directories(databases / key);
      pipeline.databases[key] = Database{databases / key, "1", {}};
    }
    spit(databases / "taxsorter" / "hash.tsd", "");
    spit(databases / "taxsorter" / "taxo.tsd", "");
    spit(databases / "card" / "card.json", "{}");
    for (const char* set : {"resfinder", "plasmidfinder", "card", "ncbi", "vfdb"})
      spit(databases / "contigscreen" / set / "sequences", ">x\nACGT\n");
    spit(databases / "card" / "nested" / "x.txt", "x");
    // mutscan's species folders: E. coli's only (the tests' species that mutscan runs for).
    spit(databases / "mutscan" / "escherichia_coli" / "phenotypes.txt", "");
    pipeline.mlst_lsearchdb = "lsearch/mlst.fa";

    for (int i = 1; i <= files; ++i) {
      auto name = input_kind == "fasta" ? std::string("contigs.fasta") : "r" + std::to_string(i) + ".fastq.gz";
      inputs.push_back(dir.path / "in" / name);
      spit(inputs.back(), input_kind == "fasta" ? ">c\nACGT\n" : "reads");
    }
    request.request_version = "1.0.0";
    request.batch_name = "b";
    request.profile = "orvan_ready";
    request.context = "isolate";
    request.threads = 2;
    request.memory_gib = 1;
    request.output_parent = dir.path;
    request.samples.push_back(Sample{"S1", input_kind, inputs});
    // The pipeline is copied once it is complete. A test that wants other tools or databases
    // changes `request.ready_pipeline` and then calls save_request(), since the document on disk
    // does not follow by itself.
    request.ready_pipeline = pipeline;

    std::filesystem::create_directories(run_folder);
    run.id = "run1";
    run.directory = run_folder;
    run.status = "running";
    write_request_document(run_folder / "request.json", request);
    sample_folder = run_folder / "S1";
  }

  // Rewrites request.json after the test changed the request.
  void save_request() {
    std::filesystem::remove(run_folder / "request.json");
    write_request_document(run_folder / "request.json", request);
  }

  std::vector<std::string> stage_names() const {
    std::vector<std::string> names;
    for (const auto& s : run.stages) names.push_back(s.name);
    return names;
  }

  // Reads the log afresh each time, so calls made since are included. If no program has run, the
  // file does not open and the list is empty.
  std::vector<CallLog> calls() const {
    std::vector<CallLog> out;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      CallLog call;
      size_t start = 0;
      bool first = true;
      // Splitting by hand keeps empty fields, even at the end of the line: an empty argument
      // between two tabs stays visible to the test. The first field becomes the program's name and
      // the others go to `fields`.
      while (true) {
        size_t tab = line.find('\t', start);
        std::string field = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        if (first) {
          call.tool = field;
          first = false;
        } else {
          call.fields.push_back(field);
        }
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      out.push_back(call);
    }
    return out;
  }

  // Gives the first call only, for a program that ran several times. If it never ran, the result
  // has an empty `tool` and no fields.
  CallLog call_of(const std::string& tool) const {
    for (const auto& c : calls()) {
      if (c.tool == tool) return c;
    }
    return {};
  }
};

}  // namespace orvan::engine::ready_testing
