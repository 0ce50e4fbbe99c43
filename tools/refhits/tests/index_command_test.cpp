/*
 * Feeds lists of command words to parse_index_words and index_run and compares the settings, files
 * or thrown errors with literal expectations. The parsing tests look at the IndexCommand that
 * comes back, or at the text and status of the ExitError. The run tests first build a scratch
 * folder with index_fixture, which holds two FASTA files, a small database and two batch lists.
 * Their tables write that folder as "{d}", and in_folder puts the real path into both the words
 * and the expected message just before the run. The tests of refused runs then check that no index
 * was left behind or that the folder is unchanged.
 */
#include <gtest/gtest.h>

#include "orvan/refhits/files.hpp"
#include "orvan/refhits/make_db.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using Words = std::vector<std::string>;

// The words hold no program name, and a row checks just the settings it concerns. Two rows end
// with finished set instead of an error: contamination without a database or templates, and -v,
// which stops the reading so that the -k 99 after it, above the limit of 31, is not judged.
TEST(IndexCommand, OptionValues) {
  struct Case {
    const char* name;
    Words words;
    // A plain function pointer, so the lambdas in the table must capture nothing.
    void (*check)(const IndexCommand&);
  };
  const Case cases[] = {
      {"defaults",
       {"-i", "a.fsa"},
       [](const IndexCommand& c) {
         // Without -o the output takes the name of the first template. When -t_db is given
         // instead, the output takes the database's name, as a later row shows.
         EXPECT_EQ(c.out, "a.fsa");
         EXPECT_EQ(c.opts.kmersize, 16u);
         EXPECT_EQ(c.opts.mlen, 16u);
         // The -CS value counts units of 2^20 and is rounded up to a power of two: 3 becomes 4
         // units, 4194304, while 0 keeps this default of one unit.
         EXPECT_EQ(c.opts.chain_size, 1u << 20);
         EXPECT_EQ(c.opts.flag, 0u);
       }},
      {"two_files_then_k",
       {"-i", "a", "--", "-k", "20"},
       [](const IndexCommand& c) {
         // The word "--" after -i is taken as one more input, since it stands for STDIN, but "-k"
         // ends the list of files.
         EXPECT_EQ(c.templates, (Words{"a", "--"}));
         // A single -k sets three sizes: the template k-mer, the index k-mer and, as no -m is
         // given, the minimizer length too.
         EXPECT_EQ(c.opts.kmersize, 20u);
         EXPECT_EQ(c.opts.kmerindex, 20u);
         EXPECT_EQ(c.opts.mlen, 20u);
       }},
      {"add_to_db_named_by_t_db",
       {"-i", "a", "-t_db", "db"},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.out, "db");
         EXPECT_TRUE(c.opts.add_to_db);
       }},
      {"k_zero_and_empty_use_16",
       {"-i", "a", "-k_t", "0", "-k_i", ""},
       [](const IndexCommand& c) {
         // Zero means the default of 16 and is no error, unlike -5 and 32 in the error table.
         EXPECT_EQ(c.opts.kmersize, 16u);
         EXPECT_EQ(c.opts.kmerindex, 16u);
       }},
      {"minimizer_capped_at_30",
       {"-i", "a", "-k", "31", "-m", "40", "-hc"},
       [](const IndexCommand& c) {
         // The 40 asked for is cut to 30, one below the k of 31. An oversized minimizer is not cut
         // in every case: -k 12 with -m 14 is an error.
         EXPECT_EQ(c.opts.mlen, 30u);
         // Bits 0 and 1 are both set here, 1 + 2 = 3, while the defaults row has 0.
         EXPECT_EQ(c.opts.flag, 3u);
       }},
      {"chain_size_rounds_up",
       {"-i", "a", "-CS", "3"},
       [](const IndexCommand& c) { EXPECT_EQ(c.opts.chain_size, 4u << 20); }},
      {"chain_size_zero_keeps_default",
       {"-i", "a", "-CS", "0"},
       [](const IndexCommand& c) { EXPECT_EQ(c.opts.chain_size, 1u << 20); }},
      {"prefix_atg",
       {"-i", "a", "-Sparse", "atg"},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.opts.prefix_len, 3u);
         // Two bits per base, first base highest, with A 0, C 1, G 2 and T 3: "atg" gives 0 * 16 +
         // 3 * 4 + 2 = 14. Lower case is accepted.
         EXPECT_EQ(c.opts.prefix, 14u);
       }},
      {"no_prefix_hyphen",
       {"-Sparse", "-", "-i", "a"},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.opts.prefix_len, 0u);
         // Length 0 with value 1 stands for -Sparse without a prefix. A -Sparse that is the last
         // word gives the same value.
         EXPECT_EQ(c.opts.prefix, 1u);
         // The hyphen is used up as the value of -Sparse, so the -i after it is still read as an
         // option.
         EXPECT_EQ(c.templates, Words{"a"});
       }},
      {"no_prefix_last_word", {"-i", "a", "-Sparse"}, [](const IndexCommand& c) { EXPECT_EQ(c.opts.prefix, 1u); }},
      {"negative_hq_warns",
       {"-i", "a", "-hq", "-1", "-ht", "0.5"},
       [](const IndexCommand& c) {
         // A negative threshold does not stop the command: the value ends as 1.0 and reading goes
         // on to -ht. Text that is no number is an error instead.
         EXPECT_EQ(c.opts.hom_query, 1.0);
         EXPECT_EQ(c.opts.hom_template, 0.5);
       }},
      {"min_length_negative_is_zero",
       {"-i", "a", "-ML", "-3"},
       [](const IndexCommand& c) { EXPECT_EQ(c.opts.min_len, 0u); }},
      {"switches",
       {"-i", "a", "-C", "-ME", "-NI", "-nbp", "-and", "-o", "out"},
       [](const IndexCommand& c) {
         EXPECT_EQ(c.opts.orf_mode, 2);
         // Three settings share one assertion, so a failure here does not tell which of them is
         // false.
         EXPECT_TRUE(c.opts.full_table && c.opts.no_bias_print && c.opts.both_thresholds);
         EXPECT_EQ(c.out, "out");
       }},
      {"value_option_last_is_ignored",
       {"-i", "a", "-k"},
       [](const IndexCommand& c) { EXPECT_EQ(c.opts.kmersize, 16u); }},
      {"nothing_to_update", {"-deCon", "c.fa"}, [](const IndexCommand& c) { EXPECT_TRUE(c.finished); }},
      {"version_stops_reading", {"-v", "-k", "99"}, [](const IndexCommand& c) { EXPECT_TRUE(c.finished); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An exception from the parser is not caught here: it ends the test, and the rows after it do
    // not run.
    c.check(parse_index_words(c.words));
  }
}

