#include "orvan/refhits/sparse_matches.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>

#include "orvan/base/error.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/result_table.hpp"
#include "orvan/refhits/run_option_error.hpp"
#include "orvan/refhits/significance.hpp"

namespace orvan::refhits {
namespace {

std::string read_whole_file(const std::string& path) {
  FilePtr f = open_with_mode(path, "rb");
  std::string out;
  char buf[1 << 16];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.append(buf, got);
  if (std::ferror(f.get())) throw base::Error(path + ": " + std::strerror(errno));
  return out;
}

std::string fixed2(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%8.2f", x);
  return buf;
}

// The expected score as the table prints it: truncated toward zero into the signed 32-bit
// range, NaN as 0.
std::int32_t truncated_expected(double e) {
  if (std::isnan(e)) return 0;
  if (e >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (e <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(e);
}

// -1, 0 or 1 as a is below, equal to or above b; an unordered pair (NaN) counts as equal.
template <class T>
int order_of(T a, T b) {
  return a > b ? 1 : a < b ? -1 : 0;
}

struct Candidate {
  std::uint64_t score = 0;
  double coverage = 0, depth = 0;
  std::uint32_t l3 = 0;
};

// Greater than zero when `t` beats `best` under the sort order; keys are compared in turn.
int compare(std::uint8_t order, const Candidate& t, const Candidate& best) {
  int keys[4];
  const int by_score = order_of(t.score, best.score), by_cov = order_of(t.coverage, best.coverage),
            by_depth = order_of(t.depth, best.depth), by_len = order_of(t.l3, best.l3);
  if (order == 1) {
    keys[0] = by_cov, keys[1] = by_depth, keys[2] = by_score;
  } else if (order == 2) {
    keys[0] = by_depth, keys[1] = by_cov, keys[2] = by_score;
  } else {
    keys[0] = by_score, keys[1] = by_cov, keys[2] = by_depth;
  }
  keys[3] = by_len;
  for (int k : keys)
    if (k != 0) return k;
  return 0;
}

}  // namespace

SparseTally tally_sparse_kmers(const HashMapRefhits& map, const KmerCounts& counts) {
  SparseTally t;
  t.kmers_of.assign(std::size_t{map.db_size} + 1, 0);
  t.score_of.assign(std::size_t{map.db_size} + 1, 0);
  t.ends.reserve(counts.size());
  t.weights.reserve(counts.size());
  for (const auto& [kmer, c] : counts) {
    const auto list = map.find(kmer);
    if (!list) continue;  // the counting pass keeps only indexed k-mers
    const std::uint64_t n = list->first();
    t.matches += c;
    for (std::uint64_t i = 1; i <= n; ++i) {
      const auto tmpl = static_cast<std::uint32_t>(list->get(i));
      if (tmpl >= t.kmers_of.size()) throw base::Error("sparse index: template number out of range");
      ++t.kmers_of[tmpl];
      t.score_of[tmpl] += c;
      t.templates.push_back(tmpl);
    }
    t.ends.push_back(t.templates.size());
    t.weights.push_back(c);
  }
  return t;
}

SparseTemplates read_sparse_templates(const std::string& db, std::uint32_t n) {
  const std::string bytes = read_whole_file(db + ".length.b");
  const std::size_t words = bytes.size() / 4;  // a trailing piece of a word is ignored
  if (words < 3 * std::size_t{n} + 1) throw base::Error("DB needs to sparse indexed, to run a sparse mapping.");
  auto word = [&](std::size_t i) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + 4 * i, 4);
    return v;  // the index files are little-endian, as is this platform
  };
  // The arrays are read as the index's n entries each: a length file of another count is
  // another database, or a damaged one.
  if (word(0) != n)
    throw base::Error(db + ".length.b: count " + std::to_string(word(0)) + ", but " + db + ".comp.b: DB_size " +
                      std::to_string(n) + ": the length file and the index disagree");
  SparseTemplates out;
  out.l2.resize(n);
  out.l3.resize(n);
  for (std::size_t t = 0; t < n; ++t) {
    out.l2[t] = word(n + 1 + t);
    out.l3[t] = word(2 * std::size_t{n} + 1 + t);
  }
  // Every line feed ends a piece; the piece after the last one counts too, even when empty,
  // and carriage returns stay part of the name.
  const std::string names = read_whole_file(db + ".name");
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = names.find('\n', from);
    if (at == std::string::npos) {
      out.names.push_back(names.substr(from));
      break;
    }
    out.names.push_back(names.substr(from, at - from));
    from = at + 1;
  }
  if (n > 0 && out.names.size() < std::size_t{n} - 1) throw base::Error("missing template names");
  return out;
}

