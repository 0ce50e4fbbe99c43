// Whole driver calls: one nucleotide strand (a 10 kb stretch of the demo reference) against
// the ResFinder genes, through the per-strand and the batch driver; and one protein query
// against 2,000 synthetic proteins with and without composition-based re-alignment.
// Figures: queries per second and query bases (residues) per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "orvan/search/db/encoding.hpp"
#include "orvan/search/driver/engine.hpp"
#include "orvan/search/input/fasta.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvan::search;

// The list and the map hold the same packed sequences under the same numbers, as the drivers take
// both. residues is the sum of their lengths in bases; plus and minus are the two query strands as
// letter codes.
struct NuclDb {
  SubjectList list;
  SubjectMap map;
  std::int64_t residues = 0;
  std::vector<std::uint8_t> plus, minus;
};

// A letter's code is its position in kLsearchnaLetters, whatever its case; a letter not found
// there gets 14.
std::vector<std::uint8_t> to_codes(const std::vector<std::uint8_t>& letters) {
  std::vector<std::uint8_t> out(letters.size());
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const auto p = db::kLsearchnaLetters.find(static_cast<char>(std::toupper(letters[i])));
    out[i] = p == std::string_view::npos ? 14 : static_cast<std::uint8_t>(p);
  }
  return out;
}

// Loaded once and kept until the process ends. A null result is kept as well, so missing data
// makes each run of the benchmark skip without another search for it.
const NuclDb* nucl_db() {
  static const NuclDb* d = []() -> const NuclDb* {
    auto* out = new NuclDb;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/share/resfinder/db", ec))
      if (e.path().extension() == ".fsa") files.push_back(e.path());
    // Subject numbers follow the file order, so sorting gives each gene the same number on every
    // run.
    std::sort(files.begin(), files.end());
    std::uint32_t oid = 0;
    for (const auto& f : files) {
      auto recs = input::read_fasta(f);
      // A file that can't be read is passed over before it takes a number, so the numbers stay
      // without gaps.
      if (!recs) continue;
      for (const auto& r : *recs) {
        const std::string letters(r.seq.begin(), r.seq.end());
        auto seq = std::make_shared<const std::vector<std::uint8_t>>(db::pack_ncbi2na(letters));
        out->list.emplace_back(oid, seq);
        // The increment belongs here, after the list entry was made with the same number; moving
        // it up would put the list and the map out of step.
        out->map.emplace(oid++, seq);
        out->residues += static_cast<std::int64_t>(letters.size());
      }
    }
    auto ref = input::read_fasta("/usr/share/unicycler-data/sample_data/reference.fasta");
    if (out->list.empty() || !ref || ref->empty()) return nullptr;
    const auto& chrom = (*ref)[0].seq;
    // Takes the first 10,000 letters of the first record, or the whole record if it is shorter.
    out->plus = to_codes(std::vector<std::uint8_t>(chrom.begin(), chrom.begin() + std::min<std::size_t>(10000, chrom.size())));
    out->minus = db::lsearchna_revcomp(out->plus);
    return out;
  }();
  return d;
}

// Both drivers run with these same options, so their times differ only by how the strands are
// passed.
LsearchOptions nucl_options() {
  LsearchOptions o;
  o.program = LsearchProgram::Lsearchn;
  o.word_size = 28;
  o.reward = 1;
  o.penalty = -2;
  o.gap_x_dropoff = 25;
  o.gap_x_dropoff_final = 100;
  o.gap_trigger = 27;
  o.min_diag_separation = 6;
  o.query_setup.dust = DustOptions{};
  o.query_setup.strand = 3;
  return o;
}

// Describes a single query of len letters. If the program has a second context, it starts one
// position after the end of the first: for len 10,000 at offset 10,001. The longest and shortest
// lengths are equal because there is one query.
LsearchQueryInfo info_for(std::int32_t len, LsearchProgram p) {
  LsearchQueryInfo qi = *LsearchQueryInfo::create(p, 1);
  qi.contexts[0].query_length = len;
  if (qi.contexts.size() > 1) {
    qi.contexts[1].query_offset = len + 1;
    qi.contexts[1].query_length = len;
  }
  qi.max_length = qi.min_length = len;
  return qi;
}