TEST(IndexCommand, Errors) {
  const std::string& help = index_help_text();
  struct Case {
    Words words;
    std::string message;
    // 255 is for words that give no input at all, 1 for a wrong or missing value or an unknown
    // option.
    int status;
  };
  const Case cases[] = {
      {{}, "# Too few arguments handed.\n" + help, 255},
      {{"-k", "20"}, "No inputfiles defined.\n" + help, 255},
      {{"-i", "a", "-x"}, "# Invalid option:\t-x\n# Printing help message:\n" + help, 1},
      {{"-i", "a", "-k", "32"}, "# Invalid kmersize parsed, max size is 31\n", 1},
      {{"-i", "a", "-k", "-5"}, "# Invalid kmersize parsed, max size is 31\n", 1},
      {{"-i", "a", "-k", "12x"}, "# Invalid kmersize parsed\n", 1},
      {{"-i", "a", "-m"}, "# Missing minimizer size\n", 1},
      {{"-i", "a", "-m", "0"}, "# Invalid minimizer size parsed\n", 1},
      {{"-i", "a", "-Sparse", "ATGN"}, "Invalid prefix.\n", 1},
      {{"-i", "a", "-ht", "abc"}, "Invalid argument at \"-ht\".\n", 1},
      {{"-i", "a", "-ML", "x"}, "# Invalid minimum length parsed\n", 1},
      {{"-i", "a", "-CS", "big"}, "# Invalid start size parsed\n", 1},
      {{"-i", "a", "-deCon"}, "No deCon file specified.\n", 1},
      {{"-i", "a", "-k", "12", "-m", "14"}, "Minimizer size cannot be smaller than kmersize.\n", 1},
      // An option that fails before -v stops the command first.
      {{"-k", "40", "-v"}, "# Invalid kmersize parsed, max size is 31\n", 1},
  };
  for (const auto& c : cases) {
    // The rows have no name, so the expected message serves as the trace. The rows for -k 32, -k
    // -5 and -k 40 share one text, because a negative size is reported as too large.
    SCOPED_TRACE(c.message);
    try {
      parse_index_words(c.words);
      // Reached when nothing was thrown. The failure is not fatal, so the remaining rows still
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const ExitError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.status(), c.status);
    }
  }
}

