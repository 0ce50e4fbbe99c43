// Helpers shared by the fuzz targets of every wing: a failed check that the fuzzer reports
// as a crash, whole-file reads and writes, and a scratch folder for the process's lifetime.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace orvan::fuzz {

// A broken property: the fuzzer keeps the input that broke it.
inline void require(bool ok) {
  if (!ok) std::abort();
}

template <class Bytes = std::string>
Bytes read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class Bytes>
void write_file(const std::filesystem::path& p, const Bytes& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(std::data(content)), static_cast<std::streamsize>(std::size(content)));
  require(static_cast<bool>(out));
}

// A fresh folder under the system's temporary directory, removed with its content at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    require(::mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace orvan::fuzz
