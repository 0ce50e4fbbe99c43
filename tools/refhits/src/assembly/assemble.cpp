/*
 * Stacks the aligned reads of one template into letter counts per column and turns them into a
 * consensus with its statistics. The columns form a ring linked by next: template positions fill
 * the front of the table, and columns for inserted bases are appended behind them and linked in
 * between. assemble_template clears the state, has align_fragments align the reads on one or
 * several workers and pass them on in fragment order, then calls build_consensus. The column table
 * and the rows are reused from template to template, so reset must run before the first read is
 * counted.
 */
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

#include "orvan/refhits/assembly.hpp"
#include "orvan/refhits/assembly_texts.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/hit_outputs.hpp"
#include "orvan/refhits/significance.hpp"
#include "orvan/refhits/workers.hpp"

namespace orvan::refhits::assembly {

constexpr std::uint8_t kGap = 5;

AssemblyColumns AssemblyColumns::with_columns(std::uint32_t n) {
  AssemblyColumns c;
  c.columns.assign(n, Column{});
  c.len = n;
  return c;
}

// The table only grows. Just the first template_len columns are cleared here; those behind may
// still hold counts of an earlier template until take clears them on handing them out.
void AssemblyColumns::reset(std::uint32_t template_len) {
  if (columns.size() < 2 * static_cast<std::size_t>(template_len)) columns.resize(2 * std::size_t(template_len));
  len = static_cast<std::uint32_t>(columns.size());
  for (std::uint32_t i = 0; i < template_len; ++i) {
    columns[i] = Column{};
    columns[i].next = i + 1;
  }
  // The last template column leads back to the first, so a read can run across the end of a
  // circular template.
  if (template_len > 0) columns[template_len - 1].next = 0;
  used = template_len;
}

// Hands out a cleared column that is not linked yet; the caller must set its next and the link
// leading to it. The table may move, so keep indices across this call, not references to columns.
std::uint32_t AssemblyColumns::take() {
  if (used >= columns.size()) {
    columns.resize(std::max<std::size_t>(2 * columns.size(), 16));
    len = static_cast<std::uint32_t>(columns.size());
  }
  const std::uint32_t x = used++;
  if (used == len) {
    columns.resize(2 * std::size_t(len));
    len = static_cast<std::uint32_t>(columns.size());
  }
  columns[x] = Column{};
  return x;
}

void TemplateAssembly::reset() {
  depth_sum = depth_square_sum = 0;
  score_sum = 0;
  row_len = 0;
  identical = aligned = fragments = reads = 0;
  for (auto* row : {&template_row, &match_row, &consensus_row}) {
    if (row->empty()) row->resize(1);
    (*row)[0] = 0;
  }
}

namespace {

void count_fragment(TemplateAssembly& a, std::int64_t score, std::uint32_t flag) {
  a.score_sum += score;
  // Bit 0x02 marks a proper pair, 0x40 its first read: flag 0x43 counts, 0x83 does not, and a
  // single read with flag 0 does.
  if ((flag & 0x42) != 0x02) ++a.fragments;  // a pair counts once, at its first read
  ++a.reads;
}

// Drops the columns at the end where either row has a gap, so a ragged end adds no insertions or
// deletions. At least one column stays.
std::int32_t trim_end(const std::uint8_t* t, const std::uint8_t* q, std::int32_t n) {
  while (n > 1 && (t[n - 1] == kGap || q[n - 1] == kGap)) --n;
  return n;
}

}  // namespace

// Walks the alignment and the column ring side by side: i is the place in the alignment, cur the
// column. The ring can advance more often than i, because a read also passes columns that other
// reads inserted. Score and read are counted even if the alignment is empty.
void add_fragment(AssemblyColumns& cols, TemplateAssembly& a, const std::uint8_t* t, const std::uint8_t* q,
                  std::int32_t n, std::int32_t start, std::int32_t L, std::int64_t score, std::uint32_t flag) {
  count_fragment(a, score, flag);
  if (n <= 0 || L <= 0) return;
  n = trim_end(t, q, n);
  std::int32_t i = 0;
  std::int64_t d = start;
  while (i < n && (t[i] == kGap || q[i] == kGap)) {
    // A leading base against a template gap uses up no template position, so it does not move the
    // start.
    if (t[i] != kGap || q[i] == kGap) ++d;
    ++i;
  }
  auto& c = cols.columns;
  const auto uL = static_cast<std::uint32_t>(L);
  // Brings a negative start or one past the end into the ring: -2 on a template of 100 gives
  // column 98.
  std::uint32_t cur = static_cast<std::uint32_t>(((d % L) + L) % L);
  while (i < n) {
    std::uint32_t last = cur;
    if (t[i] != kGap) {
      if (cur < uL) {
        AssemblyColumns::bump(c[cur], q[i]);
        ++i;
      } else {
        AssemblyColumns::bump(c[cur], kGap);  // this read has no base where others inserted one
      }
    } else if (cur >= uL) {
      // An insertion goes into the column an earlier read opened here, so insertions at one place
      // stack up instead of widening the assembly.
      AssemblyColumns::bump(c[cur], q[i]);
      ++i;
    } else {
      // Bases inserted before template column `cur` that no column holds yet.
      std::uint32_t p = cur == 0 ? uL - 1 : cur - 1;
      // The ring has no back links, so the search starts at the template column before cur and
      // passes the inserted columns already there. New ones then go right before cur.
      for (std::uint32_t guard = 0; c[p].next != cur && guard <= cols.used; ++guard) p = c[p].next;
      // m estimates how many earlier reads span this place without the new base. With a depth of
      // 10 at cur and 8 at p, which includes this read, m is 7, so the column starts with 7 gaps
      // and 1 base.
      std::uint32_t m = AssemblyColumns::depth(c[cur]);
      const std::uint32_t dp = AssemblyColumns::depth(c[p]);
      if (m >= dp) m = dp == 0 ? 0 : dp - 1;
      while (i < n && t[i] == kGap) {
        const std::uint32_t x = cols.take();  // may move the table
        c[x].next = cur;
        c[p].next = x;
        c[x].counts[kGap] = static_cast<std::uint16_t>(std::min<std::uint32_t>(m, UINT16_MAX));
        c[x].counts[q[i]] = 1;
        p = x;
        ++i;
      }
      last = p;
    }
    cur = c[last].next;
  }
}

// Bases inserted against a template gap are dropped and no column is taken, so the ring keeps one
// column per template position. A gap in the read still counts as a deletion.
void add_fragment_dense(AssemblyColumns& cols, TemplateAssembly& a, const std::uint8_t* t, const std::uint8_t* q,
                        std::int32_t n, std::int32_t start, std::int32_t L, std::int64_t score, std::uint32_t flag) {
  count_fragment(a, score, flag);
  if (n <= 0 || L <= 0) return;
  n = trim_end(t, q, n);
  std::uint32_t cur = static_cast<std::uint32_t>(((start % L) + L) % L);
  for (std::int32_t i = 0; i < n; ++i)
    if (t[i] != kGap) {
      AssemblyColumns::bump(cols.columns[cur], q[i]);
      cur = cols.columns[cur].next;
    }
}

// Follows the ring from column 0 for used steps, which visits template and inserted columns in
// sequence order, and fills three parallel rows. Calls without significant support end up in lower
// case.
void build_consensus(const ConsensusSettings& cfg, AssemblyColumns& cols, TemplateAssembly& a,
                     const std::uint64_t* words, std::int32_t L) {
  static constexpr char kLetters[] = "ACGTN-";
  a.row_len = 0;
  a.identical = a.aligned = 0;
  a.depth_sum = a.depth_square_sum = 0;
  if (a.score_sum == 0) {
    a.reset();
    return;
  }
  // The extra element holds the closing zero.
  const std::size_t need = std::size_t(cols.used) + 1;
  for (auto* row : {&a.template_row, &a.match_row, &a.consensus_row})
    if (row->size() < need) row->assign(2 * need, 0);
  const auto lower = [](char x) { return static_cast<char>(std::tolower(static_cast<unsigned char>(x))); };
  const auto upper = [](char x) { return static_cast<char>(std::toupper(static_cast<unsigned char>(x))); };
  std::uint32_t c = 0;
  for (std::uint32_t i = 0; i < cols.used; ++i) {
    const auto& col = cols.columns[c];
    const bool template_col = c < static_cast<std::uint32_t>(L);
    const std::uint8_t tcode = template_col ? letter_at(words, c) : kGap;
    const char tletter = kLetters[tcode];
    a.template_row[i] = tletter;
    const std::uint32_t A = col.counts[0], C = col.counts[1], G = col.counts[2], T = col.counts[3], N = col.counts[4],
                        D = col.counts[5];
    const std::uint32_t B = A + C + G + T + N, O = B + D;
    char letter;
    if (O == 0) {
      letter = cfg.ref_fsa == 1 ? 'n' : '-';
    } else {
      // Only a strictly higher count replaces the template's letter, so ties go to the template: 3
      // A and 3 C over a template C call C. In an inserted column a tie goes to the gap.
      std::uint8_t winner = tcode;
      std::uint32_t S = col.counts[tcode];
      for (std::uint8_t b = 0; b < 6; ++b)
        if (col.counts[b] > S) winner = b, S = col.counts[b];
      letter = kLetters[winner];
      // No letter reaches half of the column. If the gap still leads, the reads with a base
      // outnumber it, so the commonest base is called with all bases as its support: 4 gaps, 3 A
      // and 3 C give a with S = 6 of 10.
      if (2 * S < O) {
        if (winner == kGap) {
          std::uint8_t best = N >= A ? 4 : 0;
          std::uint32_t bc = col.counts[best];
          for (std::uint8_t b = 1; b < 4; ++b)
            if (col.counts[b] > bc) best = b, bc = col.counts[b];
          letter = kLetters[best];
          S = B;
        }
        letter = lower(letter);
      } else if (O < static_cast<std::uint32_t>(std::max(cfg.min_call_depth, 0)) && winner != kGap) {
        // A negative min_call_depth counts as 0; cast to unsigned as it is, it would become a huge
        // depth.
        letter = lower(letter);
      }
      bool significant = false;
      // Tests the lead of the called letter over the rest of the column. For 9 of 10 reads diff is
      // 8, the statistic 6.4 and p about 0.011, which passes a p_value of 0.05.
      if (S > O - S) {
        const double diff = 2.0 * S - O;
        const double p = chi_square_tail(diff * diff / O);
        significant = p <= cfg.p_value;
        if (cfg.call_mode == 1)
          significant = significant && 10.0 * S >= 9.0 * O;
        else if (cfg.call_mode == 2)
          significant = significant && S >= O * (cfg.assembly_support != 0 ? cfg.assembly_support : cfg.p_value);
      }
      // Mode 2 replaces a gap without significance by the commonest base in lower case, or by n if
      // N is more frequent. With ref_fsa other than 1, the gap stays in inserted columns and where
      // all reads have it.
      if (cfg.gap_call_mode == 2) {
        if (letter != '-' || significant) {
          letter = significant ? (letter == '-' && cfg.ref_fsa == 1 ? 'n' : letter) : lower(letter);
        } else if (!(cfg.ref_fsa != 1 && (!template_col || O == S))) {
          std::uint8_t best = 0;
          std::uint32_t bc = A;
          for (std::uint8_t b = 1; b < 4; ++b)
            if (col.counts[b] > bc) best = b, bc = col.counts[b];
          if (bc == 0)
            letter = cfg.ref_fsa == 1 ? 'n' : '-';
          else
            letter = lower(kLetters[best]);
          if (N > bc) letter = 'n';
        }
      } else if (cfg.ref_fsa == 1) {
        // With ref_fsa 1 a deleted template position becomes n and so keeps its place in the
        // consensus.
        if (letter == '-' && template_col)
          letter = 'n';
        else if (!significant)
          letter = lower(letter);
      } else if (letter == '-') {
        // In mode 0 a deletion that some reads contradict becomes n unless it is significant; one
        // that all reads share stays.
        if (cfg.gap_call_mode == 0 && template_col && O != S && !significant) letter = 'n';
      } else if (!significant) {
        letter = lower(letter);
      }
    }
    a.consensus_row[i] = letter;
    if (letter == '-') {
      a.match_row[i] = '_';
    } else {
      // The statistics cover the columns with a consensus letter, n included, and O also counts
      // the reads that have a gap there.
      ++a.aligned;
      a.depth_sum += O;
      a.depth_square_sum += std::uint64_t(O) * O;
      if (template_col && upper(letter) == tletter) {
        ++a.identical;
        a.match_row[i] = '|';
      } else {
        a.match_row[i] = '_';
      }
    }
    c = col.next;
  }
  std::size_t n = cols.used;
  // Removes insertions the consensus did not take up. Packing in place works because w never
  // passes i, and the statistics stay right because these columns were not counted.
  if (!cfg.dense) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (a.template_row[i] == '-' && a.consensus_row[i] == '-') continue;
      a.template_row[w] = a.template_row[i];
      a.match_row[w] = a.match_row[i];
      a.consensus_row[w] = a.consensus_row[i];
      ++w;
    }
    n = w;
  }
  a.row_len = n;
  a.template_row[n] = a.match_row[n] = a.consensus_row[n] = 0;
}

