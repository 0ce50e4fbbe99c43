// Mutation detection: gene dispatch, the codon walk with its gapped codons, and the
// base-by-base walk of RNA genes and promoters.
#include "orvan/mutscan/mismatch.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "orvan/mutscan/db.hpp"

namespace orvan::mutscan {

namespace {

using i64 = std::int64_t;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

i64 count_bases(std::string_view text) {
  return static_cast<i64>(std::count_if(text.begin(), text.end(), [](char c) { return c != '-'; }));
}

i64 len(std::string_view text) { return static_cast<i64>(text.size()); }

i64 ceil_div3(i64 v) { return v >= 0 ? (v + 2) / 3 : -((-v) / 3); }

i64 floor3(i64 v) { return v - v % 3; }

std::string tail(std::string_view text, i64 from) { return clamped_slice(text, from, len(text)); }

// True when the gap run of `gapped` that starts at column c (and ends before column e) can move one
// column towards the 3' end without changing either sequence or any other column's pairing: the
// column after the run pairs two equal bases, and the run's first column holds that base too.
bool run_can_shift(const std::string& gapped, const std::string& other, std::size_t c, std::size_t e) {
  return e < gapped.size() && e < other.size() && gapped[e] != '-' && other[e] != '-' &&
         upper(gapped[e]) == upper(other[e]) && upper(other[c]) == upper(gapped[e]);
}

}  // namespace

void shift_gaps_to_3prime(std::string& ref, std::string& sample) {
  // One insertion or deletion in a repeat can be aligned at any place along the repeat; the two
  // roads (contigs and reads) align with different programs, so each gap run is moved to the
  // 3'-most of its equal places, as the usual change notation names it.
  const std::size_t n = std::min(ref.size(), sample.size());
  for (bool moved = true; moved;) {
    moved = false;
    for (std::string* gapped : {&ref, &sample}) {
      std::string& g = *gapped;
      const std::string& o = gapped == &ref ? sample : ref;
      for (std::size_t c = 0; c < n;) {
        if (g[c] != '-' || o[c] == '-') {
          ++c;
          continue;
        }
        std::size_t e = c;
        while (e < n && g[e] == '-' && o[e] != '-') ++e;
        while (run_can_shift(g, o, c, e)) {
          g[c] = g[e];
          g[e] = '-';
          ++c;
          ++e;
          moved = true;
        }
        c = e;
      }
    }
  }
}

namespace {

struct IndelEvent {
  std::string kind;
  std::string bases;
  i64 start_codon = 0;
  i64 end_codon = 0;
  i64 sample_codon_number = 0;
};

std::vector<IndelEvent> gather_indel_events(std::string_view ref, std::string_view sample, i64 p0) {
  std::vector<IndelEvent> events;
  auto scan = [&](std::string_view text, std::string_view other, const char* kind) {
    std::size_t c = 0;
    while (c < text.size()) {
      if (text[c] != '-') {
        ++c;
        continue;
      }
      std::size_t e = c;
      while (e < text.size() && text[e] == '-') ++e;
      i64 r = count_bases(ref.substr(0, std::min(c, ref.size())));
      i64 s = count_bases(sample.substr(0, std::min(c, sample.size())));
      i64 run = static_cast<i64>(e - c);
      events.push_back({kind, clamped_slice(other, static_cast<i64>(c), static_cast<i64>(e)), ceil_div3(p0 + r),
                        ceil_div3(p0 + r + run), ceil_div3(p0 + s)});
      c = e;
    }
  };
  scan(ref, sample, "ins");
  scan(sample, ref, "del");
  std::stable_sort(events.begin(), events.end(), [](const IndelEvent& a, const IndelEvent& b) {
    return a.start_codon != b.start_codon ? a.start_codon < b.start_codon : a.end_codon < b.end_codon;
  });
  return events;
}

std::string take_bases(std::string_view text, i64 n) {
  std::string out;
  i64 bases = 0;
  for (char c : text) {
    if (c != '-') {
      if (out.size() > 2 && count_bases(out) == 0) break;
      ++bases;
    }
    out += c;
    if (bases == n) break;
  }
  return out;
}

i64 count_gap_ends(std::string_view text) {
  i64 n = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (text[i - 1] == '-' && (std::isalnum(c) || c == '_' || c >= 0x80)) ++n;
  }
  return n;
}

struct IndelName {
  std::string name, ref_aa, sample_aa;
};

std::string ref_aa_at(std::string_view ref, i64 x, i64 l) {
  return translate_codon(strip_gaps(clamped_slice(strip_gaps(ref), 3 * x - l - 3, 3 * x - l)));
}

std::string name_deletion(std::string_view ref, i64 stretch_length, i64 bases_length, i64 c,
                          const std::string& sample_aa, i64 l, const std::string& kind) {
  std::string name = "p." + ref_aa_at(ref, c, l) + std::to_string(c);
  if (stretch_length == 3 && kind == "del") return name + "del";
  i64 f = (bases_length + 2) / 3 + c - 1;
  name += "_" + ref_aa_at(ref, f, l) + std::to_string(f) + kind;
  if (kind == "delins") name += sample_aa;
  return name;
}

IndelName name_indel(std::string_view ref, const std::string& rs, const std::string& ss, i64 c, const std::string& kind,
                     i64 l) {
  std::string ref_bases = strip_gaps(rs), sample_bases = strip_gaps(ss);
  IndelName out{{}, translate_chunks(ref_bases), translate_chunks(sample_bases)};
  const std::string& gapped = kind == "ins" ? rs : ss;
  i64 g = len(gapped) - count_bases(gapped);
  bool only_gaps = count_bases(gapped) == 0;
  if (ref_bases.size() == 3 && sample_bases.size() == 3 && g < 3) {
    out.name = "p." + translate_codon(ref_bases) + std::to_string(c) + translate_codon(sample_bases);
  } else if (only_gaps && kind == "ins") {
    i64 k = ref_bases.size() != 3 ? c - 1 : c;
    out.name = "p." + ref_aa_at(ref, k, l) + std::to_string(k) + "_" + ref_aa_at(ref, c, l) + std::to_string(c) +
               "ins" + out.sample_aa;
    out.ref_aa = "ins";
  } else if (only_gaps) {
    out.name = name_deletion(ref, len(rs), len(ref_bases), c, out.sample_aa, l, "del");
    out.sample_aa = "del";
  } else {
    out.name = name_deletion(ref, len(rs), len(ref_bases), c, out.sample_aa, l, "delins");
  }
  if (g % 3 != 0) out.name += " - Frameshift";
  return out;
}

std::string before_dash(const std::string& name) { return name.substr(0, name.find('-')); }

// The codon walk's state.
struct Walk {
  const std::string& ref;
  const std::string& sample;
  i64 p0;
  std::vector<IndelEvent> events;
  std::size_t next_event = 0;
  i64 codon = 0;
  i64 ref_adj = 0;
  i64 sample_adj = 0;
  std::vector<FoundMutation> records;
};

// Handles one gapped codon. Returns false when the event list is used up (the walk ends
// with the records in the order found).
bool indel_step(Walk& w, i64 i) {
  if (w.next_event >= w.events.size()) return false;
  const IndelEvent& ev = w.events[w.next_event];
  i64 ro = i + w.ref_adj, so = i + w.sample_adj;
  std::string rs, ss;
  if (ev.kind == "ins") {
    rs = take_bases(tail(w.ref, ro), 3);
    ss = take_bases(tail(w.sample, so), floor3(len(rs)));
  } else {
    ss = take_bases(tail(w.sample, so), 3);
    rs = take_bases(tail(w.ref, ro), floor3(len(ss)));
  }
  i64 l = w.p0 - 1;
  IndelName named = name_indel(w.ref, rs, ss, w.codon, ev.kind, l);
  i64 x = w.ref_adj + len(rs) - 3;
  i64 wv = w.sample_adj + len(ss) - 3;
  if (w.ref_adj != w.sample_adj && (x - wv) % 3 == 0) {
    i64 diff = x > wv ? x - wv : wv - x;
    if (wv < x) {
      i64 before = len(ss);
      ss = take_bases(tail(w.sample, so), diff + len(rs));
      wv += len(ss) - before;
    } else if (x < wv) {
      i64 before = len(rs);
      rs = take_bases(tail(w.ref, ro), diff + len(ss));
      x += len(rs) - before;
    }
    named = name_indel(w.ref, rs, ss, w.codon, ev.kind, l);
    if (named.name.find("Frameshift") != std::string::npos) named.name = before_dash(named.name) + "- Frame restored";
  }
  w.records.push_back(
      {ev.kind, ev.bases, named.name, rs, ss, named.ref_aa, named.sample_aa, ev.start_codon, ev.end_codon});
  i64 n = count_gap_ends(rs) + count_gap_ends(ss);
  std::size_t step = 1;
  if (n >= 2) {
    for (i64 k = 1; k < n; ++k) {
      std::size_t at = w.next_event + static_cast<std::size_t>(k);
      if (at >= w.events.size()) return false;
      const IndelEvent& more = w.events[at];
      w.records.push_back(
          {more.kind, more.bases, named.name, rs, ss, named.ref_aa, named.sample_aa, more.start_codon, more.end_codon});
    }
    step = static_cast<std::size_t>(n);
  }
  if (ev.kind == "del") {
    w.codon += (len(rs) - 3) / 3;
  } else if (ev.kind == "ins" && count_bases(rs) == 0) {
    w.codon -= 1;
  }
  w.next_event += step;
  w.ref_adj = x;
  w.sample_adj = wv;
  return true;
}

std::string indel_bases(std::string_view gapped, std::string_view other) {
  std::string out;
  if (other.empty()) return out;
  out += other[0];
  for (std::size_t i = 1; i < gapped.size() && gapped[i] == '-'; ++i) {
    if (i < other.size()) out += other[i];
  }
  return out;
}

}  // namespace

