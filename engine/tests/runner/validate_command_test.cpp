#include "runner/validate_command.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../ready/chain_fixture.hpp"
#include "inputs/fingerprint.hpp"
#include "inputs/request_validation.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "resources/resource_plan.hpp"
#include "run_fixture.hpp"

namespace fs = std::filesystem;
using namespace orvan::engine;
using namespace orvan::engine::testing;

namespace {

struct Checked {
  TempDir dir;
  Request request;
  Checked(const std::string& profile, const std::string& kind) {
    request = small_request(dir.path, 1);
    request.profile = profile;
    Sample s;
    s.sample_id = "S1";
    s.input_kind = kind;
    if (kind == "fasta") {
      spit(dir.path / "contigs.fasta", ">c\nACGT\n");
      s.files = {dir.path / "contigs.fasta"};
    } else {
      spit(dir.path / "reads.fastq", "@r\nACGT\n+\nIIII\n");
      s.files = {dir.path / "reads.fastq"};
    }
    request.samples = {s};
    fs::create_directories(dir.path / "db" / "sub");
    spit(dir.path / "db" / "version.txt", "3.1\n");
    spit(dir.path / "db" / "sub" / "genes.fa", ">g\nACGT\n");
    Database db;
    db.directory = dir.path / "db";
    db.version = "3.1";
    for (const char* name : {"version.txt", "sub/genes.fa"})
      db.files.push_back({name, sha256_file(dir.path / "db" / name)});
    request.amr_database = db;
    request.tools.markerhunt = tool_for(kStageTool);
  }
  std::string check() {
    return error_of([&] { validate_command(request); });
  }
};

}  // namespace