void BM_NucleotideStrands(benchmark::State& state) {
  const NuclDb* d = nucl_db();
  if (d == nullptr) {
    state.SkipWithError("ResFinder genes or the demo reference are not installed");
    return;
  }
  const LsearchOptions o = nucl_options();
  // One description serves both strands, since a reverse complement has the length of its source.
  const LsearchQueryInfo qi = info_for(static_cast<std::int32_t>(d->plus.size()), LsearchProgram::Lsearchn);
  const auto nseq = static_cast<std::int64_t>(d->list.size());
  for (auto _ : state) {
    if (state.range(0) == 0) {
      auto a = run_full_search_shared(o, d->plus, std::nullopt, qi, d->map, &d->list, d->residues, nseq);
      auto b = run_full_search_shared(o, d->minus, std::nullopt, qi, d->map, &d->list, d->residues, nseq);
      benchmark::DoNotOptimize(a);
      benchmark::DoNotOptimize(b);
    } else {
      // The batch is put together inside the timed loop, so its small cost counts for the batch
      // driver.
      std::vector<std::pair<ByteSpan, LsearchQueryInfo>> batch{{d->plus, qi}, {d->minus, qi}};
      auto r = run_full_search_batch(o, batch, d->map, &d->list, d->residues, nseq);
      benchmark::DoNotOptimize(r);
    }
  }
  // Either way an iteration searches two strands, so items are strands and the bytes are twice the
  // query length: 20,000 for a full 10 kb stretch.
  state.SetItemsProcessed(state.iterations() * 2);
  state.SetBytesProcessed(state.iterations() * 2 * static_cast<std::int64_t>(d->plus.size()));
  state.SetLabel(state.range(0) == 0 ? "per strand" : "batch");
}
BENCHMARK(BM_NucleotideStrands)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Draws residues by weight, where each weight belongs to the letter at the same position: L has
// 9.9 and W 1.3. The generator is passed by reference, so successive calls give different
// sequences.
std::string random_protein(std::mt19937& rng, std::size_t n) {
  static const char kAa[] = "ARNDCQEGHILKMFPSTWYV";
  static const double kW[] = {7.4, 5.2, 4.5, 5.4, 2.5, 3.4, 5.4, 7.4, 2.6, 6.8,
                              9.9, 5.8, 2.5, 4.7, 3.9, 5.7, 5.1, 1.3, 3.2, 7.3};
  std::discrete_distribution<int> dist(std::begin(kW), std::end(kW));
  std::string s(n, 'A');
  for (char& c : s) c = kAa[dist(rng)];
  return s;
}

void BM_ProteinQuery(benchmark::State& state) {
  // Shared by both composition modes and built once, outside the timed loop. The second member is
  // the total number of residues, which starts at 0.
  static const auto* table = [] {
    auto* t = new std::pair<SubjectTable, std::int64_t>;
    std::mt19937 rng(1);
    for (int i = 0; i < 2000; ++i) {
      // Lengths go from 200 to 499 and then start again.
      auto s = random_protein(rng, 200 + static_cast<std::size_t>(i % 300));
      t->second += static_cast<std::int64_t>(s.size());
      t->first.push_back(std::make_shared<const std::vector<std::uint8_t>>(db::encode_aa_iupac(s)));
    }
    return t;
  }();
  // Seeded anew on each call, so both modes search the same query; the seed differs from the
  // table's, so the query does not repeat its first sequence.
  std::mt19937 rng(2);
  std::string q = random_protein(rng, 300);
  // A homologue in the table: the query with every fifth residue changed.
  std::string copy = q;
  for (std::size_t i = 0; i < copy.size(); i += 5) copy[i] = copy[i] == 'L' ? 'I' : 'L';
  // A copy, so that the shared table keeps its own entry 1000.
  SubjectTable subjects = table->first;
  // The entry replaced has 200 + 1000 % 300 = 300 residues, the same as the homologue, so the
  // total in table->second still holds. Another position or query length would need a new total.
  subjects[1000] = std::make_shared<const std::vector<std::uint8_t>>(db::encode_aa_iupac(copy));
  const std::vector<std::uint8_t> query = db::encode_aa_iupac(q);
  LsearchOptions o = default_lsearchp();
  o.comp_based_stats = static_cast<std::uint8_t>(state.range(0));
  const LsearchQueryInfo qi = info_for(300, LsearchProgram::Lsearchp);
  for (auto _ : state) {
    // The last two arguments are the residues and the number of subjects; 2000 must follow the
    // size of the table built above.
    auto r = run_full_search_indexed(o, query, qi, subjects, table->second, 2000);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * 300);
  state.SetLabel(state.range(0) == 0 ? "no composition" : "composition mode 2");
}
// The argument is the composition mode, and the label above tells only 0 from the rest, so a
// further mode needs a label of its own.
BENCHMARK(BM_ProteinQuery)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace


