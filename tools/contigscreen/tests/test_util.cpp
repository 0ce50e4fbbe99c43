/*
 * Runs shell commands for the tests with their output redirected into a temporary folder, and
 * reads the files back into strings before the folder is removed.
 */
#include "test_util.hpp"

#include <sys/wait.h>

#include <cstdlib>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace cs_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "contigscreen-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so path_ can be taken from the buffer only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With ec, a failed removal does not throw out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened gives an empty string, like an empty one.
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

Outcome run_command(const std::string& command_line) {
  ScratchDir dir;
  const fs::path out = dir / "stdout", err = dir / "stderr";
  // The redirections bind to the last command only: of "a; b", just b is captured.
  std::string full = command_line + " >" + quote(out) + " 2>" + quote(err) + " </dev/null";
  int raw = std::system(full.c_str());
  Outcome o;
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  o.out = read_text(out);
  o.err = read_text(err);
  return o;
}

std::string program() { return quote(fs::path(ORVAN_BINARY_DIR) / "bin" / "contigscreen"); }

std::string quote(const fs::path& p) {
  std::string q = "'";
  for (char c : p.string()) {
    // Single quotes allow no escape inside, so the string is closed and reopened around an escaped
    // quote: a'b becomes 'a'\''b'.
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

}  // namespace cs_test
