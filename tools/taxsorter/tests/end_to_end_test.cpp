// A database built from real sequences (the demo plasmids and one resistance gene set), then
// reads simulated from each classified through the table file as the program reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "orvan/base/fastx.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/taxsorter/classify.hpp"
#include "orvan/taxsorter/db_writer.hpp"
#include "orvan/taxsorter/reports.hpp"
#include "temp_dir.hpp"

namespace orvan::taxsorter {
namespace {

using testing::TempDir;

const char* kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";
const char* kGenes = "/usr/share/resfinder/db/beta-lactam.fsa";
// Reads from the reverse strand: the four capitals complement, anything else stays.
constexpr auto kCapitalComplement =
    base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});

// Keeps the sequences alone, in file order, which the caller relies on to pair each plasmid with
// its node. The record is reused from one call to the next, so each sequence is copied out.
std::vector<std::string> read_all(const char* path) {
  std::vector<std::string> out;
  auto reader = base::FastxReader::open(path);
  base::SeqRecord r;
  while (reader.next(r)) out.push_back(r.seq);
  return out;
}

TEST(EndToEnd, SimulatedReadsGoToTheirGenome) {
  if (!std::filesystem::exists(kReference) || !std::filesystem::exists(kGenes)) GTEST_SKIP() << "demo data absent";
  TempDir dir("e2e");
  // A row's position is its node number, and its first field is the parent's position: "Plasmid
  // one" is node 4 under node 2. The children of one parent stand next to each other, since a node
  // record holds just a first child and a count.
  const std::vector<dbwriter::Node> nodes = {
      {0, 0, "", ""},
      {0, 1, "root", "no rank"},
      {1, 10, "Demo plasmids", "genus"},
      {1, 20, "Resistance genes", "genus"},
      {2, 11, "Plasmid one", "species"},
      {2, 12, "Plasmid two", "species"},
      {2, 13, "Plasmid three", "species"},
      {3, 21, "Beta-lactamases", "species"},
  };
  std::vector<dbwriter::Genome> genomes;
  const auto plasmids = read_all(kReference);
  ASSERT_EQ(plasmids.size(), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) genomes.push_back({4 + i, plasmids[i]});
  auto genes = read_all(kGenes);
  // The min keeps resize from padding a shorter list with empty sequences.
  genes.resize(std::min<std::size_t>(genes.size(), 150));
  for (const auto& g : genes) genomes.push_back({7, g});
  DatabaseOptions opts;
  opts.k = 35;
  opts.l = 31;
  dbwriter::build_database(dir.str(), opts, nodes, genomes);

  const auto table = CompactHashTable::load(dir.file("hash.tsd"));
  const auto taxonomy = Taxonomy::load(dir.file("taxo.tsd"));
  // The options come back from the written file instead of from opts, so the scan uses what a
  // reader of the database would see.
  const auto read_opts_back = read_opts(dir.str());
  Ctx ctx;
  ctx.k = static_cast<std::int64_t>(read_opts_back.k);
  ctx.l = static_cast<std::int64_t>(read_opts_back.l);
  ctx.toggle_mask = read_opts_back.toggle_mask;
  ctx.revcom_version = read_opts_back.scanner_revcom_version();
  // Addresses are stored here, so the table and the taxonomy must outlive the call to work().
  ctx.hash = &table;
  ctx.taxonomy = &taxonomy;
  ctx.block_bytes = 1 << 16;

  // With a fixed seed and plain remainders instead of library distributions, the same data files
  // give the same reads on every run.
  std::mt19937_64 rng(2024);
  std::string buffer;
  std::vector<RecordEntry> entries;
  std::vector<std::uint64_t> truth;
  // Entries hold offsets into buffer, not pointers, so the buffer may move as it grows. The first
  // read is named "r0" at bytes 0 to 2 and its 150 bases take bytes 2 to 152. The truth list grows
  // in step with the entries, so one index serves both.
  const auto add = [&](std::string seq, std::uint64_t taxon) {
    RecordEntry e{};
    e.name_start = buffer.size();
    buffer += "r" + std::to_string(entries.size());
    e.name_end = e.mate1_start = buffer.size();
    buffer += seq;
    e.mate1_end = buffer.size();
    // An empty range for the second mate marks a single read.
    e.mate2_start = e.mate2_end = e.name_start;
    entries.push_back(e);
    truth.push_back(taxon);
  };
  for (const auto& g : genomes) {
    const int reads = g.taxon == 7 ? 1 : 200;
    // The length test also guards the remainder below it: at 150 bases the divisor is 1 and the
    // start is 0, while a shorter sequence would make the divisor zero or wrap it.
    for (int i = 0; i < reads && g.sequence.size() >= 150; ++i) {
      std::string read = g.sequence.substr(rng() % (g.sequence.size() - 149), 150);
      for (auto& c : read)
        if (rng() % 100 == 0) c = "ACGT"[rng() % 4];  // about 1 % sequencing errors
      if (rng() % 2) base::nucleotide::reverse_complement_in_place(read, kCapitalComplement);  // reverse strand
      add(read, g.taxon);
    }
  }
  // Random reads belong to no taxon; their truth of 0 is the number an unclassified line carries.
  for (int i = 0; i < 200; ++i) {
    std::string read;
    for (int j = 0; j < 150; ++j) read.push_back("ACGT"[rng() % 4]);
    add(read, 0);
  }

  Spool hits, out;
  Counters counters;
  std::mutex lock;
  std::atomic<bool> abort{false};
  work(hits, out, entries, {reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size()}, ctx, counters, lock,
       64, abort);

  // Each line's call against the truth.
  std::size_t right = 0, wrong_random = 0, total_true = 0, line_count = 0;
  const std::string text = out.contents();
  // Lines are matched to the truth by position, so the output has to keep the order of the
  // entries.
  for (std::size_t pos = 0; pos < text.size(); ++line_count) {
    const std::size_t end = text.find('\n', pos);
    const std::string_view line = std::string_view(text).substr(pos, end - pos);
    // The call is the third column, between the second and third tabs.
    const std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
    const std::uint64_t ext = std::stoull(std::string(line.substr(t2 + 1, t3 - t2 - 1)));
    const std::uint64_t want = truth[line_count];
    if (want == 0) {
      wrong_random += ext != 0;
    } else {
      ++total_true;
      // Only the exact species counts here; a call at its genus or at the root is a miss.
      right += ext == taxonomy.external_id(want);
    }
    pos = end + 1;
  }
  ASSERT_EQ(line_count, entries.size());
  // Multiplying avoids integer division: of 750 true reads, 713 right pass (71300 against 71250)
  // and 712 do not.
  EXPECT_GE(right * 100, total_true * 95) << right << " of " << total_true;
  EXPECT_EQ(wrong_random, 0u);

  // The report's counts add up to the sequences processed.
  TaxonCounts direct;
  // Taxa with a zero count are left out, so the report receives just those that were called.
  for (const auto& [t, n] : counters.calls)
    if (n) direct[t] = n;
  EXPECT_EQ(counters.sequences, entries.size());
  const std::string report =
      report_taxsorter_style(taxonomy, direct, counters.sequences, counters.sequences - counters.classified, false);
  std::uint64_t unclassified = 0, root = 0;
  std::sscanf(report.c_str(), "%*s %lu", &unclassified);
  const auto root_at = report.find("\tR\t1\troot");
  ASSERT_NE(root_at, std::string::npos);
  // Steps back to the start of root's line. Were root on the first line, rfind would return npos
  // and adding 1 would wrap to 0, which is still the right start.
  const auto root_line = report.rfind('\n', root_at) + 1;
  std::sscanf(report.c_str() + root_line, "%*s %lu", &root);
  EXPECT_EQ(unclassified + root, counters.sequences);
}

}  // namespace
}  // namespace orvan::taxsorter

