// A stand-in for the Linux subsystem's launcher in tests. The test links or copies it as
// "wsl.exe" into a folder on PATH and describes its answers in the folder named by
// READY_LAUNCHER_DIR:
//   calls.log           every call's arguments, one call per line, separated by tabs (line
//                       breaks inside an argument written as \\n)
//   <key>.out / .err    bytes written to standard output / standard error
//   <key>.code          exit code (0 when absent)
// where <key> is "list" for --list, "wslpath" for a wslpath call, "probe-<distribution>"
// for a python3 call, and "engine-<command word>" for any other program. A call whose
// key has no .out, .err or .code file exits with 3. For engine calls, when
// "<key>.keep" exists the file named by the last argument is copied to "received.json"
// (the test then checks the exchange file the engine was given). When "wslpath.echo" exists,
// wslpath answers its last argument unchanged.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

static bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int main(int argc, char** argv) {
  const char* dir_env = std::getenv("READY_LAUNCHER_DIR");
  if (!dir_env) return 2;
  std::string dir = dir_env;
  std::vector<std::string> args(argv + 1, argv + argc);
  {
    std::ofstream log(dir + "/calls.log", std::ios::app | std::ios::binary);
    for (size_t i = 0; i < args.size(); ++i) {
      std::string arg = args[i];
      for (size_t at = 0; (at = arg.find('\n', at)) != std::string::npos; at += 2) arg.replace(at, 1, "\\n");
      log << (i ? "\t" : "") << arg;
    }
    log << "\n";
  }
  std::string key;
  if (!args.empty() && args[0] == "--list") {
    key = "list";
  } else if (args.size() >= 4 && args[0] == "--distribution" && args[2] == "--exec") {
    if (args[3] == "wslpath") {
      key = "wslpath";
      std::string ignored;
      if (read_file(dir + "/wslpath.echo", ignored)) {
        std::cout << args.back() << "\n";  // identity translation
        return 0;
      }
    } else if (args[3] == "python3") {
      key = "probe-" + args[1];
    } else {
      key = "engine-" + (args.size() > 4 ? args[4] : std::string());
      std::string ignored;
      if (read_file(dir + "/" + key + ".keep", ignored) && args.size() > 5) {
        std::string body;
        if (read_file(args.back(), body)) std::ofstream(dir + "/received.json", std::ios::binary) << body;
      }
    }
  } else {
    return 4;
  }
  std::string out, err, code;
  bool any = false;
  if (read_file(dir + "/" + key + ".out", out)) any = true;
  if (read_file(dir + "/" + key + ".err", err)) any = true;
  if (read_file(dir + "/" + key + ".code", code)) any = true;
  if (!any) return 3;
  std::cout << out;
  std::cerr << err;
  return code.empty() ? 0 : std::atoi(code.c_str());
}