std::vector<FoundMutation> find_codon_mutations(std::string ref, std::string sample, i64 start, bool ignore_indels,
                                                bool ignore_stop_codons) {
  shift_gaps_to_3prime(ref, sample);
  i64 d = ((start - 1) % 3 + 3) % 3;
  i64 shift = d != 0 ? 3 - d : 0;
  ref = tail(ref, shift);
  sample = tail(sample, shift);
  i64 p0 = start + shift;
  if (ignore_indels) {
    std::string r2, s2;
    for (std::size_t c = 0; c < ref.size(); ++c) {
      if (ref[c] == '-') continue;
      r2 += ref[c];
      if (c < sample.size()) s2 += sample[c];
    }
    for (std::size_t c = ref.size(); c < sample.size(); ++c) s2 += sample[c];
    ref = std::move(r2);
    sample = std::move(s2);
  }
  Walk w{ref, sample, p0, {}, 0, (p0 - 1) / 3, 0, 0, {}};
  if (!ignore_indels) w.events = gather_indel_events(ref, sample, p0);
  std::size_t in_step = 0;
  for (i64 i = 0; i < len(ref); i += 3) {
    ++w.codon;
    i64 ro = i + w.ref_adj, so = i + w.sample_adj;
    std::string rc = clamped_slice(ref, ro, ro + 3);
    std::string sc = clamped_slice(sample, so, so + 3);
    if (count_bases(tail(ref, ro)) + count_bases(tail(sample, so)) < 6) break;
    // Every indel step leaves the walk in the sample's own frame. A sample codon that does not
    // start a codon of the contig's bases read from the gene's start means the gap placement of a
    // divergent stretch has put the walk out of step: the indel names since its last codon read in
    // step, and all it would read from here on (a stop among it), are not the contig's protein.
    bool plain = rc.find('-') == std::string::npos && sc.find('-') == std::string::npos;
    if (!ignore_indels && plain && (in_step < w.records.size() || !same_ignoring_case(rc, sc))) {
      if (count_bases(clamped_slice(sample, 0, so)) % 3 != 0) {
        w.records.resize(in_step);
        break;
      }
      in_step = w.records.size();
    }
    if (same_ignoring_case(rc, sc)) continue;
    bool gapped = rc.find('-') != std::string::npos || sc.find('-') != std::string::npos;
    if (gapped && !ignore_indels) {
      if (!indel_step(w, i)) return std::move(w.records);
    } else {
      std::string ra = translate_codon(rc), sa = translate_codon(sc);
      if (ra != sa) {
        w.records.push_back({"sub", sa, "p." + ra + std::to_string(w.codon) + sa, rc, sc, ra, sa, w.codon, w.codon});
      }
      if (plain) in_step = w.records.size();
    }
    if (!ignore_stop_codons && !w.records.empty() && w.records.back().sample_aa == "*") {
      FoundMutation& last = w.records.back();
      last.name = before_dash(last.name) + " - Premature stop codon";
      break;
    }
  }
  std::stable_sort(w.records.begin(), w.records.end(),
                   [](const FoundMutation& a, const FoundMutation& b) { return a.position < b.position; });
  return std::move(w.records);
}

