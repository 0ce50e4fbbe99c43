// Protein homolog model (type 40292): Perfect, Strict or Loose by identity to the reference
// and the model's bit-score cut-off.
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include "entry.hpp"
#include "orvan/base/thread_pool.hpp"

namespace orvan::cardmatch {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string resolve_orf_protein(const SeqMap& orf_proteins, const SeqMap& input_proteins, std::string_view title) {
  auto text_of = [](const Json* v) { return v && v->is_string() ? v->get<std::string>() : std::string(); };
  if (!input_proteins.empty()) return text_of(input_proteins.find(cut_before(title, " ")));
  if (!orf_proteins.empty()) {
    const Json* v = orf_proteins.find(trim(title));
    if (!v) v = orf_proteins.find(cut_before(title, " # "));
    return strip_stars(text_of(v));
  }
  return {};
}

namespace {

// The Perfect, Strict and Loose entries of one query's record.
struct RecordSets {
  Json perfect = Json::object(), strict = Json::object(), loose = Json::object();
};

RecordSets record_sets(const ModelContext& ctx, const LsearchRecord& record) {
  RecordSets sets;
  // The record's own protein, looked up once at its first HSP with a model.
  std::optional<std::string> protein;
  for (const auto& alignment : record.alignments) {
    const std::string title = alignment.title();
    if (!extract_nth_bar(title, 0).is_int(40292)) continue;
    auto parsed = parse_align_title(title);
    if (!parsed) continue;
    const std::string cutoff_text = extract_nth_bar(title, 1).to_python_string();
    const double cutoff = parse_real(trim(cutoff_text)).value_or(std::numeric_limits<double>::infinity());
    std::size_t index = 0;
    for (const auto& hsp : alignment.hsps) {
      const Json* model = ctx.card->model(parsed->model_id);
      if (!model) continue;
      const Json* sequence = ctx.card->sequence(parsed->model_id, parsed->seq_index);
      const std::string reference = model_text(sequence, {"protein_sequence", "sequence"});
      if (!protein) protein = resolve_orf_protein(*ctx.orf_proteins, *ctx.input_proteins, record.query_def);
      EntryInputs in = entry_inputs(40292, ctx, record, hsp, *parsed, model, sequence, cutoff_text, *protein);
      in.contig_protein_given = true;
      if (same_ignoring_case(*protein, reference) || same_ignoring_case(hsp.midline, reference))
        in.level = HitLevel::Perfect;
      else if (hsp.bit_score >= cutoff)
        in.level = HitLevel::Strict;
      else
        in.level = HitLevel::Loose;
      Json& set = in.level == HitLevel::Perfect  ? sets.perfect
                  : in.level == HitLevel::Strict ? sets.strict
                                                 : sets.loose;
      set[parsed->hit_ref + "|hsp_num:" + std::to_string(index++)] = build_common_entry(in);
    }
  }
  return sets;
}

// Records whose entries are made side by side before they join the map, a window at a time so
// that the entries the map drops do not pile up first.
constexpr std::size_t kRecordsPerThread = 64;

}  // namespace

Json run_phm(const ModelContext& ctx) {
  std::optional<FastaPartSequence> source;
  if (ctx.input && ctx.contig_input) source.emplace(*ctx.input, ctx.compat);
  ResultMap map;
  const std::vector<LsearchRecord>& records = *ctx.records;
  const std::size_t threads = std::max<std::size_t>(ctx.threads, 1);
  // Each record's entries depend on that record alone; they join the map in record order, and
  // a failure is the first record's in that order, as with one record after the other.
  std::optional<base::ThreadPool> pool;
  if (threads > 1 && records.size() > 1) pool.emplace(static_cast<int>(threads));
  const std::size_t window = threads * kRecordsPerThread;
  std::vector<RecordSets> sets;
  std::vector<std::exception_ptr> failures;
  for (std::size_t first = 0; first < records.size(); first += window) {
    const std::size_t count = std::min(window, records.size() - first);
    sets.assign(count, RecordSets{});
    failures.assign(count, nullptr);
    const auto make = [&](std::size_t i) {
      try {
        sets[i] = record_sets(ctx, records[first + i]);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    };
    if (pool)
      pool->parallel_for(count, make);
    else
      for (std::size_t i = 0; i < count; ++i) make(i);
    for (std::size_t i = 0; i < count; ++i) {
      if (failures[i]) std::rethrow_exception(failures[i]);
      const LsearchRecord& record = records[first + i];
      RecordSets& s = sets[i];
      if (source)
        results_with_source(map, record.query_def, std::move(s.perfect), std::move(s.strict), std::move(s.loose),
                            ctx.include_loose, ctx.include_nudge, *source, ctx.contig_input);
      else
        results(map, record.query_def, std::move(s.perfect), std::move(s.strict), std::move(s.loose), ctx.include_loose,
                ctx.include_nudge);
    }
  }
  return map.take();
}

}  // namespace orvan::cardmatch