// Copies the alignment out of ws, which serves the next read as well. nullopt means there was no
// alignment at all; a read that was aligned but refused comes back with accepted false.
std::optional<AssemblyResult> align_fragment(const align::AlignSettings& cfg, std::int32_t template_num,
                                             const align::HashMapCci& index, const AssemblyFragment& f,
                                             align::AlignWorkspace& ws, const std::string* sam_rname) {
  align::FragmentRead read;
  read.codes = f.codes.data();
  read.len = static_cast<std::int32_t>(f.codes.size());
  read.header = f.header.data();
  read.header_len = static_cast<std::int32_t>(f.header.size());
  read.tag1 = f.tag1;
  read.strand_fixed = f.strand_fixed;
  read.t_start = f.t_start;
  read.t_end = f.t_end;
  read.tag2 = f.tag2;
  const auto r = align::align_read(cfg, read, index, ws);
  if (!r) return std::nullopt;
  AssemblyResult out;
  out.template_num = template_num;
  const auto& aln = ws.result;
  out.t.assign(aln.t.begin(), aln.t.begin() + aln.len);
  out.q.assign(aln.q.begin(), aln.q.begin() + aln.len);
  out.s.assign(aln.s.begin(), aln.s.begin() + aln.len);
  out.score = r->score;
  out.len = aln.len;
  out.start = r->pos;
  out.flag = f.flag;
  out.accepted = r->accepted;
  out.read = *r;
  out.query_start = aln.start;
  out.query_end = aln.end;
  // The workspace holds the read in the orientation it was aligned in.
  out.query.assign(ws.query.begin(), ws.query.begin() + read.len);
  out.header.assign(f.header.begin(), f.header.end());
  if (sam_rname && cfg.sam_flag != 0) {
    SamFields sf;
    sf.header = f.header.data();
    sf.header_len = f.header.size();
    sf.rname = sam_rname;
    sf.codes = out.query.data();
    sf.len = out.query.size();
    sf.tag = r->tag1;
    std::string cigar;
    if (r->accepted) {
      append_cigar(cigar, out.t.data(), out.q.data(), out.s.data(), out.len, out.query_start, out.query_end);
      sf.flag = f.flag;
      sf.pos = std::int64_t{r->start} + 1;
      // In SAM 255 means that the quality is unavailable, so values outside 0 to 254 are written
      // as 254.
      sf.mapq = aln.mapq < 0 || aln.mapq > 254 ? 254 : aln.mapq;
      sf.cigar = cigar;
      sf.tlen = std::int64_t{r->end} - r->start - 1;
      sf.score = r->final_score;
    } else {
      sf.flag = f.flag | 0x4;
    }
    append_sam_record(out.sam, sf);
  }
  return out;
}