std::vector<FoundMutation> find_nucleotide_mutations(i64 start, std::string_view ref_in, std::string_view sample_in,
                                                     bool promoter) {
  std::string ref(ref_in), sample(sample_in);
  shift_gaps_to_3prime(ref, sample);
  i64 factor = 1;
  // A promoter part that stops short of the coding start gets start = (its last base's
  // position) - (promoter size); that base is numbered start - 1. A part that reaches the
  // coding start gets -1 and its last base is -1.
  i64 a = start < 0 ? -start : start;
  std::string prefix = "r.";
  if (promoter) {
    ref = reverse_text(ref);
    sample = reverse_text(sample);
    factor = -1;
    if (start < -1) a = start + 1;
    prefix = "n.";
  }
  std::vector<FoundMutation> out;
  i64 counter = 1;
  i64 skip = 0;
  for (i64 index = 0;; ++index) {
    i64 col = index + skip;
    if (col >= len(ref)) break;
    char r = ref[static_cast<std::size_t>(col)];
    char s = col < len(sample) ? sample[static_cast<std::size_t>(col)] : ' ';
    if (upper(r) == upper(s)) {
      ++counter;
      continue;
    }
    if (r == '-' || s == '-') {
      bool ins = r == '-';
      std::string kind = ins ? "ins" : "del";
      std::string bases =
          ins ? indel_bases(tail(ref, col), tail(sample, col)) : indel_bases(tail(sample, col), tail(ref, col));
      i64 first, last;
      if (ins) {
        first = (counter - 1) * factor + a;
        last = counter * factor + a;
      } else {
        first = counter * factor + a - 1;
        counter += len(bases) - 1;
        last = counter * factor + a - 1;
      }
      std::string name;
      if (!ins && bases.size() == 1) {
        name = prefix + std::to_string(first) + "del" + bases;
      } else {
        if (promoter) {
          bases = reverse_text(bases);
          std::swap(first, last);
        }
        name = prefix + std::to_string(first) + "_" + std::to_string(last) + kind + bases;
      }
      out.push_back({kind, bases, name, kind, bases, kind, bases, first, last});
      skip += len(bases) - 1;
      if (ins) continue;
    } else {
      i64 pos = counter * factor + a - 1;
      std::string rb(1, r), sb(1, s);
      out.push_back({"sub", sb, prefix + std::to_string(pos) + rb + ">" + sb, rb, sb, rb, sb, pos, pos});
    }
    ++counter;
  }
  return out;
}

