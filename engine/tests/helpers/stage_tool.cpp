// A small program that tests start as a stage: it follows its arguments in order.
//   sleep <ms>            sleep
//   out <text>            write text and a line feed to standard output
//   err <text>            write text and a line feed to standard error
//   write <path> <text>   create a file holding text
//   touch <path>          create an empty file
//   await <path>          wait until path exists (a minute at most)
//   alloc <mib>           allocate and touch that much memory
//   memfile <mib>         write that much into an anonymous memory file, kept open and unmapped
//                         (as the assembler keeps its files in memory)
//   spawn-sleeper <ms>    start a grandchild (this program sleeping) and keep going
//   detach-sleeper <ms>   start a grandchild in its own session (it leaves the group)
//   pidfile <path>        write the pid of the last started grandchild to path
//   env <name>            print name=value of an environment variable (or name= when unset)
//   cwd                   print the working folder
//   exit <code>           end with that code
//   signal <number>       end killed by that signal
//   fsize <bytes>         lower this program's file-size limit (a larger write then ends it)
//   rename <from> <to>    rename a file (a program swapped in at a path)
//   exec-env <name> ...   become the program an environment variable names, with the
//                         remaining arguments (as the assembler driver starts its core)
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

static pid_t start_sleeper(const char* self, const char* ms, bool detach) {
  pid_t pid = fork();
  if (pid == 0) {
    if (detach) setsid();
    execl(self, self, "sleep", ms, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int main(int argc, char** argv) {
  std::vector<char*> keep;
  pid_t last = 0;
  for (int i = 1; i < argc; ++i) {
    std::string op = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (op == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(next())));
    } else if (op == "out") {
      std::cout << next() << std::endl;
    } else if (op == "err") {
      std::cerr << next() << std::endl;
    } else if (op == "write") {
      const char* path = next();
      std::ofstream(path) << next();
    } else if (op == "touch") {
      std::ofstream(next()).flush();
    } else if (op == "await") {
      const char* path = next();
      for (int tick = 0; tick < 12000 && access(path, F_OK) != 0; ++tick)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (op == "alloc") {
      size_t bytes = static_cast<size_t>(std::atol(next())) << 20;
      char* p = static_cast<char*>(std::malloc(bytes));
      if (!p) return 99;
      std::memset(p, 1, bytes);
      keep.push_back(p);
    } else if (op == "memfile") {
      const long mib = std::atol(next());
      const int file = memfd_create("stage-tool", MFD_CLOEXEC);
      if (file < 0) return 94;
      const std::string block(1 << 20, 'm');
      for (long k = 0; k < mib; ++k) {
        if (write(file, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 94;
      }
    } else if (op == "spawn-sleeper") {
      last = start_sleeper(argv[0], next(), false);
    } else if (op == "detach-sleeper") {
      last = start_sleeper(argv[0], next(), true);
    } else if (op == "pidfile") {
      std::ofstream(next()) << last;
    } else if (op == "env") {
      const char* name = next();
      const char* value = std::getenv(name);
      std::cout << name << "=" << (value ? value : "") << std::endl;
    } else if (op == "cwd") {
      char buffer[4096];
      std::cout << (getcwd(buffer, sizeof buffer) ? buffer : "") << std::endl;
    } else if (op == "fsize") {
      struct rlimit limit {};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(std::atol(next()));
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 95;
    } else if (op == "exit") {
      return std::atoi(next());
    } else if (op == "signal") {
      std::cout.flush();
      std::raise(std::atoi(next()));
    } else if (op == "rename") {
      const char* from = next();
      if (std::rename(from, next()) != 0) return 98;
    } else if (op == "exec-env") {
      const char* value = std::getenv(next());
      if (!value) return 97;
      std::vector<char*> rest{const_cast<char*>(value)};
      for (++i; i < argc; ++i) rest.push_back(argv[i]);
      rest.push_back(nullptr);
      execv(value, rest.data());
      return 96;
    }
  }
  return 0;
}
