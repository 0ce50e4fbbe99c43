// The hit prefilter: decisions per reference, the word index and the parallel frame scan.
#include "prefilter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "file_text.hpp"
#include "log.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::markerhunt::prefilter {
namespace {

namespace fs = std::filesystem;
namespace utf8 = base::utf8;

// Chooses which references are worth searching in which reading frame of which contig. run gives
// each reference a decision (never, always, or a lower bound on shared five-letter words), indexes
// the words of the bounded ones, and lets worker threads scan the six frames of each contig
// against that index. The workers' hits are then joined with the always-searched references into
// one selection keyed by contig name and frame. The decisions, lengths and index must be complete
// before the threads start, as all workers share them.
std::string first_word(std::string_view header) {
  auto words = utf8::split_whitespace(header);
  return words.empty() ? std::string() : std::string(words.front());
}

// Puts the path in front of the root message and changes the error type to ReportError.
std::vector<SequenceRecord> read_or_fail(const fs::path& path) {
  try {
    return read_fasta(path);
  } catch (const base::Error& e) {
    throw ReportError(utf8::decode_lossy(path.string()) + ": " + e.root());
  }
}

}  // namespace

// Throws base::Error when the file cannot be read. Sequence text before the first header is
// dropped, and a header with no lines after it yields an empty sequence.
std::vector<SequenceRecord> read_fasta(const fs::path& path) {
  std::string error;
  auto text = read_whole_file(path, error);
  if (!text) throw base::Error(error);
  std::vector<SequenceRecord> records;
  // Lines end at an LF, a CR LF or a lone CR (old Mac files).
  base::TextLines lines(*text);
  lines.refuse_joined_line_ends(path.string());
  for (std::string_view line; lines.next(line);) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      records.push_back({utf8::decode_lossy(line.substr(1)), {}});
      continue;
    }
    if (records.empty()) continue;
    // Blanks inside a line are no bases, as the searches read the same contig.
    std::string& seq = records.back().sequence;
    // Remembers the old end, so that only the newly added letters are put in upper case.
    const std::size_t from = seq.size();
    base::append_bases(seq, line);
    for (auto it = seq.begin() + static_cast<std::ptrdiff_t>(from); it != seq.end(); ++it)
      if (*it >= 'a' && *it <= 'z') *it = static_cast<char>(*it - 'a' + 'A');
  }
  return records;
}

// A stretch of a letters holds a - 4 words of five, and one differing letter spoils at most five
// of them. The smallest remainder over the possible lengths, with one extra difference allowed
// for, is the bound. Length 100, identity 0.9 and coverage 0.5 start at a = 49 with 20; a = 50
// allows 5 differences and gives 50 - 30 - 4 = 16, the minimum.
Decision decide_bound(std::uint64_t length, double identity, double coverage) {
  const double l = static_cast<double>(std::max<std::uint64_t>(length, 1));
  const double lmin_f = std::max(std::floor(l * coverage - 1), 1.0);
  const auto lmin = static_cast<std::uint64_t>(lmin_f);
  const auto lmax = static_cast<std::uint64_t>(2 * l + 50);
  std::int64_t bound = std::numeric_limits<std::int64_t>::max();
  for (std::uint64_t a = lmin; a <= lmax; ++a) {
    // The small addend offsets rounding: 50 * (1 - 0.9) comes out just under 5 and would otherwise
    // be floored to 4.
    const double e_f = std::floor(static_cast<double>(a) * (1 - identity) + 0.00001);
    // An identity above 1 makes e_f negative, and converting a negative value to unsigned would be
    // undefined.
    const std::uint64_t e = e_f > 0 ? static_cast<std::uint64_t>(e_f) : 0;
    const std::int64_t d = static_cast<std::int64_t>(a) - 5 * static_cast<std::int64_t>(std::min(a, e + 1)) - 4;
    bound = std::min(bound, d);
  }
  // A bound below 3 is not used and the reference is always searched: identity 0.8 with the same
  // length and coverage already gives 49 - 50 - 4 = -5.
  if (bound >= 3) return {Decision::Kind::Borne, bound};
  return {Decision::Kind::Toujours, 0};
}

