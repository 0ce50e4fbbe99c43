// The launcher end to end: a copy of the built program in a folder whose path holds a space,
// the Debian Java runtime linked in as jre/bin/java.exe, and a tiny jar compiled here as
// minced.jar that writes each argument it receives, copies a file to its standard output byte
// for byte after "-gff", and ends with the code asked for.
#include "launcher.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "../../adapters/tests/child_run.hpp"

namespace orvan::jarlauncher {
namespace {

namespace fs = std::filesystem;
using adapters::testing::Ran;
using adapters::testing::run_program;
using adapters::testing::slurp;

constexpr const char* kEchoSource = R"(import java.nio.file.*;
public class Echo {
  public static void main(String[] args) throws Exception {
    int code = 0;
    StringBuilder seen = new StringBuilder();
    for (int i = 0; i < args.length; i++) {
      seen.append('<').append(args[i]).append(">\n");
      if (args[i].startsWith("exit=")) code = Integer.parseInt(args[i].substring(5));
    }
    Files.write(Paths.get(System.getProperty("user.dir"), "seen.txt"), seen.toString().getBytes("UTF-8"));
    for (int i = 0; i + 1 < args.length; i++) {
      if (args[i].equals("-gff")) System.out.write(Files.readAllBytes(Paths.get(args[i + 1])));
    }
    System.out.flush();
    System.err.print("finder done\n");
    System.exit(code);
  }
}
)";

// A program of the Java development kit: the default one Debian installs, else the one on PATH.
fs::path jdk_program(const std::string& name) {
  const fs::path debian = fs::path("/usr/lib/jvm/default-java/bin") / name;
  if (fs::exists(debian)) return fs::canonical(debian);
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t pos = 0;
  while (pos <= dirs.size()) {
    const auto colon = std::min(dirs.find(':', pos), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(pos, colon - pos)) / name;
    if (fs::exists(candidate)) return fs::canonical(candidate);
    pos = colon + 1;
  }
  return {};
}

class Launcher : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new adapters::testing::ScratchDir();
    const fs::path java = jdk_program("java"), javac = jdk_program("javac"), jar = jdk_program("jar");
    ASSERT_FALSE(java.empty() || javac.empty() || jar.empty()) << "a Java development kit (scripts/install-deps)";
    java_ = new fs::path(java);
    const fs::path src = scratch_->path / "src";
    fs::create_directories(src);
    std::ofstream(src / "Echo.java") << kEchoSource;
    folder_ = new fs::path(scratch_->path / "launcher dir");
    fs::create_directories(*folder_ / "jre" / "bin");
    Ran c = run_program(javac, {"-d", src.string(), (src / "Echo.java").string()}, scratch_->path);
    ASSERT_EQ(c.exit_code, 0) << c.err;
    Ran j = run_program(jar, {"cfe", (*folder_ / "minced.jar").string(), "Echo", "-C", src.string(), "Echo.class"},
                        scratch_->path);
    ASSERT_EQ(j.exit_code, 0) << j.err;
    fs::create_symlink(java, *folder_ / "jre" / "bin" / "java.exe");
    launcher_ = new fs::path(
        adapters::testing::install_copy(fs::path(std::string(ORVAN_BINARY_DIR)) / "bin" / "jarlauncher", *folder_));
    work_ = new fs::path(scratch_->path / "work dir");
    fs::create_directories(*work_);
  }
  static void TearDownTestSuite() {
    delete launcher_;
    delete folder_;
    delete work_;
    delete java_;
    delete scratch_;
  }
  static Ran launch(const std::vector<std::string>& args) {
    return run_program(*launcher_, args, scratch_->path, *work_);
  }
  static std::string seen() { return slurp(*work_ / "seen.txt"); }

  static adapters::testing::ScratchDir* scratch_;
  static fs::path *folder_, *launcher_, *work_, *java_;
};
adapters::testing::ScratchDir* Launcher::scratch_ = nullptr;
fs::path* Launcher::folder_ = nullptr;
fs::path* Launcher::launcher_ = nullptr;
fs::path* Launcher::work_ = nullptr;
fs::path* Launcher::java_ = nullptr;

