// Helpers shared by the engine's tests: a fresh temporary folder per use, whole-file reads
// and writes, the message of a failure, and a tool record whose digest matches its file.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "records/request.hpp"
#include "records/tool.hpp"
#include "runner/activity.hpp"

namespace orvan::engine::testing {

// Waits until `done` holds, looking again every `step`, up to a limit generous for a loaded
// machine (what another process does can be held there a long time): whether it holds. The test
// then checks what it finds, so a limit reached fails it on the state itself.
template <typename Done>
bool wait_until(Done done, std::chrono::milliseconds step = std::chrono::milliseconds(10),
                std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

// A new empty folder below the system's temporary folder, removed with its content when the
// object goes. Every object has its own folder, also within one test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    static int counter = 0;
    path = std::filesystem::temp_directory_path() /
           ("orvan-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// The same folder seen through an accessor, with a writer of files directly inside it.
class ScratchDir {
 public:
  const std::filesystem::path& path() const { return dir_.path; }
  std::filesystem::path write(const std::string& name, std::string_view content) const {
    auto p = dir_.path / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  TempDir dir_;
};

// The whole file as bytes ("" when it cannot be read).
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes the bytes, creating the missing folders above the file.
inline void spit(const std::filesystem::path& p, const std::string& text) {
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The message of the base::Error `f` throws, or "" when it throws none.
inline std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.what();
  }
  return "";
}

// The test process under a file-size limit ("ulimit -f") while the object lives, SIGXFSZ
// ignored as the engine's entry ignores it (a write past the limit then fails with EFBIG).
struct FileSizeLimit {
  rlimit before{};
  void (*handler)(int) = SIG_DFL;
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before);
    handler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{bytes, before.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

// A tool record whose digest matches the file.
inline Tool tool_for(const std::filesystem::path& path, const std::string& version = "1.0") {
  return Tool{path, version, base::sha256_file(path)};
}

// A "quality_control" request of batch "lot" on one thread, without samples or tools.
inline Request small_request(const std::filesystem::path& output_parent, std::uint64_t memory_gib = 4) {
  Request r;
  r.request_version = "1.0.0";
  r.batch_name = "lot";
  r.profile = "quality_control";
  r.context = "isolate";
  r.threads = 1;
  r.memory_gib = memory_gib;
  r.output_parent = output_parent;
  return r;
}

// The manifests of a run folder as they lie on disk: how many saves the folder holds, the bytes
// of the blocks they take, and the fragment size of their volume (what the record estimate is
// asked with). Throws std::system_error naming the entry the system could not answer for.
struct ManifestsOnDisk {
  std::uint64_t saves = 0;
  std::uint64_t bytes = 0;
  std::uint64_t fragment_size = 0;
};
inline ManifestsOnDisk manifests_on_disk(const std::filesystem::path& run_folder) {
  ManifestsOnDisk out;
  for (const auto& e : std::filesystem::directory_iterator(run_folder)) {
    if (!is_manifest_file(e.path())) continue;
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), e.path().string());
    out.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
    ++out.saves;
  }
  struct statvfs volume {};
  if (::statvfs(run_folder.c_str(), &volume) != 0)
    throw std::system_error(errno, std::generic_category(), run_folder.string());
  out.fragment_size = volume.f_frsize;
  return out;
}

// A helper program built for the tests (engine/tests/helpers).
inline std::string helper(const std::string& name) { return ORVAN_BINARY_DIR "/test-helpers/" + name; }
inline const std::string kStageTool = ORVAN_BINARY_DIR "/test-helpers/stage_tool";

}  // namespace orvan::engine::testing