namespace sparse_count {

const char* const kTableHeader =
    "#Template\tNum\tScore\tExpected\tTemplate_length\tQuery_Coverage\tTemplate_Coverage\tDepth\t"
    "tot_query_Coverage\ttot_template_Coverage\ttot_depth\tq_value\tp_value\n";

void write_best_matches(SparseTally& tally, const SparseTemplates& db, const BestMatchSettings& s, std::string& out) {
  auto& C = tally.kmers_of;
  auto& S = tally.score_of;
  const std::size_t n = std::min({C.size(), db.l2.size(), db.l3.size()});
  const std::vector<std::uint32_t> C0(C);
  const std::vector<std::uint64_t> S0(S);
  std::vector<std::uint8_t> mark(n);
  for (std::size_t t = 0; t < n; ++t) mark[t] = C[t] > 0;
  const double H = static_cast<double>(tally.matches), N = static_cast<double>(s.index_kmers),
               K = static_cast<double>(s.query_kmers);
  auto coverage = [&](const std::vector<std::uint32_t>& counts, std::size_t t) {
    return static_cast<double>(counts[t]) * 100 / db.l3[t];
  };
  auto depth = [&](const std::vector<std::uint64_t>& scores, std::size_t t) {
    return static_cast<double>(scores[t]) / db.l2[t];
  };

  while (tally.entries() != 0) {
    std::size_t W = 0;
    Candidate best;
    best.l3 = n > 0 ? db.l3[0] : 0;
    double best_q = 0, best_e = 0, best_p = 0;
    for (std::size_t t = 0; t < n; ++t) {
      if (s.order == 0 ? (mark[t] != 1 || S[t] < best.score) : mark[t] == 0) continue;
      const Candidate c{S[t], coverage(C, t), depth(S, t), db.l3[t]};
      if (c.coverage < s.min_coverage || c.depth < s.min_depth) {
        mark[t] = 0;
        continue;
      }
      if (compare(s.order, c, best) <= 0) continue;
      const double score = static_cast<double>(S[t]);
      const double e = (H - score) * db.l3[t] / (N - db.l3[t] + 0.000001);
      const double q = (score - e) * (score - e) / (score + e);
      const double p = chi_square_tail(q);
      if (score > e && p <= s.p_value) {
        W = t;
        best = c;
        best_q = q, best_e = e, best_p = p;
      } else {
        mark[t] = 0;
      }
    }
    if (best.coverage == 0 || best.coverage < s.min_coverage || best.depth < s.min_depth) break;

    out += W >= 1 && W - 1 < db.names.size() ? db.names[W - 1] : std::string();
    out += '\t' + std::to_string(W) + '\t' + std::to_string(S[W]) + '\t' + std::to_string(truncated_expected(best_e)) +
           '\t' + std::to_string(db.l3[W]) + '\t' + fixed2(static_cast<double>(S[W]) * 100 / K) + '\t' +
           fixed2(coverage(C, W)) + '\t' + fixed2(depth(S, W)) + '\t' + fixed2(static_cast<double>(S0[W]) * 100 / K) +
           '\t' + fixed2(coverage(C0, W)) + '\t' + fixed2(depth(S0, W)) + '\t' + fixed2(best_q) + '\t' +
           format_scientific_width(best_p, 1, 4) + '\n';

    // The k-mers of the chosen template are claimed: every entry naming it leaves, and the
    // templates of those entries lose its count and occurrences.
    std::size_t kept = 0, kept_templates = 0, begin = 0;
    for (std::size_t i = 0; i < tally.entries(); ++i) {
      const std::size_t end = tally.ends[i];
      const auto first = tally.templates.begin() + static_cast<std::ptrdiff_t>(begin);
      const auto last = tally.templates.begin() + static_cast<std::ptrdiff_t>(end);
      if (std::find(first, last, static_cast<std::uint32_t>(W)) != last) {
        for (auto it = first; it != last; ++it) {
          --C[*it];
          S[*it] -= tally.weights[i];
        }
      } else {
        std::copy(first, last, tally.templates.begin() + static_cast<std::ptrdiff_t>(kept_templates));
        kept_templates += end - begin;
        tally.ends[kept] = kept_templates;
        tally.weights[kept] = tally.weights[i];
        ++kept;
      }
      begin = end;
    }
    tally.templates.resize(kept_templates);
    tally.ends.resize(kept);
    tally.weights.resize(kept);
    mark[W] = 0;
  }
}

}  // namespace sparse_count

