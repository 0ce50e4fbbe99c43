// The run: option checks, the four courses of a run, its files and its failures.
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/genecall/genecall.hpp"
#include "orvan/genecall/training_info.hpp"

namespace orvan::genecall {
namespace {

// Only base::Error is caught, so another exception type escapes and fails the calling test. A run
// that ends without error gives the empty string, so comparing the result with a message also
// checks that the run failed.
std::string error_of(const Args& a) {
  try {
    run(a);
  } catch (const base::Error& e) {
    return e.top();
  }
  return "";
}

// Bases are wrapped at 70 per line, which fixes the line numbers that tests expect in messages:
// 3000 bases fill 43 lines after the header. With no bases only the header line comes out.
std::string fasta(const std::string& name, const std::string& bases) {
  std::string out = ">" + name + "\n";
  for (std::size_t i = 0; i < bases.size(); i += 70) out += bases.substr(i, 70) + "\n";
  return out;
}

// The two small plasmids of the demo reference (its second and third records).
std::string small_plasmids() {
  // Everything from that header to the end of the file is kept. If the header is absent, find
  // gives npos and substr throws, so a changed reference stops the test instead of giving it other
  // data.
  const std::string text = test::slurp("/usr/share/unicycler-data/sample_data/reference.fasta");
  return text.substr(text.find(">NC_016823.1"));
}

TEST(Options, TablesModesAndFormats) {
  // The input path does not exist, yet the error is about the table: the table must be checked
  // before the input is opened.
  for (int table : {0, 7, 8, 17, 18, 19, 20, 26, -1}) {
    Args a;
    a.trans_table = table;
    a.input = "/nonexistent/never/read.fasta";
    EXPECT_EQ(error_of(a), "Table de traduction invalide : " + std::to_string(table));
  }
  // These are the ends of the accepted ranges 1-6, 9-16 and 21-25. Getting as far as the failed
  // opening of the input shows that the table was accepted.
  for (int table : {1, 6, 9, 16, 21, 25}) {
    Args a;
    a.trans_table = table;
    a.input = "/nonexistent/never/read.fasta";
    EXPECT_EQ(error_of(a), "Ouverture de /nonexistent/never/read.fasta") << table;
  }
  // The result is true for the metagenomic mode. Single letters pass in either case, the full
  // words only in lower case.
  for (const char* m : {"S", "s", "0", "single"}) EXPECT_FALSE(parse_mode(m));
  for (const char* m : {"M", "m", "1", "meta"}) EXPECT_TRUE(parse_mode(m));
  for (const char* m : {"Single", "META", ""}) {
    EXPECT_THROW(parse_mode(m), base::Error);
  }
  // No FAIL is needed after the call, because the loop above already requires "Single" to throw;
  // this block only pins the message.
  try {
    parse_mode("Single");
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "Mode invalide : Single. Utilisez single ou meta.");
  }
  // A format is given by its number or by its name in all lower or all upper case; mixed case such
  // as "Gff" is refused.
  EXPECT_EQ(parse_output_format("GFF"), 3);
  EXPECT_EQ(parse_output_format("3"), 3);
  EXPECT_EQ(parse_output_format("gbk"), 0);
  EXPECT_EQ(parse_output_format("GCA"), 1);
  EXPECT_EQ(parse_output_format("sco"), 2);
  EXPECT_THROW(parse_output_format("Gff"), base::Error);
  Args a;
  a.mode = "meta";
  a.train_file = "x.trn";
  EXPECT_EQ(error_of(a), "Impossible de spécifier une séquence métagénomique avec un fichier d'entraînement.");
}

TEST(Courses, MissingTrainingFileIsTrainedAndWrittenAlone) {
  test::TempDir dir;
  Args a;
  a.input = "/usr/share/unicycler-data/sample_data/reference.fasta";
  a.train_file = dir / "model.trn";
  a.output = dir / "genes.gff";
  a.aa_file = dir / "genes.faa";
  // Stdout is captured because the genes must go nowhere at all: neither to the output files
  // checked below nor to the terminal.
  testing::internal::CaptureStdout();
  run(a);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(std::filesystem::file_size(dir / "model.trn"), kUntagged);
  EXPECT_FALSE(std::filesystem::exists(dir / "genes.gff"));
  EXPECT_FALSE(std::filesystem::exists(dir / "genes.faa"));

  // The written model, read back, predicts what training on the input predicts.
  Args direct = a;
  // Without a training file the run trains on the input and predicts in one go, which gives the
  // reference for the two-step course.
  direct.train_file.reset();
  direct.output = dir / "direct.gff";
  direct.aa_file.reset();
  run(direct);
  // The options are those of the first run, but model.trn now exists, so the same train_file is
  // read instead of written and the run goes on to predict. This depends on the first run having
  // come before.
  Args read = a;
  read.output = dir / "read.gff";
  read.aa_file.reset();
  run(read);
  EXPECT_EQ(test::slurp(dir / "direct.gff"), test::slurp(dir / "read.gff"));

  // An existing training file with the non-SD switch is refused; another table warns.
  Args forced = read;
  forced.force_nonsd = true;
  EXPECT_EQ(error_of(forced), "Impossible de forcer le mode non-SD avec un fichier d'entraînement existant !");
  // The table stored in the model wins: the run asks for 4, warns, and still writes
  // transl_table=11. The captured stderr is compared whole, so nothing besides the warning may
  // appear there.
  Args other = read;
  other.trans_table = 4;
  other.output = dir / "other.gff";
  testing::internal::CaptureStderr();
  run(other);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "\n\nAttention : la table de traduction spécifiée (4) ne correspond pas à celle du fichier "
            "d'entraînement (11) !\n\n");
  EXPECT_NE(test::slurp(dir / "other.gff").find("transl_table=11"), std::string::npos);
}