TEST(IndexCommand, HelpTextShape) {
  const std::string& help = index_help_text();
  // Counts the lines of the help text, so adding or removing an option line means changing this
  // number too.
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 27);
  // rfind with start position 0 can match at index 0 alone, which makes this a test that the help
  // begins with the given text.
  EXPECT_EQ(
      help.rfind("# refhits_index creates the databases needed to run REFHITS, from a list of fasta files given.\n"
                 "# Options are:\t\tDesc:\t\t\t\t\tDefault:\n#\n#\t-i\t\tInput/query file name (STDIN: \"--\")\tNone\n",
                 0),
      0u);
  // Tabs and wording are matched byte for byte, across the line break inside the description.
  EXPECT_NE(help.find("#\t-and\t\tBoth homolgy thresholds\n#\t\t\thas to be reached\t\t\tor\n"), std::string::npos);
  EXPECT_EQ(help.substr(help.size() - 2), "#\n");
}

TEST(IndexCommand, BatchFilesAndDefaultOutputName) {
  auto dir = testing::scratch_dir("batch");
  // Covers four rules at once: blanks and a CR at the end of a line are dropped, an empty line is
  // skipped, leading spaces stay part of the name, and a last line without a line end still
  // counts.
  testing::write_all(dir / "list.txt", "a.fa  \r\n\n  b.fa\t\nc.fa");
  auto cmd = parse_index_words({"-batch", (dir / "list.txt").string()});
  EXPECT_EQ(cmd.templates, (Words{"a.fa", "  b.fa", "c.fa"}));
  // The default output name also works when the first template comes from a batch file.
  EXPECT_EQ(cmd.out, "a.fa");
  // An empty list beside files given otherwise adds none.
  testing::write_all(dir / "empty.txt", "");
  cmd = parse_index_words({"-i", "d.fa", "-batch", (dir / "empty.txt").string(), "-deCon", "e.fa", "-batchD",
                           (dir / "empty.txt").string()});
  // Templates and contamination are judged separately: d.fa makes the empty -batch acceptable and
  // e.fa does so for -batchD. Where no other file of the same kind is given, a run refuses the
  // empty list, as a later test shows.
  EXPECT_EQ(cmd.templates, (Words{"d.fa"}));
  EXPECT_EQ(cmd.decon, (Words{"e.fa"}));
  try {
    parse_index_words({"-batch", (dir / "missing.txt").string()});
    ADD_FAILURE();
  } catch (const ExitError& e) {
    // Compares just the start, because the path of the scratch folder follows it.
    EXPECT_EQ(std::string(e.what()).rfind("\nFilename:\t", 0), 0u);
    EXPECT_NE(e.status(), 0);
  }
}