namespace {

// Aligns a template's fragments. With `per_result` (always on several workers) every result goes
// to `apply` in fragment order, false stopping the work; otherwise each accepted read goes to
// `fast` straight from the workspace rows, without a result of its own.
template <class Apply, class Fast>
bool align_fragments(const align::AlignSettings& align_cfg, std::int32_t template_num, const align::HashMapCci& index,
                     const std::vector<AssemblyFragment>& fragments, std::vector<align::AlignWorkspace>& workspaces,
                     bool per_result, const std::string* sam_rname, base::ThreadPool* pool, Apply&& apply,
                     Fast&& fast) {
  // Each worker needs a workspace of its own, so their number sets the number of workers.
  if (workspaces.size() <= 1) {
    if (workspaces.empty()) workspaces.emplace_back(ScoreParams::defaults());
    auto& ws = workspaces[0];
    for (std::size_t i = 0; i < fragments.size(); ++i) {
      if (per_result) {
        auto r = align_fragment(align_cfg, template_num, index, fragments[i], ws, sam_rname);
        if (!r) continue;
        r->fragment = i;
        if (!apply(std::move(*r))) return false;
        continue;
      }
      const auto& f = fragments[i];
      align::FragmentRead read{f.codes.data(),  static_cast<std::int32_t>(f.codes.size()),
                               f.header.data(), static_cast<std::int32_t>(f.header.size()),
                               f.tag1,          f.strand_fixed,
                               f.t_start,       f.t_end,
                               f.tag2};
      const auto r = align::align_read(align_cfg, read, index, ws);
      if (r && r->accepted) fast(f, *r, ws);
    }
    return true;
  }
  // Chunks bound the memory held by pending results: a chunk ends once the results it holds
  // reach the budget (each counted at its real size: a read's alignment on a long template is
  // about the read's length) or its fragment count. Inside a chunk the workers share a counter and
  // every fragment taken is aligned, so a chunk is always a run of consecutive fragments; results
  // are applied in fragment order so that any thread count gives the same columns and the same
  // per-read lines.
  constexpr std::uint64_t kChunkBytes = 134217728;
  constexpr std::size_t kChunkFragments = 16384;
  std::size_t begin = 0;
  std::vector<AssemblyResult> results;
  while (begin < fragments.size()) {
    const std::size_t limit = std::min(fragments.size(), begin + kChunkFragments);
    results.clear();
    std::mutex lock;
    std::atomic<std::size_t> next{begin};
    std::atomic<std::uint64_t> held{0};
    std::atomic<bool> full{false};
    auto work = [&](align::AlignWorkspace& ws) {
      while (!full.load(std::memory_order_relaxed)) {
        const std::size_t i = next++;
        if (i >= limit) break;
        auto r = align_fragment(align_cfg, template_num, index, fragments[i], ws, sam_rname);
        if (!r) continue;
        r->fragment = i;
        const std::uint64_t bytes = sizeof(AssemblyResult) + r->t.size() + r->q.size() + r->s.size() + r->query.size() +
                                    r->header.size() + r->sam.size();
        if (held.fetch_add(bytes) + bytes >= kChunkBytes) full = true;
        const std::lock_guard<std::mutex> g(lock);
        results.push_back(std::move(*r));
      }
    };
    run_workers(pool, workspaces.size(), [&](std::size_t w) { work(workspaces[w]); });
    // Each worker that stops at the limit has pushed next one past it: with 4 workers and a limit
    // of 16384 it can reach 16388. Since full starts out false, a chunk takes at least one
    // fragment and the loop advances.
    const std::size_t end = std::min(next.load(), limit);
    // Workers append in the order they finish; fragment numbers are unique, so sorting restores
    // the input order exactly.
    std::sort(results.begin(), results.end(),
              [](const AssemblyResult& x, const AssemblyResult& y) { return x.fragment < y.fragment; });
    for (auto& r : results)
      if (!apply(std::move(r))) return false;
    begin = end;
  }
  return true;
}

}  // namespace