// The training file: one that is not a regular file (a device, read forever) is refused; a
// link to a file not yet made is followed when the model is written, and stays a link.
TEST(Courses, TrainingFileMustBeRegularAndLinksAreFollowed) {
  test::TempDir dir;
  Args a;
  a.input = "/usr/share/unicycler-data/sample_data/reference.fasta";
  a.train_file = "/dev/null";
  a.output = dir / "genes.gff";
  try {
    run(a);
    FAIL() << "a device was read as a training file";
  } catch (const base::Error& e) {
    // The whole chain is searched, so the test does not depend on the level at which the reason is
    // reported.
    EXPECT_NE(e.chain().find("n'est pas un fichier ordinaire"), std::string::npos) << e.chain();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "genes.gff"));

  // The relative target is resolved from the link's own folder, so the model must appear as
  // model.trn beside the link. At this point the link dangles.
  std::filesystem::create_symlink("model.trn", dir / "link.trn");
  a.train_file = dir / "link.trn";
  testing::internal::CaptureStdout();
  run(a);
  // The text is dropped, but the call is still needed to end the capture, since GoogleTest allows
  // one stdout capture at a time.
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.trn"));
  EXPECT_EQ(std::filesystem::file_size(dir / "model.trn"), kUntagged);
}

TEST(Courses, TrainingLengthLimits) {
  test::TempDir dir;
  const auto write = [&](std::size_t n) {
    const auto p = dir / ("s" + std::to_string(n) + ".fasta");
    test::spit(p, fasta("s", test::random_bases(n, 7)));
    return p;
  };
  Args a;
  // Both limits are tested at their edges: 19999 bases are refused, 20000 are accepted with a
  // warning, and exactly 100000 no longer bring the warning.
  a.input = write(19999);
  a.output = dir / "o.gff";
  EXPECT_EQ(error_of(a),
            "Erreur : la séquence doit avoir au moins 20000 caractères (19999 lus).\n(Essayez l'option -p meta ou "
            "ajoutez plus de contigs du même génome.)");
  a.input = write(20000);
  // The advice and the banner are expected only with quiet off; the last run below, with quiet on,
  // must leave stderr empty.
  a.quiet = false;
  testing::internal::CaptureStderr();
  run(a);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("idéalement GeneCall devrait avoir au moins 100000 bases"), std::string::npos);
  EXPECT_NE(err.find("GENECALL v2.6.3 [February, 2016]         \n"), std::string::npos);
  a.input = write(100000);
  testing::internal::CaptureStderr();
  run(a);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("idéalement"), std::string::npos);
  a.quiet = true;
  testing::internal::CaptureStderr();
  run(a);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Courses, EmptyInputs) {
  test::TempDir dir;
  test::spit(dir / "empty.fasta", "");
  Args a;
  a.input = dir / "empty.fasta";
  a.output = dir / "o.gff";
  // The same empty file fails differently by mode: here the message is about reading the sequence,
  // in meta mode about having no sequence to analyse.
  EXPECT_EQ(error_of(a), "Lecture de séquence échouée (le fichier doit être en format Fasta, Genbank ou EMBL).");
  a.mode = "meta";
  EXPECT_EQ(error_of(a), "Erreur : aucune séquence d'entrée à analyser.");
  EXPECT_FALSE(std::filesystem::exists(dir / "o.gff"));  // a failed run leaves no half output
  // Headers alone count as no input: two records without a base give the same message as an empty
  // file. The mode is still meta from above.
  test::spit(dir / "headers.fasta", ">a\n>b\n");
  a.input = dir / "headers.fasta";
  EXPECT_EQ(error_of(a), "Erreur : aucune séquence d'entrée à analyser.");
}