// A batch file names the same files whatever its line ends: LF, CR LF, old Mac (lone CRs), with
// or without a last line end. A CR inside a line of an LF file stays a byte of its name, and a
// name that cannot be opened is shown with its control bytes escaped, not written raw.
TEST(IndexCommand, BatchFilesOfEveryLineEndNameTheSameFiles) {
  auto dir = testing::scratch_dir("batch-ends");
  // The range-for keeps this temporary vector alive for the whole loop, so the references form and
  // text stay valid.
  for (const auto& [form, text] :
       std::vector<std::pair<std::string, std::string>>{{"LF", "a.fa\nb.fa\n"},
                                                        {"CR LF", "a.fa\r\nb.fa\r\n"},
                                                        {"old Mac", "a.fa\rb.fa\r"},
                                                        {"LF, no last line end", "a.fa\nb.fa"},
                                                        {"CR LF, no last line end", "a.fa\r\nb.fa"},
                                                        {"old Mac, no last line end", "a.fa\rb.fa"}}) {
    SCOPED_TRACE(form);
    testing::write_all(dir / "list.txt", text);
    EXPECT_EQ(parse_index_words({"-batch", (dir / "list.txt").string()}).templates, (Words{"a.fa", "b.fa"}));
    // The -i is needed because contamination alone, with no template or database, ends with
    // finished set.
    EXPECT_EQ(parse_index_words({"-i", "x.fa", "-batchD", (dir / "list.txt").string()}).decon, (Words{"a.fa", "b.fa"}));
  }
  // The list written next ends in LF, so this CR is not taken for a line end and the name stays in
  // one piece.
  const std::string odd = (dir / "no\rsuch.fa").string();
  testing::write_all(dir / "list.txt", odd + "\n");
  EXPECT_EQ(parse_index_words({"-batch", (dir / "list.txt").string()}).templates, (Words{odd}));
  try {
    ::testing::internal::CaptureStderr();
    // Parsing accepts the name; the run fails when it opens the file, which does not exist.
    // Standard error is captured meanwhile, and both ways out must end the capture, since gtest
    // allows one at a time.
    index_run({"-batch", (dir / "list.txt").string(), "-o", (dir / "db").string()});
    ::testing::internal::GetCapturedStderr();
    ADD_FAILURE() << "not refused";
  } catch (const ExitError& e) {
    ::testing::internal::GetCapturedStderr();
    // The name is expected with a backslash and the letter r, two characters, in place of the CR
    // byte.
    EXPECT_EQ(std::string(e.what()),
              "\nFilename:\t" + (dir / "no\\rsuch.fa").string() + "\nError: 2 (No such file or directory)\n");
  }
}

// The words of a case with "{d}" standing for its folder.
std::string in_folder(std::string text, const std::filesystem::path& dir) {
  // Searches from the start again after each replacement, so it ends only if the folder's own path
  // does not contain "{d}". With the folder /tmp/s, "{d}/LIST" becomes "/tmp/s/LIST".
  for (std::size_t at; (at = text.find("{d}")) != std::string::npos;) text.replace(at, 3, dir.string());
  return text;
}

// A template file, a database of it ("refdb") and two batch files naming the template file.
std::filesystem::path index_fixture(const std::string& name) {
  auto dir = testing::scratch_dir(name);
  testing::write_all(dir / "x.fa", ">x\nACGTTGCAAGGCTTACCGATCGGATCCATGCAGT\n");
  testing::write_all(dir / "a.fa", ">a\nTTGACCAGGTACCATGGACAGGGTTTAACCCAGTAG\n");
  testing::write_all(dir / "LIST", (dir / "x.fa").string() + "\n");
  testing::write_all(dir / "LISTD", (dir / "x.fa").string() + "\n");
  // Built from a.fa and not x.fa, so that adding x.fa later brings in a name the database does not
  // hold yet.
  testing::index_small({"-i", (dir / "a.fa").string(), "-o", (dir / "refdb").string()});
  return dir;
}