// A sink sees each result before it is counted, refused reads included. If it returns false, the
// function does too, leaving partly filled columns and no consensus.
bool assemble_template(const align::AlignSettings& align_cfg, const ConsensusSettings& cfg, std::int32_t template_num,
                       const align::HashMapCci& index, const std::vector<AssemblyFragment>& fragments,
                       AssemblyColumns& cols, TemplateAssembly& a, std::vector<align::AlignWorkspace>& workspaces,
                       const ResultSink& sink, base::ThreadPool* pool) {
  const std::int32_t L = index.length();
  a.reset();
  cols.reset(static_cast<std::uint32_t>(L));
  auto accumulate = [&](const std::uint8_t* t, const std::uint8_t* q, std::int32_t n, std::int32_t start,
                        std::int32_t score, std::uint32_t flag) {
    if (cfg.dense)
      add_fragment_dense(cols, a, t, q, n, start, L, score, flag);
    else
      add_fragment(cols, a, t, q, n, start, L, score, flag);
  };
  const bool done = align_fragments(
      align_cfg, template_num, index, fragments, workspaces, static_cast<bool>(sink), nullptr, pool,
      [&](AssemblyResult&& r) {
        if (sink && !sink(r)) return false;
        if (r.accepted) accumulate(r.t.data(), r.q.data(), r.len, r.start, r.score, r.flag);
        return true;
      },
      [&](const AssemblyFragment& f, const align::ReadAlignment& r, const align::AlignWorkspace& ws) {
        accumulate(ws.result.t.data(), ws.result.q.data(), ws.result.len, r.pos, r.score, f.flag);
      });
  if (!done) return false;
  build_consensus(cfg, cols, a, index.words().data(), L);
  return true;
}

