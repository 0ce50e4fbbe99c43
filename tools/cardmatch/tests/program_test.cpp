// The cardmatch program: its command line, the checks before a run and the database subcommand.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/cardmatch/run.hpp"
#include "program_util.hpp"

namespace orvan::cardmatch {
namespace {
namespace fs = std::filesystem;
using namespace testing_util;

// The processors this process may run on.
unsigned processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1u;
}

TEST(Program, CommandLine) {
  Dir d("cli");
  struct Case {
    std::string args;
    int status;
    std::string err_part;
  };
  const Case cases[] = {
      {"", 2, "Subcommands:"},
      {"main", 2, "--input_sequence"},
      {"load", 1, "cardmatch: sous-commande pas encore implémentée (Phase 1 = main seulement). Roadmap : "},
      {"galaxy", 1, "sous-commande pas encore implémentée"},
      {"load --x", 2, ""},
      // A refused value is named as typed, before the conversion's text (which shows it folded).
      {"main -i a -o b -t Prot", 2,
       "--input_type: valeur « Prot » refusée : Unknown input_type: prot (attendu : contig|protein)"},
      {"main -i a -o b -a lsearch2", 2,
       "--alignment_tool: valeur « lsearch2 » refusée : Unknown aligner: LSEARCH2 (attendu : LSEARCH|PROTSCAN)"},
      // The hidden alias is refused under its own name too.
      {"main -i a -o b --aligner lsearch2", 2,
       "--aligner: valeur « lsearch2 » refusée : Unknown aligner: LSEARCH2 (attendu : LSEARCH|PROTSCAN)"},
      // The alias given twice, or beside -a, is the option given twice.
      {"main -i a -o b -a lsearch --aligner protscan", 2, "--alignment_tool: At Most 1 required but received 2"},
      {"main -i a -o b --aligner lsearch --aligner protscan", 2, "--aligner: At Most 1 required but received 2"},
      {"main -i a -o b -g genecall3", 2,
       "--orf_finder: valeur « genecall3 » refusée : Unknown orf_finder: GENECALL3 (attendu : GENECALL|GENECALL2)"},
      {"main -i a -o b -d Plasmid", 2,
       "--data: valeur « Plasmid » refusée : Unknown data: Plasmid (attendu : wgs|plasmid|chromosome|NA)"},
      // A value that is not text is refused as such; a non-ASCII one that is, by its conversion.
      {"main -i a -o b -t \"$(printf '\\377')\"", 2,
       "--input_type: valeur refusée : ce n'est pas du texte UTF-8 valide"},
      {"main -i a -o b --aligner \"$(printf 'pro\\351')\"", 2,
       "--aligner: valeur refusée : ce n'est pas du texte UTF-8 valide"},
      {"main -i a -o b -d é", 2, "--data: valeur « é » refusée : Unknown data: é"},
      {"main -i a -o b -n -1", 2, ""},
      {"main -i a -o b -n 4294967296", 2, ""},
      {"main -i a -o b -t PROTEIN --aligner protscan -d na -g genecall2", 1, "cardmatch: seul le mode `--local`"},
      {"main -i a -o b --local", 1, "cardmatch: le fichier d'entrée n'existe pas : a"},
      // Read more than once: a device (which may never end) and a FIFO (whose bytes come once: the run
      // waited for a second writer for ever) are refused unopened.
      {"main -i /dev/zero -o b --local", 1,
       "cardmatch: le fichier d'entrée /dev/zero est un périphérique caractère, pas un fichier"},
      {"main -i in.fifo -o b --local -t protein", 1,
       "cardmatch: le fichier d'entrée in.fifo est un tube nommé (FIFO), lu une seule fois, alors que l'entrée est "
       "lue plusieurs fois : donner un fichier"},
      // So is a file of the local database, which several steps read.
      {"main -i in.fa -o b --local", 1,
       "/localDB/proteindb.fsa est un tube nommé (FIFO), lu une seule fois, alors que l'entrée est lue plusieurs "
       "fois : donner un fichier"},
      {"database --card_json card_v4.json", 1, "cardmatch: card.json introuvable : card_v4.json"},
  };
  write_text(d.path / "card_v4.json", "{}");
  ASSERT_EQ(::mkfifo((d.path / "in.fifo").c_str(), 0600), 0);
  write_text(d.path / "in.fa", ">c\nACGT\n");
  fs::create_directories(d.path / "localDB");
  ASSERT_EQ(::mkfifo((d.path / "localDB" / "proteindb.fsa").c_str(), 0600), 0);
  // The cases run side by side: none of them writes anything but its own output files.
  std::vector<std::future<Output>> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    runs.push_back(std::async(std::launch::async, [&d, &cases, i] {
      return d.run(cases[i].args, std::to_string(i), kFifoOrDeviceRunSeconds);
    }));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Output o = runs[i].get();
    EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.err;
    EXPECT_NE(o.err.find(c.err_part), std::string::npos) << c.args << "\n" << o.err;
  }
  Output v = d.run("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "cardmatch 0.1.0-phase1\n");
  Output h = d.run("main --help");
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out.find("--aligner "), std::string::npos);
  EXPECT_NE(h.out.find("--alignment_tool"), std::string::npos);
  // The input is read as plain text (a gzip file is refused), so the help must not offer it.
  EXPECT_EQ(h.out.find(".gz"), std::string::npos) << h.out;
  EXPECT_NE(h.out.find("uncompressed"), std::string::npos) << h.out;
}

// The thread count is a decimal number: leading zeros are no octal prefix, and a hexadecimal or
// blank-led count is refused on the command line; the run checks the count it read against the
// processors (the checks stop there, as no localDB is given).
TEST(Program, TheThreadCountIsReadInDecimal) {
  Dir d("threads");
  write_text(d.path / "in.fa", ">p\nMKVL\n");
  const struct {
    std::string count;
    int status;
    std::string err_part;
  } cases[] = {
      {"0100000", 1, "reçu `100000`"},
      {"+0100000", 1, "reçu `100000`"},
      {"00", 1, "reçu `0`"},
      {"4294967295", 1, "reçu `4294967295`"},
      {"0x10", 2, "--threads: 0x10 n'est pas un entier décimal"},
      {"' 7'", 2, "--threads:  7 n'est pas un entier décimal"},
      {"+", 2, "--threads: + n'est pas un entier décimal"},
      {"04294967296", 2, "--threads"},
  };
  for (const auto& c : cases) {
    Output o = d.run("main -i in.fa -o out/r -t protein --local -n " + c.count);
    EXPECT_EQ(o.status, c.status) << c.count << "\n" << o.err;
    EXPECT_NE(o.err.find(c.err_part), std::string::npos) << c.count << "\n" << o.err;
  }
}