// Every file the command writes is checked, before anything is read or written, against every
// file it reads under any name or link (the batch files, the database it adds to under another
// name, the database a decontamination reads) and against the others it writes. A refused run
// leaves every file as it was.
TEST(IndexCommand, OutputsOverItsInputsAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> target, in the folder
    Words words;
    std::string error;
  };
  // Common ending of the messages about an output that is an input. In the first row -o {d}/db
  // would write db.name, which is a link to LIST, so the write would go through the link and
  // replace the list. The last row has its own text, as there two outputs meet.
  const std::string over = ": refused, it would destroy the input";
  const Case cases[] = {
      {"batch file under the database's name",
       {{"db.name", "LIST"}},
       {"-batch", "{d}/LIST", "-o", "{d}/db"},
       "the output {d}/db.name is the input {d}/LIST" + over},
      {"contamination batch file under the marked index",
       {{"refdb.decon.comp.b", "LISTD"}},
       {"-batchD", "{d}/LISTD", "-t_db", "{d}/refdb"},
       "the output {d}/refdb.decon.comp.b is the input {d}/LISTD" + over},
      {"names of the database added to",
       {{"new.name", "refdb.name"}},
       {"-i", "{d}/x.fa", "-o", "{d}/new", "-t_db", "{d}/refdb"},
       "the output {d}/new.name is the input {d}/refdb.name" + over},
      {"sequences of the database added to",
       {{"new.seq.b", "refdb.seq.b"}},
       {"-i", "{d}/x.fa", "-o", "{d}/new", "-t_db", "{d}/refdb"},
       "the output {d}/new.seq.b is the input {d}/refdb.seq.b" + over},
      {"marked index over the index it marks",
       {{"refdb.decon.comp.b", "refdb.comp.b"}},
       {"-deCon", "{d}/x.fa", "-t_db", "{d}/refdb"},
       "the output {d}/refdb.decon.comp.b is the input {d}/refdb.comp.b" + over},
      {"marked index over the index being built",
       {{"db.decon.comp.b", "db.comp.b"}},
       {"-i", "{d}/x.fa", "-deCon", "{d}/x.fa", "-o", "{d}/db"},
       "the outputs {d}/db.comp.b and {d}/db.decon.comp.b are the same file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = index_fixture("index-over-inputs");
    // The targets are relative and so resolve inside the folder. create_symlink throws if the link
    // exists, and two rows use the same link name in the same scratch folder, so the fixture must
    // start without the links of the row before.
    for (const auto& [link, target] : c.links) std::filesystem::create_symlink(target, dir / link);
    Words words;
    for (const auto& w : c.words) words.push_back(in_folder(w, dir));
    // Taken after the links are made and before the run, so a difference found at the end comes
    // from the run itself.
    const auto before = testing::folder_files(dir);
    try {
      index_run(words);
      ADD_FAILURE() << "not refused";
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), in_folder(c.error, dir));
    }
    EXPECT_EQ(testing::folder_files(dir), before);
  }
}

// Adding to a database under its own name, or through links to every one of its files, replaces
// its files as intended.
TEST(IndexCommand, AddingUnderItsOwnNameIsNoOutputOverAnInput) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked);
    const auto dir = index_fixture("index-in-place");
    // The extra "." makes the two spellings of the path differ, so comparing -o and -t_db as plain
    // strings would not see that they name the same database.
    std::string out = (dir / "." / "refdb").string();
    if (linked) {
      out = (dir / "same").string();
      // The list must cover the whole database: a file without a link would be written as a
      // separate "same" file.
      for (const char* suffix : {".comp.b", ".length.b", ".name", ".seq.b"})
        std::filesystem::create_symlink("refdb" + std::string(suffix), out + suffix);
    }
    ::testing::internal::CaptureStderr();
    const int status = index_run({"-i", (dir / "x.fa").string(), "-o", out, "-t_db", (dir / "refdb").string()});
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    // Reads refdb.name even when the output was named "same", so the write must have gone through
    // the link and not replaced it. The old name a comes first and the added x after it.
    EXPECT_EQ(testing::read_all(dir / "refdb.name"), "a\nx\n");
  }
}