TEST(Courses, RecordWithoutBasesDoesNotEndTheInput) {
  test::TempDir dir;
  const std::string body = test::random_bases(3000, 3);
  // The empty record is skipped without using up a number, so "third" is expected as seqnum=2, not
  // 3.
  test::spit(dir / "in.fasta", ">first\n" + body + "\n>empty\n>third\n" + body + "\n");
  Args a;
  a.input = dir / "in.fasta";
  a.mode = "meta";
  a.output = dir / "o.gff";
  run(a);
  const std::string gff = test::slurp(dir / "o.gff");
  EXPECT_NE(gff.find("seqnum=1;seqlen=3000;seqhdr=\"first\""), std::string::npos);
  EXPECT_NE(gff.find("seqnum=2;seqlen=3000;seqhdr=\"third\""), std::string::npos);
}

TEST(Courses, OutputsMustNotBeInputsOrEachOther) {
  test::TempDir dir;
  test::spit(dir / "in.fasta", fasta("x", test::random_bases(5000, 1)));
  Args a;
  a.mode = "meta";
  a.input = dir / "in.fasta";
  a.output = dir / "in.fasta";
  EXPECT_EQ(error_of(a), "Création de " + (dir / "in.fasta").string());
  // The refusal must come before the file is opened for writing; otherwise the input would already
  // be truncated when the error is reported.
  EXPECT_EQ(test::slurp(dir / "in.fasta"), fasta("x", test::random_bases(5000, 1)));
  a.output = dir / "o.txt";
  a.aa_file = dir / "o.txt";
  EXPECT_EQ(error_of(a), "Création de " + (dir / "o.txt").string());
  // A missing parent folder is an error and is not created on the way.
  a.aa_file = dir / "no_folder" / "p.faa";
  EXPECT_EQ(error_of(a), "Création de " + (dir / "no_folder" / "p.faa").string());
}

TEST(Courses, LinkedOutputsAreFollowedAndBadTextNamed) {
  test::TempDir dir;
  test::spit(dir / "in.fasta", fasta("x", test::random_bases(5000, 2)));
  // The old content must be replaced, not appended to: the GFF header is expected at offset 0 of
  // the link's target.
  test::spit(dir / "real.gff", "old");
  std::filesystem::create_symlink(dir / "real.gff", dir / "link.gff");
  Args a;
  a.mode = "meta";
  a.input = dir / "in.fasta";
  a.output = dir / "link.gff";
  run(a);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.gff"));
  EXPECT_EQ(test::slurp(dir / "real.gff").find("##gff-version  3\n"), 0u);
  // The byte c3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte. The escape ends
  // at G because G is no hex digit; an A or C there would be taken into it.
  test::spit(dir / "bad.fasta", ">x\nAC\xc3\x28GT\n");
  a.input = dir / "bad.fasta";
  try {
    run(a);
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.root(), (dir / "bad.fasta").string() + ", ligne 2 : texte UTF-8 invalide");
  }
}

