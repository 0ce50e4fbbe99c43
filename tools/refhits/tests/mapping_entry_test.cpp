/*
 * Runs the command-line entry with fake roads and checks what a caller can see: exit status, the
 * text on both streams, which road was taken and the options handed to it. The helper run() feeds
 * a word list, program name first, through run_mapping_entry and gathers the results, so no
 * mapping is done here. Temporary folders on disk serve the tests of paths that are refused before
 * a road starts. The last tests pin the layout of the help texts, which other tests compare
 * against as a whole.
 */
#include "orvan/refhits/mapping_entry.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvan/base/thread_pool.hpp"

namespace orvan::refhits {
namespace {

using Words = std::vector<std::string>;

// What one run leaves behind. An empty road means that no road was called, which is how the
// refusal tests show that the error came first; split_args is filled by the split road alone.
struct Outcome {
  int status = -1;
  std::string out, err, road;
  MappingOptions options;
  Words split_args;
};

// Runs the entry with roads that record which one was taken; `fail` makes the road throw.
Outcome run(const Words& args, const char* fail = nullptr) {
  Outcome r;
  MappingRoads roads;
  // Builds one handler per road name. The handlers write to r by reference, so they must not
  // outlive run(). The name and options are stored before the throw, so a failing road is still
  // recorded as taken.
  auto road = [&r, fail](const char* name) {
    return [&r, name, fail](MappingOptions&& o) {
      r.road = name;
      r.options = std::move(o);
      if (fail) throw std::runtime_error(fail);
    };
  };
  roads.stream_conversion = road("s1");
  roads.kmer_anchoring = road("s2");
  roads.single_template = road("Mt1");
  roads.standard = road("standard");
  // This road also receives the raw words, and it ignores fail: a failure can be simulated on the
  // other four roads only.
  roads.split_database = [&r](MappingOptions&& o, const Words& a) {
    r.road = "split";
    r.options = std::move(o);
    r.split_args = a;
  };
  std::ostringstream out, err;
  r.status = run_mapping_entry(args, roads, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

TEST(MappingEntry, RequestWords) {
  auto r = run({"P", "-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "REFHITS-1.5.1\n");
  // 99 is outside the 1-31 range for -k, yet the run succeeds, because the words are read in order
  // and -h ends the reading before -k is reached.
  r = run({"P", "-h", "-k", "99"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, usage_text());
  r = run({"P", "-tsvh"});
  EXPECT_EQ(r.out, tsv_flag_help());
  r = run({"P", "--citation"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), 168u);
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(r.road, "");
}

TEST(MappingEntry, ErrorReports) {
  struct Case {
    Words args;
    std::string err;
  };
  // With neither option given, the missing -t_db is reported before the missing -o. A bad -vcf
  // value is printed without the "refhits: " prefix that the other messages carry. The -proxi case
  // names spltDB although it was not typed: two databases are enough to bring that rule into play.
  const std::vector<Case> cases = {
      {{"P", "-t_db", "d"}, "refhits: Préfixe de sortie requis (-o)\n"},
      {{"P", "-o", "x"}, "refhits: Template DB requis (-t_db)\n"},
      {{"P"}, "refhits: Template DB requis (-t_db)\n"},
      {{"P", "-vcf", "x"}, "Invalid argument at \"-vcf\".\n"},
      {{"P", "-ipe", "a"}, "refhits: Nombre impair de fichiers PE\n"},
      {{"P", "-k", "40"}, "refhits: Option manquante ou invalide : kmersize doit être 1-31\n"},
      {{"P", "-proxi", "-0.5", "-t_db", "d1", "d2", "-o", "x"},
       "refhits: Option non portée dans le pipeline actif : spltDB cannot be used in combination with soft "
       "proximity matching, minFrac < 0\n"},
      {{"P", "-t_db", "d", "-o", "x", "-spltDB"}, "refhits: Option non portée dans le pipeline actif : -spltDB\n"},
      {{"P", "-t_db", "d", "-o", "x", "-s2", "-t", "2"},
       "refhits: Option non portée dans le pipeline actif : -t > 1 avec -s2 (flux multithread non déterministe chez "
       "l'oracle)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.road, "");
  }
  // An unknown word is the one error here that also prints the usage text, and it goes to the
  // error stream, unlike the help asked for with -h.
  const auto r = run({"P", "Index"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, " Invalid option:\tIndex\n Printing help message:\n" + usage_text());
}

TEST(MappingEntry, RoadChoice) {
  struct Case {
    Words args;
    std::string road;
  };
  // Order of precedence when road options meet: -s1 wins over -Mt1, and -Mt1 wins over -s2. A
  // negative -proxi passes with one database, and -spltDB with one database passes when -Mt1 is
  // given, though it is refused without it.
  const std::vector<Case> cases = {
      {{"P", "-t_db", "d", "-o", "x"}, "standard"},
      {{"P", "-t_db", "d", "-o", "x", "-proxi", "-0.5"}, "standard"},
      {{"P", "-t_db", "d1", "d2", "-o", "x"}, "split"},
      {{"P", "-t_db", "d", "-o", "x", "-s1", "-Mt1", "2"}, "s1"},
      {{"P", "-t_db", "d", "-o", "x", "-s2", "-Mt1", "2"}, "Mt1"},
      {{"P", "-t_db", "d", "-o", "x", "-s2"}, "s2"},
      {{"P", "-t_db", "d", "-o", "x", "-Mt1", "1", "-spltDB"}, "Mt1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.road, c.road);
  }
  // A full command line mixing file lists, valued options and bare flags, to show that they reach
  // the road's options together.
  const Words engine = {"P",      "-ipe", "r1.fq", "r2.fq", "-o",        "out/res", "-t_db",
                        "db/res", "-t",   "4",     "-1t1",  "-mem_mode", "-and"};
  auto r = run(engine);
  EXPECT_EQ(r.road, "standard");
  EXPECT_TRUE(r.options.one_to_one && r.options.mem_mode && r.options.both_thresholds);
  // The thread count is capped by the cores this process may use, so the expected value is
  // computed: with two cores, threads is 2 while threads_asked stays 4.
  EXPECT_EQ(r.options.threads, std::min<std::uint64_t>(4, base::allowed_cores()));
  EXPECT_EQ(r.options.threads_asked, 4u);
  // Several databases counted sparsely take the standard road, whose check refuses them.
  r = run({"P", "-t_db", "d1", "d2", "-o", "x", "-Sparse"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "refhits: Option non portée dans le pipeline actif : multiple -t_db\n");
  r = run({"P", "-t_db", "d1", "d2", "-o", "x"});
  // The split road gets the words exactly as typed, program name and both databases included.
  EXPECT_EQ(r.split_args, (Words{"P", "-t_db", "d1", "d2", "-o", "x"}));
  // An exception thrown by a road must not escape the entry: it becomes status 1 and a prefixed
  // message.
  r = run({"P", "-t_db", "d", "-o", "x"}, "disk full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "refhits: disk full\n");
}

// A "-tmp" folder that cannot hold the run's scratch files is refused on every road before the
// road starts, naming it; a usable one, or none ("-tmp" before another option), is taken.
TEST(MappingEntry, TemporaryFolderThatCannotBeUsedIsRefusedFirst) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folder, and
  // remove_all clears what an earlier process with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("refhits_tmp_option_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "usable");
  std::ofstream(dir / "file") << "x";
  // The closing slash is part of the value: the parser rejects a -tmp word such as "dir". It also
  // makes the path through the regular file fail with "Not a directory".
  const std::string usable = (dir / "usable").string() + "/", missing = (dir / "missing").string() + "/",
                    file = (dir / "file").string() + "/";
  const std::vector<std::pair<Words, std::string>> roads = {
      {{"P", "-t_db", "d", "-o", "x"}, "standard"},      {{"P", "-t_db", "d1", "d2", "-o", "x"}, "split"},
      {{"P", "-t_db", "d", "-o", "x", "-s1"}, "s1"},      {{"P", "-t_db", "d", "-o", "x", "-s2"}, "s2"},
      {{"P", "-t_db", "d", "-o", "x", "-Mt1", "1"}, "Mt1"}, {{"P", "-t_db", "d", "-o", "x", "-Sparse"}, "standard"},
  };
  for (const auto& [args, road] : roads) {
    SCOPED_TRACE(::testing::PrintToString(args));
    for (const auto& [folder, reason] : std::vector<std::pair<std::string, std::string>>{
             {missing, "No such file or directory"}, {file, "Not a directory"}}) {
      Words with = args;
      with.insert(with.end(), {"-tmp", folder});
      const auto r = run(with);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.road, "");
      EXPECT_EQ(r.err, "refhits: temporary folder " + folder + " (-tmp) cannot be used: " + reason + "\n");
    }
    // In the second form the next word starts with a dash, so -tmp takes no value. One thread is
    // used because -s2 refuses more.
    for (const Words& tmp : {Words{"-tmp", usable}, Words{"-tmp", "-t", "1"}}) {
      Words with = args;
      with.insert(with.end(), tmp.begin(), tmp.end());
      const auto r = run(with);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.road, road);
    }
  }
  fs::remove_all(dir);
}

// A missing output folder or database is found before any read is converted, and named as given.
TEST(MappingEntry, OutputFolderAndDatabasesAreCheckedFirst) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("refhits_targets_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  // "db" is a complete plain database, "only" lacks its .name file, and "dec" has the decon index
  // but no plain .comp.b, so accepting it shows that the plain index is not required when decon is
  // set.
  for (const char* f : {"db.comp.b", "db.name", "only.comp.b", "dec.decon.comp.b", "dec.name"})
    std::ofstream(dir / f) << "x";
  // An index file that is a FIFO: opened here and again to be loaded, it is refused unopened.
  std::ofstream(dir / "fifo.comp.b") << "x";
  // The .comp.b beside it is a regular file, so the check gets as far as the FIFO. Opening a FIFO
  // for reading normally blocks until a writer appears, so a check that opened it could hang the
  // test.
  ASSERT_EQ(::mkfifo((dir / "fifo.name").c_str(), 0600), 0);
  const std::string d = dir.string();
  struct Case {
    std::string prefix;
    std::vector<std::string> dbs;
    bool decon;
    std::string error;  // empty: accepted
  };
  // The faulty database in the "only" case comes second in its list, so a check that stopped after
  // the first would wrongly accept it.
  const Case cases[] = {
      {d + "/out/r", {d + "/db"}, false, ""},
      {d + "/out/r", {d + "/dec"}, true, ""},
      {d + "/nowhere/r",
       {d + "/db"},
       false,
       "-o " + d + "/nowhere/r : le dossier de sortie " + d + "/nowhere n'existe pas"},
      {d + "/db.name/r",
       {d + "/db"},
       false,
       "-o " + d + "/db.name/r : le dossier de sortie " + d + "/db.name n'est pas un dossier"},
      {d + "/out/r",
       {d + "/nodb"},
       false,
       "-t_db " + d + "/nodb : fichier de la base illisible : " + d + "/nodb.comp.b (No such file or directory)"},
      {d + "/out/r",
       {d + "/db", d + "/only"},
       false,
       "-t_db " + d + "/only : fichier de la base illisible : " + d + "/only.name (No such file or directory)"},
      {d + "/out/r",
       {d + "/db"},
       true,
       "-t_db " + d + "/db : fichier de la base illisible : " + d + "/db.decon.comp.b (No such file or directory)"},
      {d + "/out/r",
       {d + "/fifo"},
       false,
       "-t_db " + d + "/fifo : cannot read " + d +
           "/fifo.name: it is a FIFO, whose bytes can be read only once, and this input is read more than once: give "
           "a regular file"},
  };
  for (const auto& c : cases) {
    MappingOptions o;
    o.output_prefix = c.prefix;
    o.template_dbs = c.dbs;
    o.decon = c.decon;
    std::string got;
    // An accepted case leaves got empty, which matches its empty expected error. An exception of
    // another type is not caught and fails the test.
    try {
      check_run_targets(o);
    } catch (const std::runtime_error& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.error) << c.prefix;
  }
  fs::remove_all(dir);
}

TEST(MappingEntry, MapReduceScript) {
  // With -spltDB and two databases no road runs; the entry prints a shell script instead. There is
  // one background command per database, numbered from 0 and writing to the prefix plus that
  // number, then a final command with both databases and without -spltDB. The headings go to the
  // error stream, so standard output holds commands only.
  const auto r = run({"P", "-i", "a.fq", "b.fq", "-t_db", "d1", "d2", "-o", "out", "-spltDB"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.road, "");
  EXPECT_EQ(r.err, "# Map\n# Reduce:\n");
  EXPECT_EQ(r.out,
            "P -i \"a.fq\" \"b.fq\" -o out -spltDB -t_db d1 -s2 > out.0 &\n"
            "P -i \"a.fq\" \"b.fq\" -o out -spltDB -t_db d2 -s2 > out.1 &\n"
            "P -i \"a.fq\" \"b.fq\" -t_db d1 d2 -o out \n");
}

TEST(UsageText, Layout) {
  const std::string text = usage_text();
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Fatal on purpose, since the indexing below needs the lines to exist.
  ASSERT_EQ(lines.size(), 105u);
  EXPECT_EQ(lines[0], "# REFHITS-1.5.1 maps and/or aligns raw reads to a template database.");
  EXPECT_EQ(lines[1], "# " + std::string(8, ' ') + "Options:\tDesc:" + std::string(27, ' ') + "\tDefault:");
  EXPECT_EQ(lines[2], "#");
  EXPECT_EQ(lines[3], "# Input:");
  // Option names are right-aligned to 16 characters: 12 blanks plus the 4 of "-sam", as 8 plus
  // "Options:" in the header. A description longer than its column is neither cut nor padded.
  EXPECT_NE(text.find("\n# " + std::string(12, ' ') + "-sam\tOutput sam, 4/2096 for mapped/aligned\tFalse\n"),
            std::string::npos);
  // Descriptions are padded to 32 characters, here 19 plus 13, and an option without a default
  // still keeps the tab before the line end.
  EXPECT_NE(text.find("-ipe\tPaired end input(s)" + std::string(13, ' ') + "\t\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 3), "\n#\n");
}

TEST(UsageText, TsvFlagHelp) {
  const std::string help = tsv_flag_help();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // Flag numbers are left-aligned in 8 characters.
  EXPECT_EQ(help.rfind("# Tsv flags, add to combine:\n#\n# 1       \tTemplate_Name\n", 0), 0u);
  EXPECT_NE(help.find("# 32768   \tVozArevo_Quality\n#\n"), std::string::npos);
}

}  // namespace
}  // namespace orvan::refhits
