// Small helpers of the marker finder's tests: scratch folders and files.
#pragma once

#include <filesystem>
#include <string>

namespace orvan::markerhunt::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);

// The small marker database kept with the tests.
std::filesystem::path small_database();

}  // namespace orvan::markerhunt::testing

namespace orvan::markerhunt::testing {

// Runs a shell command line; its standard output and error and its exit status.
struct Outcome {
  int status = -1;
  std::string out, err;
};
Outcome run_command(const std::string& command_line);
std::string shell_quote(const std::string& text);

// Two of the demo reference's plasmids with two of the small database's genes inserted
// (blaTEM-1B forward in plasmid B, tet(A) reverse-complemented in plasmid E) and a contig that
// starts inside sul1: three detections, one partial at a contig end.
std::filesystem::path write_spiked_contigs(const ScratchDir& dir);

// An indexed copy of the small database, made once per test program.
std::filesystem::path indexed_database();

}  // namespace orvan::markerhunt::testing
