/*
 * Checks the option error texts, the length file reader and the writers of result files, using
 * real files in scratch directories. The writer tests go through links, FIFOs and temporaries, and
 * look at the directory itself as well as the contents, so a replaced FIFO or a leftover temporary
 * is noticed. The stream test makes the same writes twice, first dropped and then committed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "orvan/refhits/files.hpp"
#include "orvan/refhits/length_file.hpp"
#include "orvan/refhits/run_option_error.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

namespace fs = std::filesystem;

TEST(RunOptionError, TextsAndDebugForms) {
  using K = RunOptionError::Kind;
  // Kinds that carry an option show it in both forms; those without a text print just their name
  // in the debug form.
  struct Case {
    K kind;
    std::string text, shown, debug;
  } cases[] = {
      {K::UnknownOption, "-foo", "Option inconnue : -foo", "UnknownOption(\"-foo\")"},
      {K::InvalidArg, "-k", "Option manquante ou invalide : -k", "InvalidArg(\"-k\")"},
      {K::OddPeFiles, "", "Nombre impair de fichiers PE", "OddPeFiles"},
      {K::NoTemplateDb, "", "Template DB requis (-t_db)", "NoTemplateDb"},
      {K::NoOutputPrefix, "", "Préfixe de sortie requis (-o)", "NoOutputPrefix"},
      {K::Unsupported, "-shm", "Option non portée dans le pipeline actif : -shm", "Unsupported(\"-shm\")"},
      {K::Literal, "", "", "Literal(\"\")"},
  };
  for (const auto& c : cases) {
    RunOptionError e(c.kind, c.text);
    EXPECT_EQ(std::string(e.what()), c.shown);
    EXPECT_EQ(e.debug(), c.debug);
  }
  // The true argument asks for the form spread over several lines, with the quote inside the text
  // escaped.
  EXPECT_EQ(RunOptionError(K::Literal, "a\"b").debug(true), "Literal(\n    \"a\\\"b\",\n)");
}

TEST(LengthFile, ReadsValuesAndRefusesShortFiles) {
  fs::path dir = testing::scratch_dir("length");
  auto write = [&](std::vector<std::uint32_t> v) {
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the reader opens the file.
    std::ofstream(dir / "db.length.b", std::ios::binary)
        .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
  };
  // The first value counts those after it: 3 covers the 16, returned as k, and two lengths. So {1,
  // 16} has no lengths, {3, 16, 861} is one value short and {0} leaves no room for k.
  write({3, 16, 861, 1200});
  auto [k, lengths] = read_length_file((dir / "db").string());
  EXPECT_EQ(k, 16u);
  EXPECT_EQ(lengths, (std::vector<std::uint32_t>{861, 1200}));
  write({1, 16});
  EXPECT_TRUE(read_length_file((dir / "db").string()).second.empty());
  write({3, 16, 861});
  // Caught by hand because the root text is checked too, while EXPECT_THROW checks just the type.
  try {
    read_length_file((dir / "db").string());
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.root(), "failed to fill whole buffer");
  }
  write({0});
  EXPECT_THROW(read_length_file((dir / "db").string()), base::Error);
  // A damaged count far past the file's end (found by fuzzing): refused as a short file before
  // its 15 GiB of values are allocated.
  write({0xEB000004u, 0xEBEBEBEBu, 0xEBEBEBEBu});
  try {
    read_length_file((dir / "db").string());
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.root(), "failed to fill whole buffer");
  }
  fs::remove_all(dir);
  EXPECT_THROW(read_length_file((dir / "db").string()), base::Error);
}

// Result files follow a link (the link stays, the file it names gets the text) and are written
// into a FIFO, never replacing either.
TEST(ResultFiles, LinksAndFifosAreWrittenThrough) {
  const auto dir = testing::scratch_dir("through");
  struct Case {
    const char* what;
    void (*write)(const std::string& path);
  };
  const Case cases[] = {
      {"text", [](const std::string& p) { write_text_file(p, "text\n"); }},
      {"gzip", [](const std::string& p) { write_gzip_file(p, "gzip\n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path real = dir / (std::string(c.what) + ".real"), link = dir / (std::string(c.what) + ".link"),
                   fifo = dir / (std::string(c.what) + ".fifo");
    testing::write_all(real, "old");
    // The target is a bare file name, which a symbolic link resolves against its own directory.
    fs::create_symlink(real.filename(), link);
    c.write(link.string());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(testing::read_all(real), "old");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A non-blocking open for reading succeeds with no writer present. With this end open, the
    // writer's open need not wait for a reader, which this single thread could not supply while
    // blocked.
    const int rfd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rfd, 0);
    c.write(fifo.string());
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO was replaced";
    char buf[64];
    EXPECT_GT(::read(rfd, buf, sizeof buf), 0) << "nothing came through the FIFO";
    ::close(rfd);
  }
  // Two cases with a real file, a link and a FIFO each make 6 entries.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 6) << "a temporary was left";
}

std::string gunzip(const fs::path& path) {
  gzFile g = gzopen(path.c_str(), "rb");
  EXPECT_NE(g, nullptr) << path;
  std::string out;
  char buf[65536];
  // gzread returns 0 at the end and -1 on an error, and both end the loop; a null handle skips it,
  // as EXPECT_NE does not stop the function.
  for (int n; g && (n = gzread(g, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  if (g) gzclose(g);
  return out;
}

// Result files written as the run goes: each text reaches its (temporary) file when sent and is
// emptied, the final names appear only at commit, all together, and a stream dropped before its
// commit leaves the previous files and no temporary.
TEST(ResultStream, TextsGoToTheirFilesAsSentAndTakeTheirNamesAtCommit) {
  const auto dir = testing::scratch_dir("result-stream");
  const std::string res = (dir / "r.res").string(), frag = (dir / "r.frag.gz").string();
  auto temporaries = [&] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(".r.", 0) == 0) found.push_back(e.path());
    return found;
  };
  std::string sent_res, sent_frag;
  // The previous contents are written anew for each round, and the stream lives in an inner block
  // so that its destructor has run before the directory is checked.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "dropped");
    testing::write_all(res, "previous res\n");
    testing::write_all(frag, "previous frag\n");
    sent_res.clear();
    sent_frag.clear();
    {
      ResultStream files;
      files.text(res);
      files.gzip(frag);
      EXPECT_TRUE(files.has(res));
      EXPECT_FALSE(files.has(res + ".other"));
      ASSERT_EQ(temporaries().size(), 2u);
      for (int piece = 0; piece < 4; ++piece) {
        std::string a = "row " + std::to_string(piece) + "\n";
        std::string b(700000 + piece, static_cast<char>('a' + piece));
        // Copied before the write, which empties the string it is given.
        sent_res += a;
        sent_frag += b;
        files.write(res, a);
        files.write(frag, b);
        EXPECT_TRUE(a.empty());
        EXPECT_TRUE(b.empty());
        // The plain text is on disk under its temporary name already; the final names are untouched.
        for (const fs::path& t : temporaries())
          if (t.string().find(".res.") != std::string::npos) {
            EXPECT_EQ(testing::read_all(t), sent_res);
          } else {
            // Just the size is checked here: the compressor may still hold input back, so the
            // unpacked text is compared after the commit.
            EXPECT_GT(fs::file_size(t), 0u);
          }
        EXPECT_EQ(testing::read_all(res), "previous res\n");
        EXPECT_EQ(testing::read_all(frag), "previous frag\n");
      }
      std::string none;
      EXPECT_THROW(files.write(res + ".other", none), base::Error);
      if (commit) files.commit();
    }
    EXPECT_TRUE(temporaries().empty());
    if (commit) {
      EXPECT_EQ(testing::read_all(res), sent_res);
      EXPECT_EQ(gunzip(frag), sent_frag);
    } else {
      EXPECT_EQ(testing::read_all(res), "previous res\n");
      EXPECT_EQ(testing::read_all(frag), "previous frag\n");
    }
  }
}

}  // namespace
}  // namespace orvan::refhits