// A file given as templates or contamination that holds bytes no sequence text holds, or that is
// no FASTA, and a batch file of binary bytes, are refused naming the file: before, they gave
// an index without their templates, or nothing marked, and success.
TEST(IndexCommand, InputsThatAreNoSequenceTextAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;  // of {d}/in
    Words words;
    std::string error;
  };
  // Made by count, because a string built from a literal stops at its first NUL. For the same
  // reason the rows with a single NUL join it in as a character.
  const std::string zeroed(3000, '\0'), fasta_text = " (not FASTA or FASTQ text)";
  // The message names the first bad byte, so the list holding 0x07 and then 0xfe reports 0x07. One
  // row puts the bad file after a good one: a valid first template must not lead to an index being
  // left.
  const Case cases[] = {
      {"zeroed templates", zeroed, {"-i", "{d}/in", "-o", "{d}/db"}, "{d}/in: binary byte 0x00" + fasta_text},
      {"zeroed templates after good ones",
       zeroed,
       {"-i", "{d}/x.fa", "{d}/in", "-o", "{d}/db"},
       "{d}/in: binary byte 0x00" + fasta_text},
      {"a NUL in a template",
       std::string(">t\nACGTTGCAAGGCTT") + '\0' + "ACCGATCGGATCCATGCAGT\n",
       {"-i", "{d}/in", "-o", "{d}/db"},
       "{d}/in: binary byte 0x00" + fasta_text},
      {"templates without a header",
       "ACGTTGCAAGGCTTACCGATCGGATCCATGCAGT\n",
       {"-i", "{d}/in", "-o", "{d}/db"},
       "{d}/in: not FASTA (no '>' header where the file begins)"},
      {"an empty record before the templates",
       ">\n>t\nACGTTGCAAGGCTTACCGATCGGATCCATGCAGT\n",
       {"-i", "{d}/in", "-o", "{d}/db"},
       "{d}/in: a record with neither name nor sequence, before the records that follow it"},
      {"contamination without a header",
       "ACGTTGCAAGGCTTACCGATCGGATCCATGCAGT\n",
       {"-deCon", "{d}/in", "-t_db", "{d}/refdb"},
       "{d}/in: not FASTA (no '>' header where the file begins)"},
      {"zeroed contamination",
       zeroed,
       {"-deCon", "{d}/in", "-t_db", "{d}/refdb"},
       "{d}/in: binary byte 0x00" + fasta_text},
      {"a NUL in a FASTQ contamination read",
       std::string("@r\nTTGACCAGG") + '\0' + "ACCATGGTT\n+\nIIIIIIIIIIIIIIIIIII\n",
       {"-deCon", "{d}/in", "-t_db", "{d}/refdb"},
       "{d}/in: binary byte 0x00" + fasta_text},
      {"zeroed batch file",
       zeroed,
       {"-batch", "{d}/in", "-o", "{d}/db"},
       "{d}/in: binary byte 0x00 (not a list of file names)"},
      {"binary contamination batch file",
       "x.fa\n\x07\xfe\n",
       {"-batchD", "{d}/in", "-t_db", "{d}/refdb"},
       "{d}/in: binary byte 0x07 (not a list of file names)"},
      // A list that names no file, where nothing else gave files of its kind: before, "No
      // inputfiles defined." named no file, and a decontamination was left out with success.
      {"empty batch file", "", {"-batch", "{d}/in", "-o", "{d}/db"}, "{d}/in: no file named in this batch file\n"},
      {"batch file of blank lines",
       "\n \t\n\r\n",
       {"-batch", "{d}/in", "-deCon", "{d}/x.fa", "-t_db", "{d}/refdb"},
       "{d}/in: no file named in this batch file\n"},
      {"empty contamination batch file",
       "",
       {"-i", "{d}/x.fa", "-o", "{d}/db", "-batchD", "{d}/in"},
       "{d}/in: no file named in this batch file\n"},
      {"two empty contamination batch files",
       "",
       {"-batchD", "{d}/in", "-batchD", "{d}/in", "-t_db", "{d}/refdb"},
       "{d}/in: no file named in this batch file (nor in the other batch files given with it)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = index_fixture("index-not-text");
    // Written after the fixture, whose own files stay valid, so "in" is the sole bad input of the
    // run.
    testing::write_all(dir / "in", c.bytes);
    Words words;
    for (const auto& w : c.words) words.push_back(in_folder(w, dir));
    ::testing::internal::CaptureStderr();
    try {
      index_run(words);
      ADD_FAILURE() << "not refused";
    } catch (const base::Error& e) {
      EXPECT_EQ(std::string(e.what()), in_folder(c.error, dir));
    }
    ::testing::internal::GetCapturedStderr();
    // Throwing is not enough: the refused run must not leave an index that a later command could
    // pick up. Both possible results are checked for each row, as some rows build a database and
    // others mark one. The fixture creates neither file.
    EXPECT_FALSE(std::filesystem::exists(dir / "db.comp.b"));
    EXPECT_FALSE(std::filesystem::exists(dir / "refdb.decon.comp.b"));
  }
}

}  // namespace
}  // namespace orvan::refhits