// The document and the table are named after -o less its last extension (only the last dot
// cuts; a name that is all extension leaves an empty stem), in -o's folder taken from the working
// directory and made when missing; a protein run's search report is named after the input.
TEST(Program, OutputsAreNamedAfterTheOutputStem) {
  Dir d("stems");
  write_text(d.path / "in.fa", ">p\nMKVLAAGGHHKKLLEE\n");
  fs::create_directories(d.path / "localDB");
  fs::copy_file(card_json(), d.path / "localDB" / "card.json");
  const struct {
    std::string output;
    std::string folder, json, table;
  } cases[] = {
      {"results", "", "results.json", "results.txt"},
      {"out.final.json", "", "out.final.json", "out.final.txt"},
      {".hidden", "", ".json", ".txt"},
      {"a/b/r.x", "a/b", "r.json", "r.txt"},
  };
  for (const auto& c : cases) {
    Output o = d.run("main -i in.fa -t protein --local -n 1 -o " + c.output);
    ASSERT_EQ(o.status, 0) << c.output << "\n" << o.err;
    const fs::path folder = c.folder.empty() ? d.path : d.path / c.folder;
    EXPECT_EQ(read_text(folder / c.json), "{}") << c.output;
    EXPECT_EQ(read_text(folder / c.table).substr(0, 7), "ORF_ID\t") << c.output;
    // The two paths the run names last, made absolute.
    const std::string tail = "  " + (folder / c.json).string() + "\n  " + (folder / c.table).string() + "\n";
    EXPECT_TRUE(o.err.ends_with(tail)) << c.output << "\n" << o.err;
    EXPECT_TRUE(fs::is_regular_file(folder / "in.fa.temp.lsearchRes.xml")) << c.output;
    EXPECT_FALSE(fs::exists(folder / "in.fa.temp.contig.fsa.lsearchRes.xml")) << c.output;
  }
}

// A main run prints the build's warnings, its counts with their labels aligned, the models it ran
// and, when a model failed, the block that names it with its reason; the run still ends with 0 and
// writes what the other models found.
TEST(Program, AMainRunPrintsItsSummaryAndNamesTheModelsItLost) {
  Dir d("summary");
  fs::create_directories(d.path / "localDB");
  fs::copy_file(card_json(), d.path / "localDB" / "card.json");
  // The query is the homolog model's own reference protein (a Perfect hit).
  const auto card = nlohmann::json::parse(read_text(card_json()));
  write_text(
      d.path / "in.fa",
      ">q1 test\n" +
          card["1001"]["model_sequences"]["sequence"]["5001"]["protein_sequence"]["sequence"].get<std::string>() +
          "\n");

  Output first = d.run("main -i in.fa -o first/r -t protein --local -n 1");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.err.find("\nattention : No bitscore for model (1009, no cut-off). CARDMATCH will omit this model "
                           "and keep running.\nattention : No snp for model (1010, no snp). CARDMATCH will omit "
                           "this model and keep running.\nORF prédits          : 1\nmodèles CARD chargés : 10\n"
                           "modèles exécutés     : homolog, variant, overexpression\nORF avec hit         : 1\n"),
            std::string::npos)
      << first.err;

  // The variant model's cut-off made unreadable in the report: that model fails, the others run.
  std::string xml = read_text(d.path / "first" / "in.fa.temp.lsearchRes.xml");
  const std::string cut = "model_type_id: 40293 | pass_bit_score: 500";
  ASSERT_NE(xml.find(cut), std::string::npos);
  xml.replace(xml.find(cut), cut.size(), "model_type_id: 40293 | pass_bit_score: abc");
  write_text(d.path / "bad.xml", xml);
  // As many workers as the processors the run may use.
  Output o = d.run("main -i in.fa -o second/r -t protein --local -n " + std::to_string(processors()) +
                   " --lsearch-xml bad.xml");
  ASSERT_EQ(o.status, 0) << o.err;
  const fs::path out = d.path / "second";
  EXPECT_EQ(o.err,
            "XML LSEARCH fourni, appel de l'aligneur court-circuité : bad.xml\n"
            "ORF prédits          : 1\n"
            "modèles CARD chargés : 10\n"
            "modèles exécutés     : homolog, overexpression\n"
            "\n"
            "ATTENTION — la sortie est incomplète : 1 modèle(s) non porté(s).\n"
            "  variant : PVM : seuil illisible « abc » pour le modèle 1006\n"
            "  Tout gène relevant de ces modèles est absent du résultat.\n"
            "\n"
            "ORF avec hit         : 1\n"
            "lignes écrites       : 1\n"
            "  " +
                (out / "r.json").string() + "\n  " + (out / "r.txt").string() + "\n");
  EXPECT_NE(read_text(out / "r.txt").find("\r\nq1 test\t"), std::string::npos);
  EXPECT_FALSE(fs::exists(out / "in.fa.temp.variant.json"));
}

// The gene caller runs on a whole genome's training only when every contig is at least 20000
// bases long and --low_quality is off; a shorter contig, even one without bases, makes it
// metagenomic. --clean removes its main output alone.
TEST(Program, TheGeneCallersModeFollowsTheShortestContig) {
  Dir d("genemode");
  fs::create_directories(d.path / "localDB");
  fs::copy_file(card_json(), d.path / "localDB" / "card.json");
  std::uint64_t state = 7;
  const auto bases = [&](std::size_t n) {
    std::string s(n, 'A');
    for (char& c : s) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      c = "ACGT"[state >> 62];
    }
    return s;
  };
  const struct {
    std::string name, fasta, options, run_type;
  } cases[] = {
      {"long", ">c1\n" + bases(20000) + "\n>c2\n" + bases(30000) + "\n", "", "run_type=Single;"},
      {"short", ">c1\n" + bases(25000) + "\n>c2\n" + bases(19999) + "\n", "", "run_type=Metagenomic;"},
      {"empty", ">c1\n" + bases(30000) + "\n>c2\n", "", "run_type=Metagenomic;"},
      {"lowq", ">c1\n" + bases(20000) + "\n>c2\n" + bases(30000) + "\n", "--low_quality", "run_type=Metagenomic;"},
  };
  for (const auto& c : cases) {
    write_text(d.path / (c.name + ".fa"), c.fasta);
    d.run("main -i " + c.name + ".fa -o " + c.name + "/r --local -n 1 " + c.options, c.name);
    const std::string draft = read_text(d.path / c.name / (c.name + ".fa.temp.draft"));
    EXPECT_NE(draft.find(c.run_type), std::string::npos) << c.name << "\n" << draft.substr(0, 300);
  }
  d.run("main -i long.fa -o cleaned/r --local -n 1 --clean", "cleaned");
  EXPECT_FALSE(fs::exists(d.path / "cleaned" / "long.fa.temp.draft"));
  for (const char* kept : {".temp.contig.fsa", ".temp.contigToORF.fsa", ".temp.potentialGenes"})
    EXPECT_TRUE(fs::exists(d.path / "cleaned" / (std::string("long.fa") + kept))) << kept;
}

