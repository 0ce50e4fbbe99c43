// In-memory inputs and a captured output for calling command runs directly.
#pragma once
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <orvan/base/error.hpp>
#include <string>
#include <vector>

#include "../molbench-core/src/config.hpp"
#include "../molbench-core/src/io.hpp"

namespace orvan::molbench::testing {

class MemoryInput final : public base::InputStream {
 public:
  explicit MemoryInput(std::string text) : text_(std::move(text)) {}
  std::size_t read(char* buffer, std::size_t n) override {
    const std::size_t k = std::min(n, text_.size() - pos_);
    std::memcpy(buffer, text_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  std::uint64_t raw_bytes_read() const override { return pos_; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

inline std::unique_ptr<LineReader> memory_reader(std::string text) {
  return std::make_unique<LineReader>(std::make_unique<MemoryInput>(std::move(text)));
}

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

inline void install_config(std::int64_t line_width = 60, std::string id_regexp = {}) {
  RawFlags r;
  r.threads = 1;
  r.line_width = line_width;
  r.id_regexp = std::move(id_regexp);
  config::install(Config::from_raw(r, true));
}

// Runs `body` once per input text against one output and returns what was written. With
// `error` given, the first failure stops the inputs and its message is stored there.
inline std::string capture(const std::vector<std::string>& inputs,
                           const std::function<void(LineReader&, OutputWriter&)>& body, std::string* error = nullptr) {
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_rs_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "out.txt";
  {
    OutputWriter out(std::optional<std::string>(path.string()));
    try {
      for (const auto& text : inputs) {
        auto in = memory_reader(text);
        body(*in, out);
      }
    } catch (const base::Error& e) {
      if (!error) throw;
      *error = e.top();
    }
    out.finish();
  }
  std::string s = read_file(path);
  std::filesystem::remove_all(dir);
  return s;
}

}  // namespace orvan::molbench::testing