void run_sparse_mapping(const MappingOptions& o, std::ostream& err) {
  const std::string db = o.template_dbs.at(0);
  const std::string comp = db + ".comp.b";
  // The sparse figures are read first, against the index's header alone: a database without them
  // is told so in the run's own words before the index's files are checked against each other.
  const SparseTemplates templates = read_sparse_templates(
      db, base::with_context("index " + comp + " illisible", [&] { return read_index_header(comp).db_size; }));
  const HashMapRefhits map = load_mapping_index(comp, (o.shm_flags & 32) != 0);
  if (map.flag > 3) throw RunOptionError(RunOptionError::Kind::Unsupported, "unknown C-mer flag");

  // The table goes to standard output for "--", else whole into <prefix>.spa once it is done,
  // so that a failed run leaves no half table under the final name.
  const bool to_stdout = o.output_prefix == "--";
  std::unique_ptr<ReplacingFile> file;
  if (!to_stdout) file = std::make_unique<ReplacingFile>(o.output_prefix + ".spa");

  err << "#\n# Total time used for DB loading: 0.00 s.\n#\n# Finding k-mers\n";
  const auto started = std::chrono::steady_clock::now();
  KmerCounts counts;
  std::uint64_t query_kmers = 0;
  sparse_count::run(o, err, map, counts, query_kmers);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  err << report_convert_time(o.status, seconds) << report_kmer_time(o.status, seconds)
      << "# Finding best matches and output results.\n";

  SparseTally tally = tally_sparse_kmers(map, counts);
  counts.clear();
  err << "# Total number of matches: " << tally.matches << " of " << query_kmers << " kmers\n";
  std::string table = sparse_count::kTableHeader;
  BestMatchSettings settings;
  settings.order = o.sparse_sort;
  settings.min_coverage = o.min_consensus_id;
  settings.min_depth = o.min_depth;
  settings.p_value = o.p_value;
  settings.index_kmers = map.n;
  settings.query_kmers = query_kmers;
  sparse_count::write_best_matches(tally, templates, settings, table);

  const auto bytes = std::as_bytes(std::span<const char>(table.data(), table.size()));
  if (to_stdout) {
    cfwrite(stdout, bytes);
    if (std::fflush(stdout) != 0) throw base::Error(std::string("standard output: ") + std::strerror(errno));
  } else {
    cfwrite(file->get(), bytes);
    file->commit();
  }
  err << "# Total for finding and outputting best matches: 0.00 s.\n#\n# Closing files\n";
}

}  // namespace orvan::refhits