FrameSelection run(const fs::path& contigs_path, const fs::path& references_path, const fs::path& folder,
                   const ReportSettings& settings, std::uint64_t threads) {
  // lengths and decisions have one entry per reference in file order; always and index refer to
  // references by that same number.
  std::vector<std::uint64_t> lengths;
  std::vector<Decision> decisions;
  std::vector<std::uint32_t> always;
  std::vector<WordEntry> index;
  {
    std::vector<SequenceRecord> refs = read_or_fail(references_path);
    const ReportContext ctx = report::load_report_context(folder, settings);
    std::map<std::string, std::uint64_t> counts;
    // The lower of the two thresholds, so that the bound also holds for hits accepted under the
    // looser one.
    const double run_identity = std::min(ctx.complete_ident, ctx.partial_ident);
    for (std::size_t r = 0; r < refs.size(); ++r) {
      const std::string& seq = refs[r].sequence;
      const std::uint64_t length = !seq.empty() && seq.back() == '*' ? seq.size() - 1 : seq.size();
      lengths.push_back(length);
      std::string rest = first_word(refs[r].header);
      std::string f[11];
      // Fields are numbered from the right, so f[1] is the last one and f[0] stays unused.
      for (int k = 1; k <= 10; ++k) f[k] = report::split_last_field(rest, '|');
      std::string accession = f[10].substr(0, f[10].find(':'));
      Decision d;
      if (f[5] == "susceptible") {
        d = ctx.susceptible.count(accession) ? decide_bound(length, run_identity, ctx.partial_coverage)
                                             : Decision{Decision::Kind::Jamais, 0};
      } else if (f[5] == "mutation") {
        auto m = ctx.mutations.find(accession);
        if (m == ctx.mutations.end()) {
          d = {Decision::Kind::Jamais, 0};
        } else if (std::any_of(m->second.begin(), m->second.end(),
                               [](const PointMutation& p) { return p.kind == MutationKind::Frameshift; })) {
          d = {Decision::Kind::Toujours, 0};
        } else {
          d = decide_bound(length, run_identity, ctx.partial_coverage);
        }
      } else {
        auto node = ctx.family_index.find(f[7]);
        if (node == ctx.family_index.end()) node = ctx.family_index.find(f[6]);
        if (node == ctx.family_index.end()) {
          d = {Decision::Kind::Toujours, 0};
        } else {
          // The lowest identity set on the node or on any ancestor visited counts, since a looser
          // parent may still accept the hit; NaN marks a threshold that is not set. A leaf at 0.9
          // under a parent at 0.6 gives 0.6.
          double identity = std::numeric_limits<double>::max();
          std::optional<std::size_t> n = node->second;
          // At most one visit per node, so that a cycle in the hierarchy cannot hang the walk.
          for (std::size_t steps = 0; n && steps <= ctx.families.size(); ++steps) {
            const FamilyNode& fam = ctx.families[*n];
            for (double v : {fam.complete_ident, fam.partial_ident}) {
              if (!std::isnan(v)) identity = std::min(identity, v);
            }
            n = fam.parent;
          }
          d = decide_bound(length, identity, ctx.partial_coverage);
        }
      }
      decisions.push_back(d);
      // The order must follow the values of Decision::Kind, which index this array.
      static const char* const labels[] = {"jamais", "toujours", "borne"};
      counts[labels[static_cast<int>(d.kind)]] += 1;
      bool searched_always = d.kind == Decision::Kind::Toujours;
      if (d.kind == Decision::Kind::Borne) {
        std::string_view body(seq.data(), length);
        if (std::any_of(body.begin(), body.end(),
                        [](char c) { return c == 'X' || !((c >= 'A' && c <= 'Z') || c == '*'); })) {
          // A reference with such letters is left out of the index and always searched, though its
          // decision and the logged count remain "borne".
          searched_always = true;
        } else {
          // Written as j + 5 <= size because size - 5 would wrap for sequences shorter than five
          // letters.
          for (std::size_t j = 0; j + 5 <= seq.size(); ++j) {
            if (auto code = word_code(std::string_view(seq).substr(j, 5))) {
              index.push_back({*code, static_cast<std::uint32_t>(r)});
            }
          }
        }
      }
      if (searched_always) {
        always.push_back(static_cast<std::uint32_t>(r));
        if (log::enabled(log::Level::Debug, "markerhunt_core::prefilter")) {
          log::debug("markerhunt_core::prefilter",
                     "toujours : " + refs[r].header + " (" + std::to_string(length) + " aa)");
        }
      }
    }
    std::sort(index.begin(), index.end());
    // unique removes only neighbours, hence the sort before it. A word repeated within one
    // reference is then held once.
    index.erase(std::unique(index.begin(), index.end()), index.end());
    if (log::enabled(log::Level::Info, "markerhunt_core::prefilter")) {
      std::string text = "{";
      for (auto& [label, n] : counts) {
        if (text.size() > 1) text += ", ";
        text += "\"" + label + "\": " + std::to_string(n);
      }
      log::info("markerhunt_core::prefilter", "préfiltre : " + text + "}");
    }
  }
  const std::vector<SequenceRecord> contigs = read_or_fail(contigs_path);
  const std::uint64_t items = 6 * contigs.size();
  // At least one worker runs, even with no contigs or a thread count of 0, and never more than
  // there are items.
  const std::uint64_t workers = std::min(std::max<std::uint64_t>(items, 1), std::max<std::uint64_t>(threads, 1));
  const WordDirectory directory = WordDirectory::of(index);
  std::vector<std::vector<FrameHits>> results(workers);
  {
    // The jthread destructors join at the end of this block, so results is complete before it is
    // read below. Each worker writes only its own slot, and k is captured by value because the
    // loop goes on changing it.
    std::vector<std::jthread> pool;
    for (std::uint64_t k = 0; k < workers; ++k) {
      pool.emplace_back([&, k] {
        results[k] = scan_frames({&contigs, &index, &decisions, &lengths, k, items, workers, nullptr, &directory});
      });
    }
  }
  FrameSelection selection;
  std::uint64_t pairs = 0;
  for (auto& list : results) {
    for (FrameHits& fh : list) {
      for (std::uint32_t r : always) fh.references.insert(r);
      if (fh.references.empty()) continue;
      static const std::int8_t frames[] = {1, 2, 3, -1, -2, -3};
      // An item number is six times the contig index plus the frame index: item 8 is contig 1,
      // frame 3.
      auto& set = selection[{first_word(contigs[fh.item / 6].header), frames[fh.item % 6]}];
      // Inserted and not assigned, because contigs sharing the same first header word share one
      // entry.
      set.insert(fh.references.begin(), fh.references.end());
      pairs += fh.references.size();
    }
  }
  log::info("markerhunt_core::prefilter",
            "préfiltre : " + std::to_string(pairs) + " couples (cadre, référence) à chercher");
  return selection;
}

}  // namespace orvan::markerhunt::prefilter
