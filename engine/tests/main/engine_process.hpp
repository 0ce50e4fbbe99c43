// Runs the orvan-engine program as a real child process for the command-line tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/test_support.hpp"
#include "platform/process.hpp"
#include "records/json.hpp"
#include "records/request.hpp"

namespace orvan::engine::testing {

inline const std::string kEngine = ORVAN_BINARY_DIR "/bin/orvan-engine";

struct EngineResult {
  int code = -1;
  std::string out;
  std::string err;
};

// Starts the engine; the caller polls or waits.
inline platform::ChildProcess start_engine(const std::filesystem::path& dir, const std::vector<std::string>& args,
                                           const std::vector<std::pair<std::string, std::string>>& env = {}) {
  platform::SpawnOptions o;
  o.program = kEngine;
  o.arguments = args;
  o.extra_environment = env;
  o.stdout_path = dir / "engine.out";
  o.stderr_path = dir / "engine.err";
  return platform::ChildProcess::spawn(o);
}

inline EngineResult finish(platform::ChildProcess& child, const std::filesystem::path& dir) {
  EngineResult r;
  // Wakes when the engine ends (not at the next tick of a pause); the deadline only guards a hang,
  // generous for a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (true) {
    if (auto code = child.try_wait()) {
      r.code = *code;
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    child.wait_for_end(left);
  }
  r.out = slurp(dir / "engine.out");
  r.err = slurp(dir / "engine.err");
  return r;
}

inline EngineResult run_engine(const std::filesystem::path& dir, const std::vector<std::string>& args,
                               const std::vector<std::pair<std::string, std::string>>& env = {}) {
  auto child = start_engine(dir, args, env);
  return finish(child, dir);
}

inline std::filesystem::path write_fastq(const std::filesystem::path& path, int records = 4) {
  std::ofstream out(path);
  for (int i = 0; i < records; ++i) out << "@r" << i << "\nACGTACGTAC\n+\nIIIIIIIIII\n";
  return path;
}

// A "quality_control" request on one single-end FASTQ sample, written as request.json.
inline std::filesystem::path qc_request(const std::filesystem::path& dir, Request* out = nullptr) {
  std::filesystem::create_directories(dir / "out");
  Request r = small_request(dir / "out", 1);
  Sample s;
  s.sample_id = "S1";
  s.input_kind = "fastq_single";
  s.files = {write_fastq(dir / "reads.fastq")};
  r.samples = {s};
  r.tools.readscrub = tool_for(helper("fake_readscrub"));
  std::filesystem::path path = dir / "request.json";
  spit(path, r.to_json(json::Layout::pretty));
  if (out) *out = r;
  return path;
}

}  // namespace orvan::engine::testing