// The protein aligner is given its eighteen arguments in their order, a thread count of at least
// one; a query that is not there is refused before either engine starts.
TEST(Program, TheSearchesAreAskedAsTheirSettingsSay) {
  AlignRequest r{"my query.fa", "db", "out.xml", 0, Aligner::Protscan};
  EXPECT_EQ(protscan_arguments(r),
            (std::vector<std::string>{"--xml-blord-format", "--db", "db/protein.db.psdb", "--query", "my query.fa",
                                      "--outfmt", "5", "--out", "out.xml", "--threads", "1", "--index-chunks", "1",
                                      "--block-size", "1", "--salltitles", "--quiet", "--more-sensitive"}));
  r.threads = 12;
  EXPECT_EQ(protscan_arguments(r)[10], "12");
  Dir d("align");
  for (Aligner a : {Aligner::Lsearch, Aligner::Protscan}) {
    const AlignRequest missing{d.path / "none.fa", d.path, d.path / "o.xml", 1, a};
    try {
      run_align(missing);
      ADD_FAILURE() << "a missing query is refused";
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), "FASTA de requête introuvable : " + (d.path / "none.fa").string());
    }
  }
  try {
    run_custom_lsearchn(d.path / "rna.fa", d.path / "db", d.path / "o.xml", 1);
    ADD_FAILURE() << "a missing rRNA query is refused";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "FASTA rRNA introuvable : " + (d.path / "rna.fa").string());
  }
}

// A contig run names every file it leaves after the input's own name, in the output folder
// wherever the input lies: the gene calls and their JSON maps, each model's result, the contigs
// rewritten one record a line for the rRNA search; its table row is in the ORF layout.
TEST(Program, AContigRunLeavesItsFilesUnderTheInputsName) {
  Dir d("contigrun");
  fs::create_directories(d.path / "localDB");
  fs::copy_file(card_json(), d.path / "localDB" / "card.json");
  const auto card = nlohmann::json::parse(read_text(card_json()));
  const auto& sequence = card["1001"]["model_sequences"]["sequence"]["5001"];
  const std::string gene = sequence["dna_sequence"]["sequence"].get<std::string>();
  // Flanks with a stop codon in every frame of both strands: the gene is the contig's one ORF.
  std::string flank;
  for (int i = 0; i < 30; ++i) flank += "TAGCTAGCTA";
  const std::string contig = flank + gene + flank;
  std::string fasta = "; assembly\n>contig_1 length=" + std::to_string(contig.size()) + "\r\n";
  for (std::size_t i = 0; i < contig.size(); i += 70) fasta += contig.substr(i, 70) + "\r\n";
  fs::create_directories(d.path / "in");
  write_text(d.path / "in" / "sample.fna", fasta);

  Output o = d.run("main -i in/sample.fna -o out/r.tsv --local -n 1");
  ASSERT_EQ(o.status, 0) << o.err;
  const fs::path out = d.path / "out";
  for (const char* suffix :
       {".temp.contig.fsa", ".temp.contigToORF.fsa", ".temp.contig.fsa.lsearchRes.xml", ".temp.predictedGenes.json",
        ".temp.predictedGenes.protein.json", ".temp.homolog.json", ".temp.variant.json", ".temp.overexpression.json",
        ".temp.rrna.json", ".temp", ".temp.lsearchRes.rrna.xml"})
    EXPECT_TRUE(fs::is_regular_file(out / (std::string("sample.fna") + suffix))) << suffix;
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path / "in"), fs::directory_iterator()), 1);
  EXPECT_EQ(read_text(out / "sample.fna.temp"), ">contig_1\n" + contig + "\n");
  const auto genes = nlohmann::json::parse(read_text(out / "sample.fna.temp.predictedGenes.json"));
  const auto proteins = nlohmann::json::parse(read_text(out / "sample.fna.temp.predictedGenes.protein.json"));
  ASSERT_TRUE(genes.contains("contig_1_1")) << genes.dump();
  EXPECT_EQ(genes["contig_1_1"], gene);
  EXPECT_EQ(proteins["contig_1_1"], sequence["protein_sequence"]["sequence"].get<std::string>() + "*");
  const std::string table = read_text(out / "r.txt");
  const std::string row = table.substr(table.find("\r\n") + 2);
  const std::string tail = "\tcontig_1\t301\t" + std::to_string(300 + gene.size()) + "\t+\tPerfect\t500\t";
  EXPECT_EQ(row.rfind("contig_1_1 # 301 # ", 0), 0u) << row;
  EXPECT_NE(row.find(tail), std::string::npos) << row;
  EXPECT_TRUE(fs::is_regular_file(out / "r.json"));
}

// The built program's help opens with its about line, in its own words.
TEST(Program, HelpOpensWithTheAboutLine) {
  Dir d("about");
  const std::string about =
      "cardmatch : identification des gènes de résistance, portage natif du comportement CARDMATCH 6.0.7, phase 1\n";
  struct Case {
    std::string args;
    int status;
  };
  for (const Case& c : {Case{"--help", 0}, Case{"", 2}}) {
    const Output o = d.run(c.args);
    EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.err;
    const std::string& shown = c.status == 0 ? o.out : o.err;
    EXPECT_EQ(shown.rfind(about, 0), 0u) << c.args << "\n" << shown;
  }
}