TEST(ValidateCommand, ToolsByProfile) {
  Checked s("quality_control", "fastq_single");
  EXPECT_EQ(s.check(), "Binaire readscrub non configuré");
  s.request.tools.readscrub = tool_for(kStageTool);
  EXPECT_EQ(s.check(), "");
  const std::string identity = "Identité/version déclarée invalide du binaire " + kStageTool;
  Tool upper = tool_for(kStageTool);
  for (auto& c : upper.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Tool short_digest = tool_for(kStageTool);
  short_digest.sha256.pop_back();
  Tool blank_version = tool_for(kStageTool);
  blank_version.version = "  ";
  // Blank is Unicode's white space: a no-break or ideographic space is no version.
  Tool unicode_blank = tool_for(kStageTool);
  unicode_blank.version = "\u00a0\u3000";
  for (const Tool& t : {upper, short_digest, blank_version, unicode_blank}) {
    s.request.tools.readscrub = t;
    EXPECT_EQ(s.check(), identity);
  }
  // A declaration that cannot hold is refused before the file is read: a missing program with a
  // digest of 63 characters is named by the identity message; with 64, by the system's reason.
  Tool absent = short_digest;
  absent.path = kStageTool + ".absent";
  s.request.tools.readscrub = absent;
  EXPECT_EQ(s.check(), "Identité/version déclarée invalide du binaire " + absent.path.string());
  absent.sha256 = tool_for(kStageTool).sha256;
  s.request.tools.readscrub = absent;
  EXPECT_NE(s.check().find("No such file or directory"), std::string::npos) << s.check();
}

TEST(ValidateCommand, ArgDetectionWithReads) {
  Checked s("arg_detection", "fastq_single");
  s.request.tools.readscrub = tool_for(kStageTool);
  s.request.tools.graphasm = tool_for(kStageTool);
  EXPECT_EQ(s.check(), "Binaire GraphAsm core non configuré");
  s.request.tools.graphasm_bin = tool_for(kStageTool);
  s.request.context = "mixed";
  EXPECT_EQ(s.check(), "Assemblage reads mixtes non activé dans ce profil initial");
  s.request.context = "isolate";
  EXPECT_EQ(s.check(), "");
}

TEST(ValidateCommand, MarkerDatabase) {
  Checked s("arg_detection", "fasta");
  EXPECT_EQ(s.check(), "");
  const std::string bad = "Manifest de base invalide ou empreinte différente";
  struct Case {
    std::function<void(Checked&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {[](Checked& x) { x.request.amr_database.reset(); }, "Base MarkerHuntPlus versionnée non configurée"},
      {[](Checked& x) { x.request.amr_database->version = " "; }, "Version ou inventaire de base absent"},
      {[](Checked& x) { x.request.amr_database->version = "\u2003\u00a0"; }, "Version ou inventaire de base absent"},
      {[](Checked& x) { x.request.amr_database->files.clear(); }, "Version ou inventaire de base absent"},
      {[&](Checked& x) { x.request.amr_database->files[1].relative_path = "sub/../version.txt"; },
       bad + " : sub/../version.txt"},
      {[&](Checked& x) { x.request.amr_database->files.push_back(x.request.amr_database->files[0]); },
       bad + " : version.txt"},
      {[&](Checked& x) { x.request.amr_database->files[0].sha256[0] ^= 1; }, bad + " : version.txt"},
      // A file of the database changed on disk: the file is named.
      {[](Checked& x) { spit(x.dir.path / "db" / "sub" / "genes.fa", ">g\nACGA\n"); }, bad + " : sub/genes.fa"},
      {[](Checked& x) { spit(x.dir.path / "db" / "extra", "x"); },
       "L'inventaire doit couvrir tous les fichiers de la base"},
      {[](Checked& x) { fs::create_symlink(x.dir.path / "db" / "version.txt", x.dir.path / "db" / "sub" / "link"); },
       "Les bases doivent contenir des fichiers réguliers, sans lien symbolique : sub/link"},
      {[](Checked& x) { x.request.amr_database->version = "3.1 "; },
       "Version déclarée de base différente de version.txt"},
      {[](Checked& x) { x.request.tools.lsearch_directory = x.dir.path; },
       "LSEARCH incomplet dans le répertoire configuré"},
      {[](Checked& x) { x.request.tools.markerhunt.reset(); }, "Binaire MarkerHuntPlus non configuré"},
  };
  for (const auto& c : cases) {
    Checked x("arg_detection", "fasta");
    c.change(x);
    EXPECT_EQ(x.check(), c.error);
  }
  Checked complete("arg_detection", "fasta");
  complete.request.tools.lsearch_directory = complete.dir.path / "ls";
  fs::create_directories(complete.dir.path / "ls");
  // Programs named for another system are not the ones the marker finder starts here.
  for (const char* p : {"lsearchn.exe", "lsearchp.exe", "lsearchx.exe"}) spit(complete.dir.path / "ls" / p, "x");
  EXPECT_EQ(complete.check(), "LSEARCH incomplet dans le répertoire configuré");
  for (const char* p : {"lsearchn", "lsearchp", "lsearchx"}) spit(complete.dir.path / "ls" / p, "x");
  EXPECT_EQ(complete.check(), "");

  // version.txt is trimmed of Unicode white space, a no-break space included.
  Checked spaced("arg_detection", "fasta");
  spit(spaced.dir.path / "db" / "version.txt", "\u00a03.1\u00a0\r\n");
  spaced.request.amr_database->files[0].sha256 = sha256_file(spaced.dir.path / "db" / "version.txt");
  EXPECT_EQ(spaced.check(), "");
}

TEST(ValidateCommand, BlockingResourcePlanComesFirst) {
  Checked s("arg_detection", "fasta");
  s.request.memory_gib = 0;
  s.request.tools.markerhunt.reset();
  EXPECT_EQ(s.check().rfind("Mémoire insuffisante : 0 Gio demandés", 0), 0u);
}

// Root may write anywhere: a child that stays root but gives up the power to pass over file
// permissions meets the locked folder's modes as its owner, and still reaches the fixture and the
// built programs wherever the checkout lies (another user could not enter a private checkout).
bool drop_permission_override() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
    data[cap / 32].permitted &= ~(1u << (cap % 32));
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

// The output folder must take the run folder: one that cannot be written is refused before
// any run starts, naming the folder. Checked in a child process without root's override.
TEST(ValidateCommand, OutputFolderThatCannotBeWrittenIsRefused) {
  Checked s("arg_detection", "fasta");
  fs::path locked = s.dir.path / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  s.request.output_parent = locked;
  const std::string expected =
      "Dossier de sortie non inscriptible : " + locked.string() + ": Permission denied (os error 13)";
  int channel[2];
  ASSERT_EQ(::pipe(channel), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (::geteuid() == 0 && !drop_permission_override()) ::_exit(3);
    std::string error = s.check();
    ssize_t ignored = ::write(channel[1], error.data(), error.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string error;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) error.append(buffer, static_cast<size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(error, expected);
  EXPECT_TRUE(fs::is_empty(locked));

  // A writable folder passes and keeps nothing of the check.
  s.request.output_parent = s.dir.path;
  EXPECT_EQ(s.check(), "");
  for (const auto& entry : fs::directory_iterator(s.dir.path)) {
    EXPECT_EQ(entry.path().filename().string().rfind(".orvan-probe", 0), std::string::npos) << entry.path();
  }
}

// A folder where even root may not create anything.
TEST(ValidateCommand, OutputFolderCheckReportsTheSystemRefusal) {
  struct stat info {};
  ASSERT_EQ(::stat("/sys", &info), 0);
  if (::mkdir("/sys/orvan-probe-test", 0700) == 0) {
    ::rmdir("/sys/orvan-probe-test");
    GTEST_SKIP() << "/sys takes new folders here";
  }
  const std::string error = error_of([] { check_output_folder_writable("/sys"); });
  EXPECT_EQ(error.rfind("Dossier de sortie non inscriptible : /sys: ", 0), 0u) << error;
  EXPECT_NE(error.find("(os error "), std::string::npos) << error;
}

// A run folder inside the installation changes the files every later request checks: an output
// folder in a reference database or in the bundle that holds the programs is refused at once.
TEST(ValidateCommand, OutputFolderInsideTheInstallationIsRefused) {
  Checked s("arg_detection", "fasta");
  EXPECT_EQ(s.check(), "");
  // The refusal comes before anything is made in the folder (the writability probe would
  // change its modification time).
  auto untouched = [](const fs::path& folder) {
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
    return [folder] {
      struct stat info {};
      return ::stat(folder.c_str(), &info) == 0 && info.st_mtim.tv_sec == 1000 && info.st_mtim.tv_nsec == 0;
    };
  };
  fs::create_directories(s.dir.path / "db" / "sub" / "runs");
  s.request.output_parent = s.dir.path / "db" / "sub" / "runs";
  auto runs_untouched = untouched(s.request.output_parent);
  EXPECT_EQ(s.check(), "Dossier de résultats dans l'installation ORVAN : " + s.request.output_parent.string() +
                           " est dans " + fs::canonical(s.dir.path / "db").string() +
                           " ; choisissez un dossier hors de la base préparée et de ses bases de référence");
  EXPECT_TRUE(runs_untouched());

  // The programs' bundle, found above them by its manifest.
  const fs::path bundle = s.dir.path / "bundle";
  fs::create_directories(bundle / "bin");
  fs::create_directories(bundle / "out");
  fs::copy_file(kStageTool, bundle / "bin" / "markerhunt");
  spit(bundle / "native-bundle.json", "{}");
  s.request.tools.markerhunt = tool_for((bundle / "bin" / "markerhunt").string());
  s.request.output_parent = bundle / "out";
  auto out_untouched = untouched(bundle / "out");
  EXPECT_EQ(s.check(), "Dossier de résultats dans l'installation ORVAN : " + (bundle / "out").string() + " est dans " +
                           fs::canonical(bundle).string() +
                           " ; choisissez un dossier hors de la base préparée et de ses bases de référence");
  EXPECT_TRUE(out_untouched());
  // Beside the bundle is fine.
  s.request.output_parent = s.dir.path;
  EXPECT_EQ(s.check(), "");
}

// The program checks join the request's problems: one round of validate names them all.
TEST(ValidateCommand, EveryMissingProgramAndRequestProblemAtOnce) {
  Checked s("arg_detection", "fastq_single");
  s.request.tools.markerhunt.reset();
  s.request.batch_name = " ";
  EXPECT_EQ(s.check(),
            "batch_name = \" \" : un nom visible est requis\nBinaire readscrub non configuré\n"
            "Binaire MarkerHuntPlus non configuré\nBinaire GraphAsm driver non configuré\n"
            "Binaire GraphAsm core non configuré");
}

// Every save of the run record is a manifest of its own holding the whole record, so a batch's
// records grow with the square of its stages: validate counts them beside the inputs, and refuses
// a batch whose records the output volume cannot hold (here 300 read samples on a volume of
// 400 MiB), naming what they need and what is free; 4 samples of the same reads pass.
TEST(ValidateCommand, BatchWhoseRunRecordsTheVolumeCannotHoldIsRefused) {
  Checked s("arg_detection", "fastq_single");
  for (auto* tool : {&s.request.tools.readscrub, &s.request.tools.graphasm, &s.request.tools.graphasm_bin})
    *tool = tool_for(kStageTool);
  SmallDisk disk(s.dir.path / "disk", "400m");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a small file system here";
  s.request.output_parent = disk.path;
  std::string reads;
  for (int i = 0; i < 40; ++i)
    reads += "@r" + std::to_string(i) + "\n" + std::string(30, 'A') + "\n+\n" + std::string(30, 'I') + "\n";
  auto batch = [&](int samples) {
    s.request.samples.clear();
    for (int i = 0; i < samples; ++i) {
      Sample sample;
      sample.sample_id = "S" + std::to_string(i);
      sample.input_kind = "fastq_single";
      sample.files = {s.dir.path / "reads" / (sample.sample_id + ".fastq")};
      spit(sample.files[0], reads);
      s.request.samples.push_back(sample);
    }
  };
  batch(4);
  EXPECT_EQ(s.check(), "");
  batch(300);
  const std::string refused = s.check();
  EXPECT_NE(refused.find(std::string(kNotEnoughDisk) + " et les enregistrements de l'analyse (1802 manifestes : "),
            std::string::npos)
      << refused;
  EXPECT_NE(refused.find(" octets requis, "), std::string::npos) << refused;
  EXPECT_NE(refused.find(" libres"), std::string::npos) << refused;
}

// The assembler holds scratch beside its graphs while it runs, up to 1.54 times its reads' bases
// as measured: validate counts that much at least for a read sample beside what the run keeps, and
// refuses a volume that would hold everything else but fill up during the assembly (here one with
// 1.25 times the reads' bases left beside the rest of the estimate), naming the part the stages hold
// for a while. The same volume grown to what the refusal asks for accepts the batch.
TEST(ValidateCommand, ReadSampleWhoseAssemblyScratchTheVolumeCannotHoldIsRefused) {
  Checked s("arg_detection", "fastq_single");
  for (auto* tool : {&s.request.tools.readscrub, &s.request.tools.graphasm, &s.request.tools.graphasm_bin})
    *tool = tool_for(kStageTool);
  // 50 Mb of reads of 125 bases, 200 gzip members of the same 2,000 reads.
  std::string block;
  for (int i = 0; i < 2000; ++i) {
    std::string sequence(125, 'A');
    for (std::size_t k = 0; k < sequence.size(); ++k) sequence[k] = "ACGT"[(i * 7 + k * k) % 4];
    block += "@r" + std::to_string(i) + "\n" + sequence + "\n+\n" + std::string(125, 'I') + "\n";
  }
  std::string member, reads;
  orvan::base::gzip_member(block, 1, member);
  for (int i = 0; i < 200; ++i) reads += member;
  const std::uint64_t bases = 200ull * 2000 * 125;
  s.request.samples[0].files = {s.dir.path / "reads.fastq.gz"};
  spit(s.request.samples[0].files[0], reads);

  // What validate asks, read from its refusal on a volume far too small.
  std::uint64_t asked = 0, held = 0;
  {
    SmallDisk disk(s.dir.path / "small", "64m");
    if (!disk.mounted) GTEST_SKIP() << "cannot mount a small file system here";
    s.request.output_parent = disk.path;
    const std::string refused = s.check();
    const auto figure_before = [&](const std::string& words) -> std::uint64_t {
      const auto end = refused.find(words);
      if (end == std::string::npos) return 0;
      const auto start = refused.rfind(' ', end - 1) + 1;
      return std::stoull(refused.substr(start, end - start));
    };
    asked = figure_before(" octets requis");
    held = figure_before(" de plus le temps d'une étape");
    ASSERT_GT(asked, 0u) << refused;
  }
  EXPECT_GE(held, bases * 154 / 100);
  EXPECT_LT(held, asked);

  const std::uint64_t rest = asked - held;
  SmallDisk short_of_the_assembly(s.dir.path / "short", std::to_string(rest + bases * 125 / 100).c_str());
  ASSERT_TRUE(short_of_the_assembly.mounted);
  s.request.output_parent = short_of_the_assembly.path;
  const std::string refused = s.check();
  EXPECT_NE(refused.find(std::string(kNotEnoughDisk)), std::string::npos) << refused;
  EXPECT_NE(refused.find(" de plus le temps d'une étape"), std::string::npos) << refused;

  SmallDisk fitting(s.dir.path / "fitting", std::to_string(asked + (64 << 10)).c_str());
  ASSERT_TRUE(fitting.mounted);
  s.request.output_parent = fitting.path;
  EXPECT_EQ(s.check(), "");
}

// The trimmer's memory is planned from its declared digest. A digest that is not the program's
// is said as such, first, without the plan's memory warning that the unknown digest led to; the
// same budget with the program's own digest (a trimmer the engine has no contract for) still
// gets the warning.
TEST(ValidateCommand, TrimmerWithAWrongDigestIsSaidBeforeAnyMemoryWarning) {
  if (probe_system_resources().available_memory_bytes < (3ull << 30)) GTEST_SKIP() << "less than 3 GiB available";
  ready_testing::ChainFixture f("fastq_single", 1);
  spit(f.dir.path / "reads.fastq", "@r\nACGT\n+\nIIII\n");
  f.request.samples[0].files = {f.dir.path / "reads.fastq"};
  f.request.memory_gib = 2;
  const std::string warning = "Nettoyage readscrub : budget insuffisant (2 Gio prévus ; 10 Gio conseillés";
  std::string said = error_of([&] { validate_command(f.request); });
  EXPECT_EQ(said.rfind(warning, 0), 0u) << said;

  Tool& trimmer = f.request.ready_pipeline->tools.at("readscrub");
  trimmer.sha256[0] = trimmer.sha256[0] == '0' ? '1' : '0';
  said = error_of([&] { validate_command(f.request); });
  EXPECT_EQ(said.substr(0, said.find('\n')), "Identité/version déclarée invalide du binaire " + trimmer.path.string())
      << said;
  EXPECT_EQ(said.find("budget insuffisant"), std::string::npos) << said;
}

// Reads without a mate marker would pair with themselves: a hard link of R1 given as its R2 is
// refused by validate as the same path is, and a copy of the same bytes is accepted.
TEST(ValidateCommand, HardLinkAsItsOwnMateIsRefused) {
  Checked s("quality_control", "fastq_single");
  s.request.tools.readscrub = tool_for(kStageTool);
  const fs::path r1 = s.dir.path / "reads.fastq", linked = s.dir.path / "linked.fastq",
                 copy = s.dir.path / "copy.fastq";
  fs::create_hard_link(r1, linked);
  fs::copy_file(r1, copy);
  s.request.samples[0].input_kind = "fastq_paired";
  s.request.samples[0].files = {r1, linked};
  EXPECT_EQ(s.check(), "samples[0].files = [\"" + r1.string() + "\", \"" + linked.string() +
                           "\"] : Deux fichiers R1/R2 distincts sont requis");
  s.request.samples[0].files = {r1, copy};
  EXPECT_EQ(s.check(), "");
}
