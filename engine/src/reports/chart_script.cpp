#include "reports/chart_script.hpp"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "runner/file_text.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;
namespace {

constexpr const char* kScriptFile = "plotly-2.35.2.min.js";
constexpr const char* kLicenceFile = "LICENSE";
constexpr std::size_t kScriptSize = 4558696;
constexpr std::size_t kLicenceSize = 1078;
constexpr const char* kScriptSha256 = "6d21266ce1bd7d9e5ab4e115989c70c20de0382fd973a8f26ab58619eba4d603";
constexpr const char* kLicenceSha256 = "67a26cf80f03ff388f26945dfc1f6caed1a0746ff43871190339b3aee49b94bb";
constexpr const char* kMissing = "Ressource du moteur absente ou altérée : plotly.js 2.35.2";

std::vector<fs::path> candidate_folders() {
  std::vector<fs::path> folders;
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    fs::path dir = fs::path(std::string(exe, static_cast<std::size_t>(n))).parent_path();
    folders.push_back(dir / "third_party" / "plotly");
    folders.push_back(dir.parent_path() / "share" / "orvan" / "third_party" / "plotly");
  }
  return folders;
}

struct Loaded {
  std::string script, licence;
};

bool load_from(const fs::path& folder, Loaded& out) {
  std::error_code ec;
  if (fs::file_size(folder / kScriptFile, ec) != kScriptSize || ec) return false;
  if (fs::file_size(folder / kLicenceFile, ec) != kLicenceSize || ec) return false;
  try {
    out.script = read_bytes_file(folder / kScriptFile);
    out.licence = read_bytes_file(folder / kLicenceFile);
  } catch (const base::Error&) {
    return false;
  }
  // The script is run inside report pages: refuse anything but the exact published file.
  return base::sha256_hex(out.script) == kScriptSha256 && base::sha256_hex(out.licence) == kLicenceSha256;
}

}  // namespace

const ChartScript& chart_script() {
  static std::mutex mutex;
  static Loaded loaded;
  static ChartScript view;
  static bool ready = false;
  std::lock_guard lock(mutex);
  if (!ready) {
    for (const fs::path& folder : candidate_folders()) {
      if (load_from(folder, loaded)) {
        view = {loaded.script, loaded.licence};
        ready = true;
        break;
      }
    }
    if (!ready) throw base::Error(kMissing);
  }
  return view;
}

}  // namespace orvan::engine