TEST(Program, RunChecksComeInOrder) {
  Dir d("checks");
  write_text(d.path / "in.fa", ">p\nMKV\n");
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"-o out/r -n 0", "cardmatch: valeur illégale pour num_threads, attendu (>=1 et =<"},
      {"-o out/r -n 100000", "reçu `100000`"},
      {"-o out/r -n " + std::to_string(processors() + 1),
       "attendu (>=1 et =<" + std::to_string(processors()) + ") : reçu `" + std::to_string(processors() + 1) + "`"},
      {"--clean -o " + quote((d.path / "in.fa").string()), "cardmatch: chemin de sortie identique à l'entrée"},
      {"--clean -o " + quote(d.path.string() + "//in.fa"), "cardmatch: chemin de sortie identique à l'entrée"},
  };
  for (const auto& c : cases) {
    Output o = d.run("main -i " + quote((d.path / "in.fa").string()) + " -t protein --local " + c.args);
    EXPECT_EQ(o.status, 1) << c.args;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(d.path / "out")) << "nothing is created before the checks pass";
  }
  // An output base whose table would be the input itself is refused before anything is written.
  write_text(d.path / "r.txt", ">p\nMKV\n");
  Output same = d.run("main -i r.txt -o r.out -t protein --local -n 1");
  EXPECT_EQ(same.status, 1);
  EXPECT_NE(same.err.find("cardmatch: la sortie " + (d.path / "r.txt").string() + " est le fichier d'entrée lui-même"),
            std::string::npos)
      << same.err;
  EXPECT_EQ(read_text(d.path / "r.txt"), ">p\nMKV\n");
  // The document named with --card-json is not read, yet no output may replace it: by its name, by
  // another spelling of it, or through a link.
  write_text(d.path / "doc.json", "{\"kept\": 1}");
  fs::create_symlink(d.path / "doc.json", d.path / "linked.txt");
  for (const std::string args :
       {"-o doc --card-json doc.json", "-o doc --card-json ./doc.json", "-o linked --card-json doc.json"}) {
    Output over = d.run("main -i in.fa -t protein --local -n 1 " + args);
    EXPECT_EQ(over.status, 1) << args;
    EXPECT_NE(over.err.find("doc.json"), std::string::npos) << args << "\n" << over.err;
    EXPECT_EQ(read_text(d.path / "doc.json"), "{\"kept\": 1}") << args;
  }
  // A complete localDB without card.json: the build touches nothing, the load fails.
  Output o = d.run("main -i in.fa -o out/r -t protein --local -n 1");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("cardmatch: construction des bases CARD"), std::string::npos) << o.err;
}

