// Runs a built program with an argument list and captures its standard output, standard error
// and how it ended, for the adapter programs' end-to-end tests.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvan::adapters::testing {

struct Ran {
  std::string out, err;
  int exit_code = -1;
  int signal = 0;
};

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// `program` run from `cwd` (the test's own folder when empty), its streams kept in `scratch`.
inline Ran run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& scratch, const std::filesystem::path& cwd = {}) {
  const auto out_path = scratch / "child.out", err_path = scratch / "child.err";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    std::string p = program.string();
    argv.push_back(p.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(p.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Ran r;
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  return r;
}

// A fresh folder whose name holds a space, removed with the object.
struct ScratchDir {
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "adapter test XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// Copies a built program into `folder` (a copy, not a link: the program finds its folder
// through the path the system reports for its executable, which a link does not change).
inline std::filesystem::path install_copy(const std::filesystem::path& program, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const auto target = folder / program.filename();
  std::filesystem::copy_file(program, target, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  return target;
}

// A shell script stand-in that writes each argument on a line of its own, between < and >,
// into `record`, then prints `out`, writes `err` to standard error and exits with `code`.
inline void write_recorder(const std::filesystem::path& path, const std::filesystem::path& record, int code,
                           const std::string& extra = {}) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path);
  f << "#!/bin/sh\n: > '" << record.string() << "'\n"
    << "for a in \"$@\"; do printf '<%s>\\n' \"$a\" >> '" << record.string() << "'; done\n"
    << extra << "exit " << code << "\n";
  f.close();
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

}  // namespace orvan::adapters::testing