// Protein sequences (or any text whose letters are no nucleotide codes) and a training file that
// holds no model stop the run with the file named, in every course, before any prediction.
TEST(Courses, ProteinInputAndRandomTrainingFileAreRefused) {
  test::TempDir dir;
  test::spit(dir / "proteins.faa", ">p1 kinase\nMKKLLPTAAAGLLLLAAQPAMA\nQWERTY\n");
  test::spit(dir / "mixed.fasta", fasta("c1", test::random_bases(3000, 4)) + ">p2\nMSEQLIFP\n");
  for (const char* mode : {"single", "meta"}) {
    for (const char* name : {"proteins.faa", "mixed.fasta"}) {
      SCOPED_TRACE(std::string(mode) + " " + name);
      Args a;
      a.mode = mode;
      a.input = dir / name;
      a.output = dir / "o.gff";
      try {
        run(a);
        // ADD_FAILURE records the failure without leaving the test, so the other modes and files
        // are still tried.
        ADD_FAILURE() << "no error";
      } catch (const base::Error& e) {
        // K and S are nucleotide codes; L and E are not.
        const bool proteins = name == std::string("proteins.faa");
        EXPECT_EQ(e.root(), (dir / name).string() + ", ligne " + (proteins ? "2" : "46") + " : le caractère '" +
                                (proteins ? "L" : "E") + "' n'est pas une base nucléique (séquence protéique ?)")
            << e.root();
      }
      EXPECT_FALSE(std::filesystem::exists(dir / "o.gff"));
    }
  }
  // A training file of the right length but random bytes.
  std::string noise(558392, '\0');
  std::uint64_t x = 7;
  // The unsigned product wraps modulo 2^64 by definition, and the top eight bits become the byte.
  // With a fixed start value the noise is the same on each run.
  for (char& c : noise) c = static_cast<char>((x = x * 6364136223846793005ull + 1442695040888963407ull) >> 56);
  test::spit(dir / "noise.trn", noise);
  // The sequences are valid here, so the expected error can come only from the training file.
  test::spit(dir / "in.fasta", small_plasmids());
  Args a;
  a.input = dir / "in.fasta";
  a.train_file = dir / "noise.trn";
  a.output = dir / "o.gff";
  try {
    run(a);
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "Lecture de " + (dir / "noise.trn").string());
    // Searching backwards from position 0 makes this a prefix test; the detail after the colon is
    // left open.
    EXPECT_EQ(e.root().rfind("fichier d'entraînement invalide : ", 0), 0u) << e.root();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "o.gff"));
}

TEST(Courses, MetagenomicFilesInOrder) {
  test::TempDir dir;
  test::spit(dir / "in.fasta", small_plasmids());
  Args a;
  a.mode = "m";
  a.input = dir / "in.fasta";
  a.output = dir / "o.gbk";
  a.output_format = "gbk";
  a.aa_file = dir / "o.faa";
  a.nuc_file = dir / "o.fna";
  a.start_file = dir / "o.starts";
  run(a);
  const std::string gbk = test::slurp(dir / "o.gbk");
  // An offset of 0 means the file starts with this text, so the first record must be written first
  // in each of the four files.
  EXPECT_EQ(gbk.find("DEFINITION  seqnum=1;seqlen=5153;"), 0u);
  EXPECT_NE(gbk.find("run_type=Metagenomic;model=\""), std::string::npos);
  EXPECT_NE(gbk.find("DEFINITION  seqnum=2;seqlen=8953;"), std::string::npos);
  EXPECT_EQ(test::slurp(dir / "o.starts").find("# Sequence Data: seqnum=1;"), 0u);
  EXPECT_EQ(test::slurp(dir / "o.faa").find(">NC_016823.1_1 # "), 0u);
  EXPECT_EQ(test::slurp(dir / "o.fna").find(">NC_016823.1_1 # "), 0u);
}

