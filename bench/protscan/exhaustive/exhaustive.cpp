// An independent check of the protein search's sensitivity: every query against every target of a
// .psdb with the full-width score-only Smith-Waterman kernel, e-values as the search computes
// them. Prints one line per (query, target) pair at e <= the limit:
//   query number, query id, target number, score, e-value
// With --diagnose SEARCH_TSV it also takes the search's tabular output and, for each query with a
// pair here but no line of the search at e <= the limit, tells at which step of the seeded search
// its best target is lost (the steps replayed here: the seeds, the score-only pass, the cap, the
// banded alignment, the floors), then prints the table of causes on standard error.
// Each query missed is also printed on standard error: its number, id and length, its best target's
// number and length, score and e-value, and the cause. --pairs PAIRS takes the pairs from an
// earlier run's standard output instead of searching again.
// Usage: protscan_exhaustive QUERY.faa DB.psdb [--evalue 1e-5] [--threads 8] [--diagnose SEARCH_TSV]
//        [--pairs PAIRS]
#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/protscan/fasta.hpp"
#include "orvan/protscan/masking.hpp"
#include "orvan/protscan/psdb.hpp"
#include "orvan/protscan/seed_search.hpp"

using namespace orvan::protscan;

namespace {

struct Pair {
  std::uint32_t target;
  std::int32_t score;
  double evalue;
};

std::string first_word(const std::string& s) {
  const auto end = s.find_first_of(" \t");
  return end == std::string::npos ? s : s.substr(0, end);
}

// The search's steps for one query and one target, as it runs them.
const char* cause_of(Residues query, const TargetList& targets, std::uint32_t best, const ScoreMatrix& matrix,
                     const TargetSeedIndex& index, const ShapeConfig& shapes) {
  const auto all = index.candidates(query, targets, shapes);
  std::vector<std::uint32_t> seeded;
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> anchor;
  for (std::size_t i = 0; i < all.size();) {
    const std::uint32_t t = all[i].first;
    std::int32_t top = 0;
    bool found = false;
    for (; i < all.size() && all[i].first == t; ++i) {
      const auto& c = all[i].second;
      const auto u = ungapped_extend(query, targets[t].first, matrix, c.query_pos, c.target_pos, 4, 32);
      if (!found || u.score > top) {
        found = true;
        top = u.score;
        anchor[t] = {(u.query_begin + u.query_end) / 2, (u.target_begin + u.target_end) / 2};
      }
    }
    seeded.push_back(t);
  }
  if (!anchor.count(best)) return "no seed of the sixteen weight-8 shapes";
  std::vector<std::pair<std::int32_t, std::uint32_t>> ranked;
  for (std::size_t b = 0; b < seeded.size(); b += 16) {
    std::vector<Residues> views;
    for (std::size_t k = b; k < std::min(seeded.size(), b + 16); ++k) views.emplace_back(targets[seeded[k]].first);
    const auto r = swipe16_batch(query, views, matrix);
    for (std::size_t k = b; k < std::min(seeded.size(), b + 16); ++k)
      if (r[k - b].score >= 100) ranked.emplace_back(r[k - b].score, seeded[k]);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& c) { return a.first > c.first; });
  std::size_t rank = ranked.size();
  for (std::size_t k = 0; k < ranked.size(); ++k)
    if (ranked[k].second == best) rank = k;
  if (rank == ranked.size()) return "score-only pass below 100";
  if (rank >= 256) return "cap of 256 aligned targets";
  const auto [qa, ta] = anchor[best];
  auto hsp = banded_sw_traceback(query, targets[best].first, matrix, qa, ta, 64);
  if (!hsp) return "no banded alignment";
  complete_alignment(*hsp, static_cast<std::int32_t>(best), query.size(), targets[best].first.size(), matrix);
  if (hsp->evalue > 1e-5) return "banded alignment weaker (anchor or band)";
  if (hsp->bit_score < 38.0) return "38-bit floor";
  if (hsp->identities * 100.0 < 28.0 * hsp->length) return "28 % identity floor";
  return "found (lost elsewhere)";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s QUERY.faa DB.psdb [--evalue E] [--threads N] [--diagnose SEARCH_TSV] [--pairs PAIRS]\n", argv[0]);
    return 2;
  }
  double limit = 1e-5;
  int threads = 8;
  std::string diagnose, pairs_file;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string o = argv[i];
    if (o == "--evalue") limit = std::atof(argv[i + 1]);
    if (o == "--threads") threads = std::atoi(argv[i + 1]);
    if (o == "--diagnose") diagnose = argv[i + 1];
    if (o == "--pairs") pairs_file = argv[i + 1];
  }
  tbb::global_control pool(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  auto [header, records] = read_all_sequences(argv[2]);
  ScoreMatrix matrix = ScoreMatrix::create("BLOSUM62", 11, 1, 0, 1, 0, 1);
  matrix.set_db_letters(header.letter_count);
  TargetList targets;
  for (std::size_t i = 0; i < records.size(); ++i) targets.emplace_back(records[i].first, static_cast<std::int32_t>(i));

  std::vector<FastaRecord> queries;
  FastaFile in = FastaFile::open(argv[1]);
  const Masking masker;
  while (auto r = in.read_record()) {
    masker.mask_bit(r->sequence);
    queries.push_back(std::move(*r));
  }
  std::vector<std::vector<Pair>> pairs(queries.size());
  if (!pairs_file.empty()) {
    // The pairs of an earlier run on the same files: its standard output.
    std::ifstream in_pairs(pairs_file);
    for (std::string line; std::getline(in_pairs, line);) {
      std::istringstream f(line);
      std::size_t q = 0;
      std::string id;
      Pair p{};
      if (f >> q >> id >> p.target >> p.score >> p.evalue && q < queries.size() && p.target < targets.size())
        pairs[q].push_back(p);
    }
  } else
  tbb::parallel_for(std::size_t{0}, queries.size(), [&](std::size_t q) {
    const Residues query(queries[q].sequence);
    // The 8-bit kernel's scores are exact below its ceiling; the pairs that reach it are scored
    // again at full width.
    std::vector<Residues> views, wide;
    for (std::size_t b = 0; b < targets.size(); b += 32) {
      const std::size_t e = std::min(targets.size(), b + 32);
      views.clear();
      for (std::size_t k = b; k < e; ++k) views.emplace_back(targets[k].first);
      const auto r = swipe_simd_batch32(query, views, matrix);
      for (std::size_t k = b; k < e; ++k) {
        std::int32_t score = r[k - b].score;
        if (r[k - b].saturated) {
          wide.assign(1, views[k - b]);
          const auto w = swipe16_batch(query, wide, matrix);
          score = w[0].saturated ? smith_waterman_scalar(query, views[k - b], matrix).score : w[0].score;
        }
        const double ev = matrix.evalue(score, static_cast<std::uint32_t>(query.size()),
                                        static_cast<std::uint32_t>(targets[k].first.size()));
        if (ev <= limit) pairs[q].push_back({static_cast<std::uint32_t>(k), score, ev});
      }
    }
  });
  std::size_t with_hit = 0;
  for (std::size_t q = 0; q < queries.size(); ++q) {
    with_hit += !pairs[q].empty();
    for (const Pair& p : pairs[q])
      std::printf("%zu\t%s\t%u\t%d\t%.3g\n", q, first_word(queries[q].title).c_str(), p.target, p.score, p.evalue);
  }
  std::fprintf(stderr, "queries %zu, with a target at e <= %g: %zu\n", queries.size(), limit, with_hit);
  if (diagnose.empty()) return 0;

  std::set<std::string> found;
  std::ifstream tsv(diagnose);
  for (std::string line; std::getline(tsv, line);) {
    std::istringstream f(line);
    std::vector<std::string> cols;
    for (std::string c; std::getline(f, c, '\t');) cols.push_back(c);
    if (cols.size() >= 11 && std::atof(cols[10].c_str()) <= limit) found.insert(cols[0]);
  }
  const ShapeConfig shapes = ShapeConfig::sensitive();
  const auto index = TargetSeedIndex::build(targets, shapes);
  std::vector<const char*> cause(queries.size(), nullptr);
  std::vector<Pair> best_of(queries.size());
  tbb::parallel_for(std::size_t{0}, queries.size(), [&](std::size_t q) {
    if (pairs[q].empty() || found.count(first_word(queries[q].title))) return;
    const auto best = std::min_element(pairs[q].begin(), pairs[q].end(),
                                       [](const Pair& a, const Pair& b) { return a.evalue < b.evalue; });
    cause[q] = cause_of(Residues(queries[q].sequence), targets, best->target, matrix, *index, shapes);
    best_of[q] = *best;
  });
  std::map<std::string, std::size_t> table;
  std::size_t missed = 0, extra = 0;
  for (std::size_t q = 0; q < queries.size(); ++q) {
    if (cause[q])
      std::fprintf(stderr, "missed\t%zu\t%s\t%zu\t%u\t%zu\t%d\t%.3g\t%s\n", q, first_word(queries[q].title).c_str(),
                   queries[q].sequence.size(), best_of[q].target, targets[best_of[q].target].first.size(),
                   best_of[q].score, best_of[q].evalue, cause[q]);
    if (cause[q]) ++table[cause[q]], ++missed;
    if (pairs[q].empty() && found.count(first_word(queries[q].title))) ++extra;
  }
  std::fprintf(stderr, "search: %zu queries at e <= %g; missed %zu of the exhaustive ones; %zu found only by it\n",
               found.size(), limit, missed, extra);
  for (const auto& [c, n] : table) std::fprintf(stderr, "  %-45s %zu\n", c.c_str(), n);
  return 0;
}