TEST(Program, FailuresPrintTheirWholeChainOfCauses) {
  Dir d("causes");
  write_text(d.path / "contigs.fa", ">c\nATGAAACGTTGA\n");
  write_text(d.path / "proteins.fa", ">p\nMKVLLAAGGHHKKLLEE\n");
  write_text(d.path / "contigs.fa.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "junk");
  struct Case {
    std::string card_json;  // the localDB's card.json: "" none, else its text
    std::string input;
    std::vector<std::string> chain;  // the messages, outermost first, on one line
  };
  const std::string whole = read_text(card_json());
  const Case cases[] = {
      {"", "contigs.fa", {"cardmatch: construction des bases CARD: ", "card.json: No such file or directory"}},
      {whole.substr(0, 100), "contigs.fa", {"cardmatch: construction des bases CARD: ", "card.json: ", "parse error"}},
      {whole, "proteins.fa", {"cardmatch: prédiction des ORF: ", "n'est pas une base nucléique"}},
      {whole, "contigs.fa.gz", {"cardmatch: prédiction des ORF: ", "contigs.fa.gz"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(d.path / "localDB");
    fs::remove_all(d.path / "out");
    fs::create_directories(d.path / "localDB");
    if (!c.card_json.empty()) write_text(d.path / "localDB" / "card.json", c.card_json);
    Output o = d.run("main -i " + c.input + " -o out/r -t contig --local -n 1");
    EXPECT_EQ(o.status, 1) << c.input << ": " << o.err;
    std::size_t at = 0;
    for (const auto& m : c.chain) {
      at = o.err.find(m, at);
      ASSERT_NE(at, std::string::npos) << m << " in " << o.err;
    }
    // Printed once, on one line.
    EXPECT_EQ(o.err.find(c.chain[0], o.err.find(c.chain[0]) + 1), std::string::npos) << o.err;
    EXPECT_EQ(o.err.back(), '\n');
  }
}

TEST(Program, IntermediatesOfAnEarlierOrFailedRunPassForNothing) {
  Dir d("leftovers");
  fs::create_directories(d.path / "localDB");
  fs::copy_file(card_json(), d.path / "localDB" / "card.json");
  write_text(d.path / "proteins.fa", ">p\nMKVLLAAGGHHKKLLEE\n");
  const std::string stale = R"({"STALE_ORF": {"x": {"model_id": "1001"}}})";
  struct Case {
    std::string type;
    std::vector<std::string> planted;  // files of an earlier run, under this run's names
    int status;
  };
  const Case cases[] = {
      // A protein run has no rRNA step: the contig run's rRNA result must not be merged into it.
      {"protein", {"proteins.fa.temp.rrna.json", "proteins.fa.temp.variant.json"}, 0},
      // The gene caller refuses the input: no gene file of an earlier run is left as this one's.
      {"contig",
       {"proteins.fa.temp.contig.fsa", "proteins.fa.temp.contigToORF.fsa", "proteins.fa.temp.draft",
        "proteins.fa.temp.potentialGenes", "proteins.fa.temp.contig.fsa.lsearchRes.xml"},
       1},
  };
  for (const auto& c : cases) {
    fs::remove_all(d.path / "out");
    fs::create_directories(d.path / "out");
    for (const auto& f : c.planted) write_text(d.path / "out" / f, f.ends_with(".json") ? stale : ">o\nMK\n");
    Output o = d.run("main -i proteins.fa -o out/r -t " + c.type + " --local -n 1");
    EXPECT_EQ(o.status, c.status) << c.type << ": " << o.err;
    for (const auto& f : c.planted) {
      if (f.ends_with(".lsearchRes.xml")) continue;  // never reached: the genes come first
      EXPECT_FALSE(fs::exists(d.path / "out" / f) && read_text(d.path / "out" / f).find("STALE") != std::string::npos)
          << c.type << ": " << f;
      if (c.status != 0) {
        EXPECT_FALSE(fs::exists(d.path / "out" / f)) << c.type << ": " << f;
      }
    }
    if (c.status == 0) {
      EXPECT_EQ(read_text(d.path / "out" / "r.json").find("STALE_ORF"), std::string::npos) << c.type;
      EXPECT_FALSE(fs::exists(d.path / "out" / "proteins.fa.temp.rrna.json"));
    }
  }
}

TEST(Program, DatabaseSubcommand) {
  Dir d("database");
  fs::create_directories(d.path / "db");
  fs::copy_file(card_json(), d.path / "db" / "card.json");
  Output first = d.run("database --card_json db/card.json");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "proteindb.fsa : 7 séquences ; rnadb.fsa : 1 séquences ; SNP 16S : 2 ; SNP 23S : 0\n");
  EXPECT_NE(first.err.find("avertissement : No bitscore for model (1009, no cut-off). CARDMATCH will omit this "
                           "model and keep running."),
            std::string::npos);
  EXPECT_NE(first.err.find("avertissement : No snp for model (1010, no snp)."), std::string::npos);
  for (const char* f : {"proteindb.fsa", "protein.db.pin", "protein.db.psdb", ".ncbirc", "rnadb.fsa", "16s_rRNA.txt"})
    EXPECT_TRUE(fs::exists(d.path / "db" / f)) << f;
  EXPECT_EQ(read_text(d.path / "db" / "16s_rRNA.txt"), "A200G,\nC100T");
  EXPECT_EQ(read_text(d.path / "db" / "23s_rRNA.txt"), "");
  const std::string fasta = read_text(d.path / "db" / "proteindb.fsa");
  EXPECT_EQ(fasta.substr(0, fasta.find('\n')), ">1001_5001 | model_type_id: 40292 | pass_bitscore: 500 | TEM-1");
  EXPECT_NE(fasta.find(">1006_5006 | model_type_id: 40293 | pass_bit_score: 500 | SNP: L31Q,G234S,E235K,A50T | "
                       "SHV-1 variant\n"),
            std::string::npos);
  // A second run finds every product and writes nothing.
  Output second = d.run("database --card_json db/card.json");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "proteindb.fsa : 0 séquences ; rnadb.fsa : 0 séquences ; SNP 16S : 0 ; SNP 23S : 0\n");
  // Deleting one volume rebuilds only the search database.
  fs::remove(d.path / "db" / "protein.db.pin");
  EXPECT_EQ(d.run("database --card_json db/card.json").status, 0);
  EXPECT_TRUE(fs::exists(d.path / "db" / "protein.db.pin"));
  // An output folder that does not exist is created with its parents.
  Output other = d.run("database --card_json db/card.json --output new/deep");
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_TRUE(fs::exists(d.path / "new" / "deep" / "rnadb.fsa"));
}

// Each file of `folder` with its bytes, in name order.
std::vector<std::pair<std::string, std::string>> folder_files(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files.emplace_back(entry.path().filename().string(), read_text(entry.path()));
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Program, AReadOnlyCompleteDatabaseIsUsedAsItStands) {
  // A complete database folder without .ncbirc (a shared copy kept read-only) stopped every run
  // with "création de localDB/.ncbirc: Permission denied". Permissions do not bind root: there the
  // runs are made as the unprivileged user, as a user of such a copy makes them.
  std::string as_user;
  if (::geteuid() == 0) {
    if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0)
      GTEST_SKIP() << "run as root, and no way to run as another user: the folder's permissions would not bite";
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  Dir d("readonly");
  const fs::path db = d.path / "localDB";
  fs::create_directories(db);
  fs::copy_file(card_json(), db / "card.json");
  if (!as_user.empty() &&
      std::system((as_user + "test -r " + quote((db / "card.json").string()) + " -a -x " + quote(program())).c_str()) !=
          0)
    GTEST_SKIP() << "the unprivileged user cannot reach " << d.path << " or the program";
  ASSERT_EQ(d.run("database --card_json localDB/card.json --output localDB").status, 0);
  const std::string fasta = read_text(db / "proteindb.fsa");
  const std::size_t second = fasta.find('\n', fasta.find('\n') + 1);
  write_text(d.path / "tem.fa", ">q1 test\n" + fasta.substr(fasta.find('\n') + 1, second - fasta.find('\n')));
  fs::create_directories(d.path / "out");
  if (!as_user.empty()) {
    ASSERT_EQ(::chown((d.path / "out").c_str(), 65534, 65534), 0);
  }
  const auto run_as_user = [&](const std::string& args, const std::string& tag) {
    const fs::path out = d.path / (".out" + tag), err = d.path / (".err" + tag);
    const std::string cmd = "cd " + quote(d.path.string()) + " && " + as_user + program() + " " + args + " > " +
                            quote(out.string()) + " 2> " + quote(err.string());
    const int rc = std::system(cmd.c_str());
    Output o;
    o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    o.out = read_text(out);
    o.err = read_text(err);
    return o;
  };
  fs::remove(db / ".ncbirc");
  const auto before = folder_files(db);
  fs::permissions(db, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  struct Restore {
    fs::path folder;
    ~Restore() {
      std::error_code ec;
      fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add, ec);
    }
  } restore{db};
  Output database = run_as_user("database --card_json localDB/card.json --output localDB", "db");
  EXPECT_EQ(database.status, 0) << database.err;
  EXPECT_EQ(database.out, "proteindb.fsa : 0 séquences ; rnadb.fsa : 0 séquences ; SNP 16S : 0 ; SNP 23S : 0\n");
  for (const auto& aligner : {"LSEARCH", "PROTSCAN"}) {
    Output main = run_as_user("main -i tem.fa -o out/r -t protein --local -n 1 -a " + std::string(aligner), "main");
    EXPECT_EQ(main.status, 0) << aligner << ": " << main.err;
    const auto rows = table_rows(read_text(d.path / "out" / "r.txt"));
    ASSERT_EQ(rows.size(), 2u) << aligner << ": " << main.err;
    EXPECT_EQ(rows[1][5] + " " + rows[1][8], "Perfect TEM-1") << aligner;
  }
  EXPECT_EQ(folder_files(db), before);
  // The valid twin: in a folder that may be written, the missing file is made as before.
  fs::permissions(db, fs::perms::owner_write, fs::perm_options::add);
  if (!as_user.empty()) {
    ASSERT_EQ(::chown(db.c_str(), 65534, 65534), 0);
  }
  Output writable = run_as_user("database --card_json localDB/card.json --output localDB", "db");
  EXPECT_EQ(writable.status, 0) << writable.err;
  EXPECT_EQ(read_text(db / ".ncbirc"), "export LSEARCH_USAGE_REPORT=false\n");
}

// A local database that is not whole is refused before the gene prediction and the search, naming
// the missing file and the cause: without card.json the whole search ran first and left its 1.6 MB
// report behind; in a read-only folder without protein.db.psq the only word was the refused removal
// of protein.db.pin.
TEST(Program, ALocalDatabaseThatIsNotWholeIsRefusedBeforeTheSearch) {
  std::string as_user;
  if (::geteuid() == 0 && std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") == 0)
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  Dir d("notwhole");
  const fs::path db = d.path / "localDB";
  const bool user_reaches =
      as_user.empty() ||
      std::system((as_user + "test -x " + quote(d.path.string()) + " -a -x " + quote(program())).c_str()) == 0;
  struct Case {
    const char* name;
    const char* removed;  // from the complete database
    bool read_only;
    std::vector<std::string> said;  // in the message, in order
  };
  const Case cases[] = {
      {"no card.json",
       "card.json",
       false,
       {"cardmatch: chargement de card.json: ", (db / "card.json").string(), "No such file or directory"}},
      {"no card.json, read-only",
       "card.json",
       true,
       {"cardmatch: chargement de card.json: ", (db / "card.json").string(), "No such file or directory"}},
      {"no protein.db.psq, read-only",
       "protein.db.psq",
       true,
       {"cardmatch: construction des bases CARD: ", (db / "protein.db.psq").string(), "manquant", "Permission denied"}},
  };
  fs::create_directories(db);
  fs::copy_file(card_json(), db / "card.json");
  ASSERT_EQ(d.run("database --card_json localDB/card.json --output localDB").status, 0);
  const fs::path whole = d.path / "whole";
  fs::copy(db, whole);
  write_text(d.path / "q.fa", ">q\nMKVLLAAGGHHKKLLEE\n");
  write_text(d.path / "c.fa", ">c\nATGAAACGTTGAATGAAACGTTGA\n");
  for (const auto& c : cases) {
    if (c.read_only && !user_reaches) continue;
    fs::permissions(db, fs::perms::owner_write, fs::perm_options::add);
    fs::remove_all(db);
    fs::copy(whole, db);
    fs::remove(db / c.removed);
    fs::remove_all(d.path / "out");
    fs::create_directories(d.path / "out");
    if (!as_user.empty()) {
      ASSERT_EQ(::chown((d.path / "out").c_str(), 65534, 65534), 0);
    }
    if (c.read_only)
      fs::permissions(db, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    const auto before = folder_files(db);
    for (const std::string input : {"-i q.fa -t protein", "-i c.fa -t contig"}) {
      const std::string cmd = "cd " + quote(d.path.string()) + " && " + (c.read_only ? as_user : std::string()) +
                              program() + " main " + input + " -o out/r --local -n 1 2> .err";
      const int rc = std::system(cmd.c_str());
      const std::string err = read_text(d.path / ".err");
      EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1) << c.name << ", " << input << ": " << err;
      std::size_t at = 0;
      for (const auto& m : c.said) {
        at = err.find(m, at);
        EXPECT_NE(at, std::string::npos) << c.name << ", " << input << ": " << m << " in " << err;
        if (at == std::string::npos) break;
      }
      EXPECT_EQ(err.find("suppression de"), std::string::npos) << c.name << ": " << err;
      EXPECT_TRUE(fs::is_empty(d.path / "out")) << c.name << ", " << input << ": nothing is written before the refusal";
    }
    EXPECT_EQ(folder_files(db), before) << c.name;
  }
  fs::permissions(db, fs::perms::owner_write, fs::perm_options::add);
}

// The names in `folder` that begin with `prefix`, in order.
std::vector<std::string> names_beginning(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A database build over what a case plants first, and the refusal it draws (empty: built).
struct PlantedCase {
  const char* name;
  std::function<void()> plant;
  std::string refusal;
};

TEST(Program, TheReferencesAreStagedUnderNamesNoOneCanPlant) {
  // The two reference FASTA files were written under "<name>.part", opened with truncation: a link
  // planted there had a file outside the build replaced by the references. They are now made
  // anew under a name no one knows before the run: nothing planted is followed, reused or removed.
  Dir d("planted");
  fs::copy_file(card_json(), d.path / "card.json");
  ASSERT_EQ(d.run("database --card_json card.json --output plain").status, 0);
  const std::string protein = read_text(d.path / "plain" / "proteindb.fsa");
  const std::string rna = read_text(d.path / "plain" / "rnadb.fsa");
  ASSERT_NE(rna.find("model_type_id: 40295"), std::string::npos);
  const fs::path notes = d.path / "notes.txt", folder = d.path / "notes";
  const std::string kept = "a file of this user's that no build writes\n";
  write_text(notes, kept);
  fs::create_directories(folder);
  const fs::path db = d.path / "db";
  const auto at_both = [&](const std::function<void(const fs::path&)>& plant) {
    return [&db, plant] {
      for (const char* name : {"proteindb.fsa.part", "rnadb.fsa.part"}) plant(db / name);
    };
  };
  const PlantedCase cases[] = {
      {"nothing planted", [] {}, ""},
      {"links to a file outside", at_both([&](const fs::path& p) { fs::create_symlink(notes, p); }), ""},
      {"links to a folder outside", at_both([&](const fs::path& p) { fs::create_directory_symlink(folder, p); }), ""},
      {"links to nothing", at_both([&](const fs::path& p) { fs::create_symlink(d.path / "absent", p); }), ""},
      {"folders", at_both([](const fs::path& p) { fs::create_directory(p); }), ""},
      // A folder at a final name can never be renamed over: refused before anything is written to it.
      {"a folder at the protein references' name", [&] { fs::create_directory(db / "proteindb.fsa"); },
       "cardmatch: création de db/proteindb.fsa: Is a directory\n"},
      {"a folder at the rRNA references' name", [&] { fs::create_directory(db / "rnadb.fsa"); },
       "cardmatch: création de db/rnadb.fsa: Is a directory\n"},
  };
  for (const PlantedCase& c : cases) {
    fs::remove_all(db);
    fs::create_directories(db);
    c.plant();
    std::vector<std::string> planted;
    for (const auto& entry : fs::directory_iterator(db)) planted.push_back(entry.path().filename().string());
    Output o = d.run("database --card_json card.json --output db");
    if (c.refusal.empty()) {
      EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(db / "proteindb.fsa"))) << c.name;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(db / "rnadb.fsa"))) << c.name;
      EXPECT_EQ(read_text(db / "proteindb.fsa"), protein) << c.name;
      EXPECT_EQ(read_text(db / "rnadb.fsa"), rna) << c.name;
    } else {
      EXPECT_EQ(o.status, 1) << c.name << ": " << o.err;
      EXPECT_TRUE(o.err.ends_with(c.refusal)) << c.name << ": " << o.err;
    }
    EXPECT_EQ(read_text(notes), kept) << c.name;
    EXPECT_TRUE(fs::is_empty(folder)) << c.name;
    // What was planted stays as it was, and no staging file is left behind.
    for (const std::string& name : planted) EXPECT_TRUE(fs::exists(fs::symlink_status(db / name))) << c.name;
    for (const char* name : {"proteindb.fsa", "rnadb.fsa"})
      for (const std::string& left : names_beginning(db, name))
        EXPECT_TRUE(left == name || std::find(planted.begin(), planted.end(), left) != planted.end())
            << c.name << ": " << left;
  }
}