// The program on reads simulated from the demo database's taxa: paired and single, plain and
// gzip input, one and four threads give the same lines and reports.
#include "orvan/base/stream.hpp"
#include "orvan/taxsorter/demo_db.hpp"
#include "program_support.hpp"

namespace orvan::taxsorter {
namespace {

using testing::Outcome;
using testing::run_program;
using testing::slurp;
using testing::spit;

// The cut falls at half the bytes, wherever that lies, so a record may begin in one member and end
// in the next.
std::string gzipped(const std::string& text) {
  std::string out;
  base::gzip_member(text.substr(0, text.size() / 2), 6, out);
  base::gzip_member(text.substr(text.size() / 2), 6, out);  // two members, as concatenated files give
  return out;
}

// Calls per source taxon, from the lines' names ("<external id>_<n>" or "random_<n>"): a call
// is right at the source taxon, or at one of its ancestors when none of the read's k-mers is
// specific to the source (a region the database shares between taxa). Also counts exact calls.
struct Tally {
  // An exact call is also a right one, so exact never exceeds right, nor right total.
  std::size_t right = 0, exact = 0, total = 0;
};
std::map<std::string, Tally> right_by_source(const std::string& lines) {
  std::map<std::string, Tally> out;
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream cols(line);
    // An empty column between two tabs is kept, so the later indexes hold; "a\t\tb" gives three
    // columns.
    for (std::string col; std::getline(cols, col, '\t');) f.push_back(col);
    const std::string source = f[1].substr(0, f[1].find('_'));
    const std::string& call = f[2];
    Tally& t = out[source];
    ++t.total;
    if (source == "random") {
      // A random read has no ancestors to fall back on, so nothing but 0 is right.
      t.right += call == "0";
      t.exact += call == "0";
      continue;
    }
    const std::string genus = source.substr(0, 2) + "0" + source.substr(2, 1);  // 901x -> 9001, 902x -> 9002
    // The added space lets the first hit match like the others and makes the search match whole
    // numbers, not the tail of a longer one.
    const bool specific_hit = (" " + f[4]).find(" " + source + ":") != std::string::npos;
    t.exact += call == source;
    // An ancestor's call is excused only when no hit names the source; with one such hit, the same
    // call counts as wrong.
    t.right += call == source || (!specific_hit && (call == genus || call == "2" || call == "1"));
  }
  return out;
}

TEST(EndToEnd, ProgramOnSimulatedReads) {
  if (!dbwriter::demo_data_present()) GTEST_SKIP() << "demo data absent";
  TempDir dir("e2e_program");
  const auto taxa = dbwriter::build_demo_database(dir.file("db"));
  const auto reads = dbwriter::simulate_reads(taxa, 100, 150, true, 77);
  const auto noise = dbwriter::random_reads(100, 150, true, 78);
  spit(dir.file("r1.fq"), reads.r1 + noise.r1);
  spit(dir.file("r2.fq"), reads.r2 + noise.r2);
  spit(dir.file("r1.fq.gz"), gzipped(reads.r1 + noise.r1));
  spit(dir.file("r2.fq.gz"), gzipped(reads.r2 + noise.r2));
  // The same reads with old Mac line ends (a lone CR ending each line).
  for (const char* mate : {"r1", "r2"}) {
    std::string text = slurp(dir.file(std::string(mate) + ".fq"));
    // No line feed is left, so a reader that split on line feeds alone would see the whole file as
    // one line.
    std::replace(text.begin(), text.end(), '\n', '\r');
    spit(dir.file(std::string(mate) + ".cr.fq"), text);
  }

  struct Run {
    std::vector<std::string> inputs;
    std::string threads;
  };
  // Runs the program once and returns its lines and its report as a pair, so two runs compare with
  // a single ==. The tag keeps each run's files apart, and two inputs turn on --paired.
  const auto classify = [&](const Run& r, const std::string& tag) {
    std::vector<std::string> args = {"--db", "db", "-o", tag + ".out", "--report", tag + ".report", "-t", r.threads};
    if (r.inputs.size() == 2) args.push_back("--paired");
    args.insert(args.end(), r.inputs.begin(), r.inputs.end());
    const Outcome o = run_program(args, {}, dir, dir.str());
    EXPECT_EQ(o.status, 0) << o.err;
    return std::make_pair(slurp(dir.file(tag + ".out")), slurp(dir.file(tag + ".report")));
  };
  for (const auto& inputs : {std::vector<std::string>{"r1.fq", "r2.fq"}, std::vector<std::string>{"r1.fq"}}) {
    const auto base = classify({inputs, "1"}, "base");
    auto gz = inputs;
    for (auto& i : gz) i += ".gz";
    // Plain at one thread against gzip at four, and (pairs) plain at four.
    EXPECT_EQ(classify({gz, "4"}, "gz4"), base);
    if (inputs.size() == 2) {
      EXPECT_EQ(classify({inputs, "4"}, "four"), base);
    }
    auto cr = inputs;
    // Swaps the last three characters, ".fq", so "r1.fq" becomes "r1.cr.fq".
    for (auto& i : cr) i.replace(i.size() - 3, 3, ".cr.fq");
    EXPECT_EQ(classify({cr, "1"}, "cr"), base);

    const auto calls = right_by_source(base.first);
    // One group for each taxon, plus the one for random reads.
    EXPECT_EQ(calls.size(), taxa.size() + 1);
    for (const auto& [source, t] : calls) {
      // The limits hold for each source by itself, so a taxon that does badly cannot hide behind
      // the others. Up to one call in ten may rest on an ancestor or be missed, but at most one in
      // twenty may be wrong.
      EXPECT_GE(t.right * 100, t.total * 95) << source << ": " << t.right << " of " << t.total << "\n" << base.first;
      EXPECT_GE(t.exact * 100, t.total * 90) << source << ": " << t.exact << " of " << t.total;
    }

    // The report's counts add up: unclassified plus root is every sequence, and each taxon's
    // clade count is its direct count plus its children's clade counts.
    std::istringstream rep(base.second);
    std::string line;
    struct Row {
      std::size_t depth;
      std::uint64_t clade, direct, children = 0;
    };
    // The open rows are a stack: the path from root down to the latest line, each summing the
    // clade counts of its children as they close.
    std::vector<Row> rows, open;
    std::uint64_t unclassified = 0, root = 0;
    // Closes the rows at this depth or deeper. By then all their children have been seen, so their
    // sum can be checked, and their clade count passes to the row beneath on the stack, their
    // parent. After depths 0, 1, 2, a line at depth 1 closes 2 into 1, then 1 into 0.
    const auto close_to = [&](std::size_t depth) {
      while (!open.empty() && open.back().depth >= depth) {
        EXPECT_EQ(open.back().clade, open.back().direct + open.back().children) << base.second;
        const std::uint64_t c = open.back().clade;
        open.pop_back();
        if (!open.empty()) open.back().children += c;
      }
    };
    while (std::getline(rep, line)) {
      std::vector<std::string> f;
      std::istringstream cols(line);
      for (std::string col; std::getline(cols, col, '\t');) f.push_back(col);
      ASSERT_EQ(f.size(), 6u) << line;
      // Depth is read from the name's indent, two spaces a level: four spaces give depth 2, none
      // gives 0.
      const std::size_t depth =
          (f[5].size() - f[5].find_first_not_of(' ')) == f[5].size() ? 0 : f[5].find_first_not_of(' ') / 2;
      const Row r{depth, std::stoull(f[1]), std::stoull(f[2])};
      // The unclassified line is no part of the tree, so it never goes on the stack.
      if (f[3] == "U") {
        unclassified = r.clade;
        continue;
      }
      if (f[3] == "R") root = r.clade;
      // Finished branches must close before the push, or this row would be stacked on a sibling
      // and counted as its child.
      close_to(depth);
      open.push_back(r);
    }
    // Depth 0 matches every open row, so the last branch, root included, is checked too.
    close_to(0);
    // The same total holds for paired and single runs: a pair counts as one sequence.
    EXPECT_EQ(unclassified + root, reads.count + noise.count);
  }
}

}  // namespace
}  // namespace orvan::taxsorter