std::vector<FoundMutation> find_mutations(const MutationDatabase& db, const std::string& gene_name, i64 start,
                                          const std::string& ref_aligned, const std::string& sample_aligned) {
  std::string base = gene_base_name(gene_name);
  for (const auto& rna : db.rna_genes) {
    if (rna == base) return find_nucleotide_mutations(start, ref_aligned, sample_aligned, false);
  }
  if (const i64* size = db.promoter_sizes.find(base)) {
    i64 n = *size;
    if (start - n > 0) {
      return find_codon_mutations(ref_aligned, sample_aligned, start - n, db.ignore_indels, db.ignore_stop_codons);
    }
    i64 counter = start - 1;
    std::size_t j = 0;
    bool reached = false;
    while (j < ref_aligned.size()) {
      if (ref_aligned[j] != '-') ++counter;
      ++j;
      if (counter == n) {
        reached = true;
        break;
      }
    }
    // An insertion just ahead of the coding start belongs to the promoter: the coding part must
    // begin with the first coding base, or its first codon would read as a frameshift.
    while (reached && j < ref_aligned.size() && ref_aligned[j] == '-') ++j;
    i64 value = reached ? -1 : counter - n;
    std::vector<FoundMutation> out = find_nucleotide_mutations(
        value, ref_aligned.substr(0, j), clamped_slice(sample_aligned, 0, static_cast<i64>(j)), true);
    if (n < start + count_bases(ref_aligned)) {
      auto coding = find_codon_mutations(ref_aligned.substr(j), tail(sample_aligned, static_cast<i64>(j)), 1,
                                         db.ignore_indels, db.ignore_stop_codons);
      out.insert(out.end(), coding.begin(), coding.end());
    }
    return out;
  }
  return find_codon_mutations(ref_aligned, sample_aligned, start, db.ignore_indels, db.ignore_stop_codons);
}

}  // namespace orvan::mutscan