TEST(Command, RuntimeJarThenTheArguments) {
  const auto c = minced_command("/opt/crispr tools", {"-gff", "/data/my contigs.fna"});
  EXPECT_EQ(c.program, fs::path("/opt/crispr tools/jre/bin/java.exe"));
  EXPECT_EQ(c.args, (adapters::ArgList{"-jar", "/opt/crispr tools/minced.jar", "-gff", "/data/my contigs.fna"}));
  EXPECT_EQ(minced_command("/opt/c", {}).args, (adapters::ArgList{"-jar", "/opt/c/minced.jar"}));
}

TEST_F(Launcher, GffOutputPassesByteForByte) {
  // A contigs path under a folder with a space reaches the finder as one argument.
  const fs::path contigs = *work_ / "my contigs.fna";
  const std::string gff = "##gff-version 3\ncontig_1\tfinder\trepeat_region\t10\t200\t4\t.\t.\tID=CRISPR1\r\n\xc3\xa9";
  std::ofstream(contigs, std::ios::binary) << gff;
  const Ran r = launch({"-gff", contigs.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, gff);
  EXPECT_EQ(r.err, "finder done\n");
  EXPECT_EQ(seen(), "<-gff>\n<" + contigs.string() + ">\n");
}

TEST_F(Launcher, ArgumentsAsReceivedAndTheExitCodePassedOn) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{}, 0},
      {{"exit=3"}, 3},
      {{"", "two words", "tab\tin", "quote\"in", "back\\slash\\", "exit=255"}, 255},
  };
  for (const auto& c : cases) {
    const Ran r = launch(c.args);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_EQ(r.out, "");
    std::string want;
    for (const auto& a : c.args) want += "<" + a + ">\n";
    EXPECT_EQ(seen(), want);
  }
}

TEST_F(Launcher, MissingJarIsTheRuntimesOwnFailure) {
  // The runtime's own answer for a jar that is not there, asked directly.
  const fs::path other = scratch_->path / "no jar here";
  fs::create_directories(other / "jre" / "bin");
  fs::create_symlink(*java_, other / "jre" / "bin" / "java.exe");
  const fs::path copy = adapters::testing::install_copy(*launcher_, other);
  const Ran direct = run_program(*java_, {"-jar", (other / "minced.jar").string()}, scratch_->path, *work_);
  const Ran r = run_program(copy, {}, scratch_->path, *work_);
  EXPECT_NE(r.exit_code, 0);
  EXPECT_EQ(r.exit_code, direct.exit_code);
  EXPECT_EQ(r.err, direct.err);
  EXPECT_EQ(r.err.find("ORVAN native dependency"), std::string::npos);
}

TEST_F(Launcher, MissingRuntimeIsTheStartError) {
  const fs::path bare = scratch_->path / "no runtime";
  const fs::path copy = adapters::testing::install_copy(*launcher_, bare);
  fs::copy_file(*folder_ / "minced.jar", bare / "minced.jar");
  const Ran r = run_program(copy, {"-gff", "x.fna"}, scratch_->path, *work_);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ORVAN native dependency: No such file or directory (os error 2)\n");
  // "--help" is no word of the launcher's: it too needs the runtime.
  const Ran help = run_program(copy, {"--help"}, scratch_->path, *work_);
  EXPECT_EQ(help.exit_code, 1);
  EXPECT_EQ(help.out, "");
  EXPECT_EQ(help.err, "ORVAN native dependency: No such file or directory (os error 2)\n");
}

// The launcher interprets none of its arguments: "--help" and "--version" reach the finder after
// the jar, and the finder's answer and exit code are the launcher's.
TEST_F(Launcher, HelpAndVersionAreTheFindersToAnswer) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--version"}, {"--help", "exit=2"}}) {
    const Ran r = launch(args);
    EXPECT_EQ(r.exit_code, args.size() == 2 ? 2 : 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::string want;
    for (const auto& a : args) want += "<" + a + ">\n";
    EXPECT_EQ(seen(), want);
  }
}

}  // namespace
}  // namespace orvan::jarlauncher