TEST(Program, TheMutationListsAndTheSearchSettingsAreWrittenAsTheReferencesAre) {
  // The two mutation lists and .ncbirc were opened with truncation at their own names: a second
  // name of an earlier list was emptied with it, and a link leading nowhere at .ncbirc made a file
  // where it led. They are now written under a new name beside them and renamed at the end, and
  // .ncbirc is left alone when anything at all stands at its name.
  Dir d("lists");
  fs::copy_file(card_json(), d.path / "card.json");
  // The plain build, under the same name (the search volumes hold it).
  ASSERT_EQ(d.run("database --card_json card.json --output db").status, 0);
  std::vector<std::pair<std::string, std::string>> plain;
  for (const auto& entry : fs::directory_iterator(d.path / "db"))
    plain.emplace_back(entry.path().filename().string(), read_text(entry.path()));
  ASSERT_EQ(read_text(d.path / "db" / "16s_rRNA.txt"), "A200G,\nC100T");
  const fs::path db = d.path / "db", notes = d.path / "notes.txt", nowhere = d.path / "nowhere";
  const fs::path old16 = d.path / "old16.txt", old23 = d.path / "old23.txt", shared = d.path / "shared23.txt";
  const std::string kept = "a file of this user's that no build writes\n";
  const PlantedCase cases[] = {
      {"nothing planted", [] {}, ""},
      {".ncbirc a link to a file outside", [&] { fs::create_symlink(notes, db / ".ncbirc"); }, ""},
      {".ncbirc a link leading nowhere", [&] { fs::create_symlink(nowhere, db / ".ncbirc"); }, ""},
      {"the lists of an earlier build, each with a second name outside",
       [&] {
         write_text(db / "16s_rRNA.txt", "old 16S\n");
         write_text(db / "23s_rRNA.txt", "old 23S\n");
         fs::create_hard_link(db / "16s_rRNA.txt", old16);
         fs::create_hard_link(db / "23s_rRNA.txt", old23);
       },
       ""},
      // As at every product's name, a link there is replaced by the list, never written through:
      // the list it led to keeps its bytes.
      {"23s_rRNA.txt a link to a list kept elsewhere", [&] { fs::create_symlink(shared, db / "23s_rRNA.txt"); }, ""},
      // Refused before anything is written; the rRNA references take their name last, so the next
      // build redoes the step.
      {"a folder at 23s_rRNA.txt", [&] { fs::create_directory(db / "23s_rRNA.txt"); },
       "cardmatch: création de db/23s_rRNA.txt: Is a directory\n"},
  };
  for (const PlantedCase& c : cases) {
    fs::remove_all(db);
    for (const fs::path& p : {old16, old23, shared, nowhere}) fs::remove(p);
    fs::create_directories(db);
    write_text(notes, kept);
    write_text(shared, "old 23S\n");
    c.plant();
    std::vector<std::pair<std::string, fs::file_type>> planted;
    for (const auto& entry : fs::directory_iterator(db))
      planted.emplace_back(entry.path().filename().string(), entry.symlink_status().type());
    Output o = d.run("database --card_json card.json --output db");
    if (c.refusal.empty()) {
      EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
      // Each product as the plain build wrote it, .ncbirc too (what was planted there is replaced).
      for (const auto& [name, text] : plain) EXPECT_EQ(read_text(db / name), text) << c.name << ": " << name;
    } else {
      EXPECT_EQ(o.status, 1) << c.name << ": " << o.err;
      EXPECT_TRUE(o.err.ends_with(c.refusal)) << c.name << ": " << o.err;
      EXPECT_FALSE(fs::exists(db / "rnadb.fsa")) << c.name;
    }
    // Nothing outside is written but through the link at a list's own name; what was planted
    // stays what it was, and no staging file is left behind.
    EXPECT_EQ(read_text(notes), kept) << c.name;
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere))) << c.name;
    for (const auto& [old, text] : {std::pair{old16, "old 16S\n"}, std::pair{old23, "old 23S\n"}}) {
      if (fs::exists(old)) {
        EXPECT_EQ(read_text(old), text) << c.name;
      }
    }
    EXPECT_EQ(read_text(shared), "old 23S\n") << c.name;
    for (const auto& [name, type] : planted) {
      // A folder stays (refused), a link at a list or at .ncbirc is replaced.
      if (type != fs::file_type::regular) {
        const bool replaced = type == fs::file_type::symlink;
        EXPECT_EQ(fs::symlink_status(db / name).type(), replaced ? fs::file_type::regular : type)
            << c.name << ": " << name;
      }
    }
    for (const char* name : {"16s_rRNA.txt", "23s_rRNA.txt", ".ncbirc"})
      EXPECT_EQ(names_beginning(db, name), std::vector<std::string>{name}) << c.name;
  }
}

