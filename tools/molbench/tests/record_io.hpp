// In-memory inputs and a captured output for calling command runs directly.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <orvan/base/error.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../molbench-core/src/command.hpp"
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
  std::ostringstream text;
  if (f) text << f.rdbuf();
  return std::move(text).str();
}

inline void install_config(std::int64_t line_width = 60, std::string id_regexp = {}) {
  RawFlags r;
  r.threads = 1;
  r.line_width = line_width;
  r.id_regexp = std::move(id_regexp);
  config::install(Config::from_raw(r, true));
  // Each test starts as a fresh command line does: no file read or written yet.
  reset_declared_files();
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

// Runs `body` once on readers of all the input texts together against one output (in a folder
// named from `stem`) and returns what was written. A failure's message goes to `error`, or, with
// no `error` given, fails the test.
inline std::string capture_all(
    const std::string& stem, const std::vector<std::string>& inputs,
    const std::function<void(std::vector<std::unique_ptr<LineReader>>&, OutputWriter&)>& body,
    std::string* error = nullptr) {
  const auto dir = std::filesystem::temp_directory_path() / (stem + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string err;
  {
    std::vector<std::unique_ptr<LineReader>> readers;
    for (const auto& t : inputs) readers.push_back(memory_reader(t));
    OutputWriter out(std::optional<std::string>((dir / "out.txt").string()));
    try {
      body(readers, out);
    } catch (const base::Error& e) {
      err = e.top();
    }
    out.finish();
  }
  if (error)
    *error = err;
  else
    EXPECT_EQ(err, "");
  std::string s = read_file(dir / "out.txt");
  std::filesystem::remove_all(dir);
  return s;
}

// A fixture with a fresh folder (named from `stem` and the process), removed after each test.
class FolderTest : public ::testing::Test {
 protected:
  explicit FolderTest(std::string stem) : stem_(std::move(stem)) {}
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / (stem_ + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Writes `text` to the file `name` in the folder and returns its path.
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  std::filesystem::path dir_;

 private:
  std::string stem_;
};

}  // namespace orvan::molbench::testing
