// A request of the ready-made chain, every program the stand-in tool and every database with its
// inventory, that the engine as a program validates and runs on one FASTA sample.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../ready/chain_fixture.hpp"
#include "engine_process.hpp"
#include "orvan/base/digest.hpp"

namespace orvan::engine::testing {

struct ReadyRequest {
  ready_testing::ChainFixture chain{"fasta", 1};
  std::filesystem::path file;  // the request, written by write()

  ReadyRequest() {
    // The files the request's check looks for.
    for (const char* name : {"taxsorter/opts.tsd", "annotwell/kingdom/Bacteria/IS", "annotwell/kingdom/Bacteria/AMR",
                             "annotwell/kingdom/Bacteria/sprot", "annotwell/hmm/HAMAP.hmm", "refhits/resfinder.name",
                             "refhits/resfinder.length.b", "refhits/resfinder.seq.b", "refhits/resfinder.comp.b",
                             "mutscan/config", "rrnaseek/bac.hmm", "mlst/lsearch/mlst.fa.nhr", "mlst/lsearch/mlst.fa.nin",
                             "mlst/lsearch/mlst.fa.nsq", "mlst/pubmlst/scheme.txt"}) {
      spit(chain.databases / name, "x\n");
    }
    chain.request.output_parent = chain.dir.path / "out";
    std::filesystem::create_directories(chain.request.output_parent);
  }

  // Takes each database's inventory as its files are now and writes the request.
  void write() {
    for (auto& [name, database] : chain.request.ready_pipeline->databases) {
      database.files.clear();
      for (const auto& entry : std::filesystem::recursive_directory_iterator(database.directory)) {
        if (!entry.is_regular_file()) continue;
        database.files.push_back(
            {std::filesystem::relative(entry.path(), database.directory), base::sha256_file(entry.path())});
      }
    }
    file = chain.dir.path / "request.json";
    spit(file, chain.request.to_json(json::Layout::pretty));
  }

  // The stand-in's environment: its call log and the classifier's recorded answer.
  std::vector<std::pair<std::string, std::string>> environment() const {
    return {{"READY_FAKE_LOG", chain.log.string()},
            {"READY_FAKE_REPORT", ready_testing::fixture("taxsorter_pure.report").string()},
            {"READY_FAKE_OUTPUT", ready_testing::fixture("taxsorter_contigs.out").string()}};
  }
};

// The environment that preloads tests/preload/rename_at_call into the engine.
inline std::vector<std::pair<std::string, std::string>> preloaded_rename() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {{"LD_PRELOAD", helper("rename_at_call.so")},
          {"ASAN_OPTIONS", std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"}};
}

}  // namespace orvan::engine::testing
