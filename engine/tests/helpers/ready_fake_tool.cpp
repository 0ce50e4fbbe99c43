// A stand-in for every analysis program of the ready-made chain and of the detectors, used
// only by the engine's tests. The test links it under each tool's name; it acts by the name
// it was started as, writes the files the engine expects and logs every call.
//   READY_FAKE_LOG        file to which each call is appended: name, then the arguments,
//                         tab-separated, then the listed environment variables
//   READY_FAKE_REPORT     file copied as the classifier's report (taxsorter)
//   READY_FAKE_OUTPUT     file copied as the classifier's per-sequence output (taxsorter)
//   READY_FAKE_FAIL       a tool name that exits with 5 instead
//   READY_FAKE_FILTER     set: molbench keeps only the contigs of at least its "-m" bases
//                         (otherwise it copies its input)
//   STAND_IN_SHOWS_TMPDIR set: "TMPDIR=<its value>" on standard error first
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static std::string option(const std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return {};
}

static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

static std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

static std::string archive_name(std::string name) {
  auto strip = [&](const std::string& suffix) {
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      name.resize(name.size() - suffix.size());
      return true;
    }
    return false;
  };
  strip(".gz");
  if (!strip(".fastq")) strip(".fq");
  return name + "_readlens.zip";
}

int main(int argc, char** argv) {
  std::string tool = fs::path(argv[0]).filename().string();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Tests that check every stage's temporary folder read it from the stage's error log.
  if (std::getenv("STAND_IN_SHOWS_TMPDIR")) {
    const char* folder = std::getenv("TMPDIR");
    std::fprintf(stderr, "TMPDIR=%s\n", folder ? folder : "<unset>");
  }
  if (const char* log = std::getenv("READY_FAKE_LOG")) {
    std::ofstream out(log, std::ios::app | std::ios::binary);
    out << tool;
    for (const auto& a : args) out << '\t' << a;
    for (const char* name : {"TMPDIR", "ORVAN_POOL_THREADS", "PROFENG_FENETRAGE", "GRAPHASM_BIN"}) {
      const char* value = std::getenv(name);
      out << '\t' << name << '=' << (value ? value : "<unset>");
    }
    out << "\tCWD=" << fs::current_path().string() << '\n';
  }
  if (const char* fail = std::getenv("READY_FAKE_FAIL"); fail && tool == fail) return 5;

  if (tool == "readlens") {
    std::string outdir = option(args, "--outdir");
    for (size_t i = 4; i < args.size(); ++i)
      write(fs::path(outdir) / archive_name(fs::path(args[i]).filename().string()), "zip");
  } else if (tool == "readscrub") {
    write(option(args, "--out1"), "reads1");
    if (!option(args, "--out2").empty()) write(option(args, "--out2"), "reads2");
    write(option(args, "--json"),
          R"({"summary":{"before_filtering":{"total_reads":10},"after_filtering":{"total_reads":8}}})");
    write(option(args, "--html"), "<html></html>");
  } else if (tool == "taxsorter") {
    write(option(args, "--report"), slurp(std::getenv("READY_FAKE_REPORT") ? std::getenv("READY_FAKE_REPORT") : ""));
    write(option(args, "--output"), slurp(std::getenv("READY_FAKE_OUTPUT") ? std::getenv("READY_FAKE_OUTPUT") : ""));
  } else if (tool == "reportfold") {
    write(fs::path(option(args, "--outdir")) / (option(args, "--filename") + ".html"), "<html></html>");
  } else if (tool == "graphasm") {
    fs::create_directories(option(args, "-o"));
    write(fs::path(option(args, "-o")) / "contigs.fasta", ">c1\nACGT\n");
  } else if (tool == "molbench") {
    if (!std::getenv("READY_FAKE_FILTER")) {
      std::cout << slurp(args.back());
      return 0;
    }
    const std::size_t minimum = std::stoul(option(args, "-m"));
    std::istringstream in(slurp(args.back()));
    std::string line, header, sequence;
    auto flush = [&] {
      if (!header.empty() && sequence.size() >= minimum) std::cout << header << '\n' << sequence << '\n';
    };
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '>') {
        flush();
        header = line;
        sequence.clear();
      } else {
        sequence += line;
      }
    }
    flush();
  } else if (tool == "asmqual") {
    fs::create_directories(option(args, "-o"));
    write(fs::path(option(args, "-o")) / "report.tsv", "Assembly\tx\n# contigs\t1\n");
  } else if (tool == "annotwell") {
    fs::path out = option(args, "--outdir");
    fs::create_directories(out);
    std::string prefix = option(args, "--prefix");
    std::vector<std::string> extensions{"fna", "faa", "ffn", "gff", "tbl", "txt"};
    if (fs::exists(option(args, "--tbl2asn-bin"))) {
      extensions.push_back("gbk");
      extensions.push_back("sqn");
    }
    for (const auto& e : extensions) write(out / (prefix + "." + e), e);
  } else if (tool == "mlst") {
    std::cout << args.back() << "\tecoli\t11\tadk(1)\n";
  } else if (tool == "refhits") {
    write(option(args, "-o") + ".res", "#Template\tScore\nblaTEM\t10\n");
  } else if (tool == "contigscreen") {
    std::cout << "#FILE\tSEQUENCE\tSTART\tEND\tSTRAND\tGENE\n";
  } else if (tool == "cardmatch") {
    if (!fs::is_directory("localDB")) return 6;
    write(option(args, "-o") + ".txt", "ORF_ID\tContig\n");
  } else if (tool == "mutscan") {
    write(fs::path(option(args, "-o")) / "MutScan_results.txt", "Chromosomal point mutations - Results\n");
    write(fs::path(option(args, "-o")) / "MutScan_table.txt",
          "Mutation\tNucleotide change\tAmino acid change\tResistance\tPMID");
  } else {
    std::cerr << "unknown tool " << tool << "\n";
    return 7;
  }
  return 0;
}