TEST(Program, TheProteinAlignersReportIsReadInAFolderOfAnyName) {
  // The protein aligner writes localDB's path into its report's head as it stands: a folder named
  // "w<1>&b" put a tag there, and the run was refused for a damaged report. In every folder the
  // calls are those made in a plain one, and those of the other search.
  Dir d("names");
  fs::copy_file(card_json(), d.path / "card.json");
  ASSERT_EQ(d.run("database --card_json card.json --output ref").status, 0);
  const std::string fasta = read_text(d.path / "ref" / "proteindb.fsa");
  const std::size_t second = fasta.find('\n', fasta.find('\n') + 1);
  const std::string query = ">q1 test\n" + fasta.substr(fasta.find('\n') + 1, second - fasta.find('\n'));
  const auto call_of = [](const fs::path& table) {
    const auto rows = table_rows(read_text(table));
    return rows.size() == 2 && rows[1].size() > 8 ? rows[1][5] + " " + rows[1][8] : std::string("none");
  };
  std::string plain_table, plain_document;
  // The second and third hold the element's end tag over two folders, the third a line end too.
  for (const std::string name : {"plain", "w<1>&b", "x</LsearchOutput_db>y", "l\n</LsearchOutput_db>\nm"}) {
    const fs::path folder = d.path / "runs" / name;
    fs::create_directories(folder / "localDB");
    fs::copy_file(card_json(), folder / "localDB" / "card.json");
    write_text(folder / "tem.fa", query);
    Output protscan = run_in(folder, "main -i tem.fa -o p/r -t protein --local -n 1 -a PROTSCAN");
    ASSERT_EQ(protscan.status, 0) << name << ": " << protscan.err;
    Output lsearch = run_in(folder, "main -i tem.fa -o l/r -t protein --local -n 1 -a LSEARCH");
    ASSERT_EQ(lsearch.status, 0) << name << ": " << lsearch.err;
    EXPECT_EQ(call_of(folder / "p" / "r.txt"), "Perfect TEM-1") << name;
    EXPECT_EQ(call_of(folder / "l" / "r.txt"), "Perfect TEM-1") << name;
    const std::string report = read_text(folder / "p" / "tem.fa.temp.lsearchRes.xml");
    EXPECT_NE(report.find("<LsearchOutput_db>" + (folder / "localDB" / "protein.db.psdb").string() + "</"),
              std::string::npos)
        << report.substr(0, 800);
    if (plain_table.empty()) {
      plain_table = read_text(folder / "p" / "r.txt");
      plain_document = read_text(folder / "p" / "r.json");
      continue;
    }
    EXPECT_EQ(read_text(folder / "p" / "r.txt"), plain_table) << name;
    EXPECT_EQ(read_text(folder / "p" / "r.json"), plain_document) << name;
  }
}

