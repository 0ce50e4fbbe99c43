// Shared helpers of the annotwell tests: scratch folders, files, features and captured logs.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "orvan/annotwell/core.hpp"
#include "orvan/annotwell/feature.hpp"

namespace orvan::annotwell::test {

// A fresh folder per test, removed at its end.
class Scratch {
 public:
  Scratch() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info ? info->test_suite_name() : "x") + "." + (info ? info->name() : "y");
    for (auto& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / ("annotwell-test-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A shell script made executable: the stand-ins of the outside programs.
inline std::filesystem::path script(const std::filesystem::path& path, const std::string& body) {
  write(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

inline Feature feature(FeatureType type, std::string seqid, std::uint64_t start, std::uint64_t end,
                       Strand strand = Strand::Forward) {
  Feature f;
  f.seqid = std::move(seqid);
  f.source = "test";
  f.ftype = type;
  f.start = start;
  f.end = end;
  f.strand = strand;
  return f;
}

// Standard error captured around a call (the logger writes there).
template <class F>
std::string logged(F&& f) {
  testing::internal::CaptureStderr();
  try {
    f();
  } catch (...) {
    testing::internal::GetCapturedStderr();
    throw;
  }
  return testing::internal::GetCapturedStderr();
}

}  // namespace orvan::annotwell::test
