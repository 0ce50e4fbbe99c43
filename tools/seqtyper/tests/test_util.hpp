// Small helpers shared by seqtyper's tests: scratch folders and file writing.
#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace orvan::seqtyper::testing {

inline std::filesystem::path scratch(const std::string& tag) {
  std::random_device rd;
  auto p = std::filesystem::temp_directory_path() / ("seqtyper_test_" + tag + "_" + std::to_string(rd()));
  std::filesystem::create_directories(p);
  return p;
}

inline void write(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace orvan::seqtyper::testing