TEST(Program, ABrokenSearchReportOrProteinDatabaseIsRefused) {
  // The search report handed over, or the protein aligner's database of localDB, broken: the run
  // fails naming the file instead of writing a table without the calls they held, or with calls
  // the search did not make.
  Dir d("broken");
  fs::create_directories(d.path / "localDB");
  fs::copy_file(card_json(), d.path / "localDB" / "card.json");
  ASSERT_EQ(d.run("database --card_json localDB/card.json").status, 0);
  const std::string fasta = read_text(d.path / "localDB" / "proteindb.fsa");
  const std::size_t second = fasta.find('\n', fasta.find('\n') + 1);
  write_text(d.path / "tem.fa", ">q1 test\n" + fasta.substr(fasta.find('\n') + 1, second - fasta.find('\n')));
  Output first = d.run("main -i tem.fa -o whole/r -t protein --local -n 1");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string report = read_text(d.path / "whole" / "tem.fa.temp.lsearchRes.xml");
  const std::string psdb = read_text(d.path / "localDB" / "protein.db.psdb");
  const auto call_of = [&](const fs::path& table) {
    const auto rows = table_rows(read_text(table));
    return rows.size() == 2 && rows[1].size() > 8 ? rows[1][5] + " " + rows[1][8] : std::string("none");
  };
  ASSERT_EQ(call_of(d.path / "whole" / "r.txt"), "Perfect TEM-1");
  // The report with a piece of its first aligned query lost (its best hit read at over 200 %
  // identity before), and with more identities than columns in its first HSP.
  std::string text_lost = report;
  text_lost.erase(text_lost.find("<Hsp_qseq>") + 20, 150);
  std::string identities = report;
  const std::size_t columns = identities.find("<Hsp_align-len>") + 15;
  const std::size_t count = identities.find("<Hsp_identity>") + 14;
  identities.replace(count, identities.find('<', count) - count,
                     std::to_string(std::stoul(identities.substr(columns)) + 1));
  const std::string damaged =
      "rapport de recherche endommagé : requête n° 1 \"q1\", sujet \"gnl|LS_ORD_ID|0\", HSP n° 1 : ";
  struct Case {
    const char* name;
    std::string report;   // handed over with --lsearch-xml; none: the protein aligner searches
    std::string psdb;     // localDB's protein aligner database
    std::string refusal;  // empty: the call is made
    std::string why = "rapport de recherche incomplet";  // for a report refused
  };
  const Case cases[] = {
      {"report whole", report, psdb, ""},
      {"report cut in its query", report.substr(0, report.find("<Hsp_qseq>")), psdb,
       "cardmatch: lecture de report.xml: "},
      {"report cut after its query", report.substr(0, report.find("</LsearchOutput_iterations>")), psdb,
       "cardmatch: lecture de report.xml: "},
      {"report empty", "", psdb, "cardmatch: lecture de report.xml: "},
      {"report of zeros", std::string(2048, '\0'), psdb, "cardmatch: lecture de report.xml: "},
      {"report with a piece of an aligned text lost", text_lost, psdb, "cardmatch: lecture de report.xml: ",
       damaged + "textes alignés de 136 (requête), 286 (sujet) et 286 (ligne médiane) caractères"},
      {"report with more identities than columns", identities, psdb,
       "cardmatch: lecture de report.xml: ", damaged + "287 identités pour une longueur d'alignement de 286"},
      {"database whole", "none", psdb, ""},
      {"database empty", "none", "", "cardmatch: base PROTSCAN endommagée : "},
      {"database of zeros", "none", std::string(2048, '\0'), "cardmatch: base PROTSCAN endommagée : "},
  };
  for (const Case& c : cases) {
    fs::remove_all(d.path / "out");
    write_text(d.path / "localDB" / "protein.db.psdb", c.psdb);
    std::string args = "main -i tem.fa -o out/r -t protein --local -n 1 -a PROTSCAN";
    if (c.report != "none") {
      write_text(d.path / "report.xml", c.report);
      args += " --lsearch-xml report.xml";
    }
    Output o = d.run(args);
    if (c.refusal.empty()) {
      EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
      EXPECT_EQ(call_of(d.path / "out" / "r.txt"), "Perfect TEM-1") << c.name;
      continue;
    }
    EXPECT_EQ(o.status, 1) << c.name << ": " << o.err;
    EXPECT_NE(o.err.find(c.refusal), std::string::npos) << c.name << ": " << o.err;
    if (c.report == "none")
      EXPECT_NE(o.err.find((d.path / "localDB" / "protein.db.psdb").string()), std::string::npos) << o.err;
    else
      EXPECT_NE(o.err.find(c.why), std::string::npos) << c.name << ": " << o.err;
    EXPECT_FALSE(fs::exists(d.path / "out" / "r.txt")) << c.name;
  }
}

TEST(Program, AFailedReferenceStepLeavesNothingBehind) {
  // A minus-strand rRNA reference holding a base outside the complement table stops the build;
  // no partial rnadb.fsa stays behind to be taken for a finished one by the next build.
  Dir d("partial");
  const std::string bad = R"({"1": {"model_id": "1", "model_type_id": "40295", "ARO_name": "16S x",
    "model_param": {"lsearchn_bit_score": {"param_value": "100"}, "snp": {"param_value": {"a": "A2G"}}},
    "model_sequences": {"sequence": {"1": {"dna_sequence": {"sequence": "ACGT", "strand": "-"}},
                                     "2": {"dna_sequence": {"sequence": "ACgT", "strand": "-"}}}}}})";
  write_text(d.path / "card.json", bad);
  Output o = d.run("database --card_json card.json");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("cardmatch: complementary_strand : base 'g' absente de la table"), std::string::npos) << o.err;
  EXPECT_TRUE(fs::exists(d.path / "proteindb.fsa"));
  EXPECT_FALSE(fs::exists(d.path / "rnadb.fsa"));
  EXPECT_FALSE(fs::exists(d.path / "rnadb.fsa.part"));
  EXPECT_EQ(names_beginning(d.path, "rnadb.fsa"), std::vector<std::string>{});
  std::string fixed = bad;
  fixed.replace(fixed.find("ACgT"), 4, "ACGA");
  write_text(d.path / "card.json", fixed);
  Output again = d.run("database --card_json card.json");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_text(d.path / "rnadb.fsa"),
            ">1_1 | model_type_id: 40295 | pass_bit_score: 100 | SNP: A2G | 16S x\nTGCA\n"
            ">1_2 | model_type_id: 40295 | pass_bit_score: 100 | SNP: A2G | 16S x\nTGCT\n");
  EXPECT_EQ(read_text(d.path / "16s_rRNA.txt"), "A2G");
}

}  // namespace
}  // namespace orvan::cardmatch