// Several workers give the four files of one worker, byte for byte: records of very different
// lengths (taken largest first), a record without bases, runs of N under the mask, and more
// records than one batch holds.
TEST(Courses, WorkersWriteTheFilesOfOneWorker) {
  test::TempDir dir;
  std::string many;
  // The lengths cycle from 90 to 139 bases, so neighbouring records differ in size as well as in
  // content.
  for (int i = 0; i < 4200; ++i) many += fasta("tiny" + std::to_string(i), test::random_bases(90 + i % 50, 100 + i));
  const std::string masked = test::random_bases(6000, 7) + std::string(80, 'N') + test::random_bases(9000, 8);
  struct Input {
    const char* what;
    std::string mode, text;
  };
  const Input inputs[] = {
      {"meta, mixed records", "meta",
       small_plasmids() + fasta("masked", masked) + ">empty\n" + fasta("short", test::random_bases(700, 9))},
      {"single, trained on all", "single",
       fasta("long", test::random_bases(40000, 11)) + small_plasmids() + fasta("masked", masked)},
      {"meta, more records than a batch", "meta", many},
  };
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.what);
    test::spit(dir / "in.fasta", in.text);
    std::vector<std::string> first;
    for (std::uint32_t threads : {1u, 2u, 3u}) {
      SCOPED_TRACE(threads);
      // Each worker count writes its own set of files, so no result can be left over from the run
      // before.
      const std::string tag = std::to_string(threads);
      Args a;
      a.mode = in.mode;
      a.input = dir / "in.fasta";
      a.output = dir / ("o" + tag + ".gbk");
      a.output_format = "gbk";
      a.aa_file = dir / ("o" + tag + ".faa");
      a.nuc_file = dir / ("o" + tag + ".fna");
      a.start_file = dir / ("o" + tag + ".starts");
      a.mask = true;
      a.threads = threads;
      run(a);
      const std::vector<std::string> files = {test::slurp(*a.output), test::slurp(*a.aa_file), test::slurp(*a.nuc_file),
                                              test::slurp(*a.start_file)};
      // The pass with one worker comes first and becomes the reference. The vector holds four
      // entries after it, even if a file were empty, so later passes always compare.
      if (first.empty()) {
        first = files;
        EXPECT_NE(first[1].find('>'), std::string::npos);  // genes were found
      } else {
        // Comparing inside EXPECT_TRUE reports only the file's index on a mismatch, not two whole
        // files. The index follows the list above: 0 is the gbk, 1 the proteins, 2 the genes, 3
        // the starts.
        for (std::size_t f = 0; f < files.size(); ++f) EXPECT_TRUE(files[f] == first[f]) << "file " << f;
      }
    }
  }
}

// A compressed input gives the genes of the plain one (the assembly checker hands over gzip
// files as they are); a truncated one is an error that names the file, not fewer genes.
TEST(Courses, CompressedInputGivesThePlainGenes) {
  test::TempDir dir;
  test::spit(dir / "in.fasta", small_plasmids());
  // Each call overwrites the same o.gff and returns its text, so results must be kept as strings
  // to be compared.
  const auto genes_of = [&](const std::filesystem::path& input) {
    Args a;
    a.mode = "meta";
    a.input = input;
    a.output = dir / "o.gff";
    a.output_format = "gff";
    run(a);
    return test::slurp(dir / "o.gff");
  };
  const std::string plain = genes_of(dir / "in.fasta");
  // Without this check, two outputs that both hold no gene would pass as equal.
  ASSERT_NE(plain.find("\tCDS\t"), std::string::npos);
  std::string gz;
  base::gzip_member(small_plasmids(), 6, gz);
  test::spit(dir / "in.fasta.gz", gz);
  EXPECT_EQ(genes_of(dir / "in.fasta.gz"), plain);
  // These tools must be installed, or the assertion on the exit status stops the test. The packed
  // file has no extension, so its format has to be recognised from its content.
  for (const char* tool : {"bzip2", "xz", "zstd -q"}) {
    SCOPED_TRACE(tool);
    const std::string packed = (dir / "packed").string();
    ASSERT_EQ(std::system((std::string(tool) + " -c " + (dir / "in.fasta").string() + " >" + packed).c_str()), 0);
    EXPECT_EQ(genes_of(packed), plain);
  }
  // Half of the member keeps a valid gzip beginning but lacks its end, so the damage shows only
  // while reading.
  test::spit(dir / "cut.fasta.gz", gz.substr(0, gz.size() / 2));
  Args a;
  a.input = dir / "cut.fasta.gz";
  a.output = dir / "cut.gff";
  try {
    run(a);
    ADD_FAILURE() << "a truncated gzip file was read";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "lecture de " + (dir / "cut.fasta.gz").string()) << e.chain();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "cut.gff"));
}

TEST(Courses, ProteinsOnlyShortcut) {
  test::TempDir dir;
  testing::internal::CaptureStdout();
  predict_proteins_single("/usr/share/unicycler-data/sample_data/reference.fasta", dir / "p.faa");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const std::string faa = test::slurp(dir / "p.faa");
  EXPECT_EQ(faa.find(">NC_016833.1_1 # "), 0u);
  // The protein file must be the only entry in the folder: no model, gene file or temporary file
  // may stay behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
}

}  // namespace
}  // namespace orvan::genecall