// Keeps its counts in out.assembled and out.columns, which must both be set. The callback for
// results never stops the work, so the return value of align_fragments can be ignored.
void assemble_template(const align::AlignSettings& align_cfg, const ConsensusSettings& cfg,
                       const align::HashMapCci& index, const std::vector<AssemblyFragment>& fragments,
                       std::vector<align::AlignWorkspace>& workspaces, HitOutputs& out, base::ThreadPool* pool) {
  const std::int32_t L = index.length();
  auto& a = *out.assembled;
  auto& cols = *out.columns;
  a.reset();
  cols.reset(static_cast<std::uint32_t>(L));
  const auto template_num = static_cast<std::int32_t>(out.template_num);
  align_fragments(
      align_cfg, template_num, index, fragments, workspaces, out.every_read(), out.sam ? &out.template_name : nullptr,
      pool,
      [&](AssemblyResult&& r) {
        write_hit(out, std::move(r));
        return true;
      },
      [&](const AssemblyFragment& f, const align::ReadAlignment& r, const align::AlignWorkspace& ws) {
        if (out.fragments)
          append_fragment_line(*out.fragments, ws.query.data(), f.codes.size(), static_cast<std::int32_t>(r.tag1),
                               r.final_score, r.start, r.end, out.template_name,
                               std::string_view(reinterpret_cast<const char*>(f.header.data()), f.header.size()));
        if (out.dense)
          add_fragment_dense(cols, a, ws.result.t.data(), ws.result.q.data(), ws.result.len, r.pos, L, r.score, f.flag);
        else
          add_fragment(cols, a, ws.result.t.data(), ws.result.q.data(), ws.result.len, r.pos, L, r.score, f.flag);
      });
  build_consensus(cfg, cols, a, index.words().data(), L);
}

// Used in place of an assembly: depth_sum becomes the total length of the reads, and nothing is
// aligned. row_len is the template length although the rows are empty strings, so it must not
// serve to read them.
void skip_assembly(std::int32_t sam_mode, std::int32_t template_len, const std::vector<AssemblyFragment>& fragments,
                   TemplateAssembly& a, const UnmappedSink& unmapped) {
  a.reset();
  a.row_len = static_cast<std::uint64_t>(std::max(template_len, 0));
  for (const auto& f : fragments) {
    if (unmapped && sam_mode != 0) unmapped(f, f.flag | 0x4);
    a.depth_sum += f.codes.size();
  }
}

}  // namespace orvan::refhits::assembly
