// Stands in for the read trimmer in tests: writes the clean reads, an HTML page and a JSON
// report where its options say.
//   FAKE_SLEEP_MS     sleep first (to be cancelled or killed)
//   FAKE_WAIT_FOR     a path: first write "<path>.waiting", then wait (up to two minutes) until the
//                     path exists, so that a test changes the run folder while the stage runs
//   FAKE_READS_AFTER  reads kept (default 10)
//   FAKE_UNESCAPED    write the command field unescaped, as the real trimmer may
//   FAKE_GRANDCHILD   a path: first start a grandchild (in our process group) that writes its
//                     pid there, sleeps FAKE_SLEEP_MS too, then writes the report path with
//                     ".late" appended, as a helper program left behind would
//   FAKE_FILL_DISK    a path: write there until the disk is full, then end with code 1
//   FAKE_FAIL_SAYING  a text: write it on standard error, then end with code 3
//   STAND_IN_SHOWS_TMPDIR  set: "TMPDIR=<its value>" on standard error first
//   FAKE_STOP_ENGINE_ONCE_REAPED  set: at the end, start a helper that sends SIGTERM to the
//                     engine as soon as the engine has collected this program's end
//   FAKE_FOLDER_BESIDE_REPORT  a name: at the end, make a folder of that name, taken from the
//                     folder of its JSON report (a name there that the engine writes to next)
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

static std::string option(int argc, char** argv, const std::string& name) {
  for (int i = 0; i + 1 < argc; ++i) {
    if (argv[i] == name) return argv[i + 1];
  }
  return "";
}

int main(int argc, char** argv) {
  // Tests that check every stage's temporary folder read it from the stage's error log.
  if (std::getenv("STAND_IN_SHOWS_TMPDIR")) {
    const char* folder = std::getenv("TMPDIR");
    std::fprintf(stderr, "TMPDIR=%s\n", folder ? folder : "<unset>");
  }
  if (const char* pidfile = std::getenv("FAKE_GRANDCHILD")) {
    if (fork() == 0) {
      std::ofstream(pidfile) << getpid();
      if (const char* ms = std::getenv("FAKE_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(ms)));
      std::ofstream(option(argc, argv, "--json") + ".late") << "late";
      return 0;
    }
  }
  if (const char* ms = std::getenv("FAKE_SLEEP_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(ms)));
  if (const char* go = std::getenv("FAKE_WAIT_FOR")) {
    std::ofstream(std::string(go) + ".waiting") << getpid();
    for (int i = 0; i < 12000 && access(go, F_OK) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (const char* says = std::getenv("FAKE_FAIL_SAYING")) {
    std::fputs(says, stderr);
    return 3;
  }
  if (const char* fill = std::getenv("FAKE_FILL_DISK")) {
    std::FILE* f = std::fopen(fill, "wb");
    static char block[65536];
    while (f && std::fwrite(block, 1, sizeof block, f) == sizeof block && std::fflush(f) == 0) {
    }
    if (f) std::fclose(f);
    return 1;
  }
  std::string json, html, out1, out2, command;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    command += (i ? " " : "") + a;
    if (i + 1 >= argc) continue;
    if (a == "--json") json = argv[i + 1];
    if (a == "--html") html = argv[i + 1];
    if (a == "--out1") out1 = argv[i + 1];
    if (a == "--out2") out2 = argv[i + 1];
  }
  const char* kept = std::getenv("FAKE_READS_AFTER");
  for (const std::string& path : {out1, out2}) {
    if (!path.empty()) std::ofstream(path) << "reads";
  }
  if (!html.empty()) std::ofstream(html) << "<html></html>";
  if (json.empty()) return 2;
  std::ofstream report(json);
  report << "{\n\t\"summary\": {\"before_filtering\": {\"total_reads\": 40, \"total_bases\": 4000, \"q30_rate\": 0.9, "
            "\"gc_content\": 0.5, \"read1_mean_length\": 100},\n\t\t\"after_filtering\": {\"total_reads\": "
         << (kept ? kept : "10") << ", \"total_bases\": 900, \"q30_rate\": 0.95, \"gc_content\": 0.49}},\n";
  if (std::getenv("FAKE_UNESCAPED")) {
    report << "\t\"command\": \"" << command << " C:\\data\\R1.fq\"\n}";
  } else {
    report << "\t\"command\": \"readscrub\"\n}";
  }
  report.close();
  if (const char* name = std::getenv("FAKE_FOLDER_BESIDE_REPORT")) {
    const std::string::size_type slash = json.rfind('/');
    const std::string folder = (slash == std::string::npos ? std::string(".") : json.substr(0, slash)) + "/" + name;
    if (mkdir(folder.c_str(), 0700) != 0) return 6;
  }
  if (std::getenv("FAKE_STOP_ENGINE_ONCE_REAPED")) {
    // The stop comes after the engine's last look for one during the stage: once it has taken
    // this program's exit status (until then the ended program still answers to its id).
    const pid_t engine = getppid(), self = getpid();
    if (fork() == 0) {
      while (kill(self, 0) == 0) sched_yield();
      kill(engine, SIGTERM);
      _exit(0);
    }
  }
  return 0;
}
