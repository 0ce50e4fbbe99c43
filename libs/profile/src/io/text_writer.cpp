/*
 * Formats a model as the text that read_ascii_hmm parses, building the whole result in one string.
 * Header lines come first, with values left out when the reader's default for a missing tag is the
 * same, then the column titles and three lines for each node. Small helpers append fixed-width
 * fields, and the caller ends each line. Unavailable annotations are written as placeholders,
 * because the reader finds those columns by counting words.
 */
#include <fmt/format.h>

#include <cmath>

#include "orvan/profile/text_io.hpp"

namespace orvan::profile {

namespace {

std::string_view alphabet_word(AlphabetKind kind) {
  switch (kind) {
    case AlphabetKind::rna:
      return "rna";
    case AlphabetKind::dna:
      // The reader lowercases the ALPH value before comparing, so the capitals here still match
      // "dna".
      return "DNA";
    case AlphabetKind::amino:
      break;
  }
  return "amino";
}

// A probability as its negative natural logarithm, "*" for zero.
void prob(std::string& out, float p) {
  if (p == 0) {
    fmt::format_to(std::back_inserter(out), " {:>8}", "*");
  } else {
    double v = -std::log(static_cast<double>(p));
    // For p = 1 the negated logarithm is -0.0, which compares equal to 0 and is replaced by a
    // positive zero, printed as 0.00000. For comparison, p = 0.25 prints as 1.38629.
    if (v == 0) v = 0;  // no "-0.00000"
    fmt::format_to(std::back_inserter(out), " {:8.5f}", v);
  }
}

// Adds no newline, because a match row goes on with its annotation columns.
void row(std::string& out, std::string_view lead, const float* p, int n) {
  out += lead;
  for (int i = 0; i < n; ++i) prob(out, p[i]);
}

// Takes a node number counted from 1, so node 1 reads character 0. An absent or too short line
// gives '-', which keeps the columns after it in place.
char column(const std::optional<std::string>& line, int k) {
  return line && static_cast<std::size_t>(k) <= line->size() ? (*line)[k - 1] : '-';
}

}  // namespace

std::string write_ascii_hmm(const Hmm& h) {
  using namespace hmm_flags;
  std::string out;
  auto line = [&](std::string_view tag, std::string_view value) {
    fmt::format_to(std::back_inserter(out), "{:<5} {}\n", tag, value);
  };
  auto yes = [](bool on) { return on ? "yes" : "no"; };
  out += "PROFENG3/f\n";
  line("NAME", h.name);
  if (h.accession) line("ACC", *h.accession);
  if (h.description) line("DESC", *h.description);
  line("LENG", std::to_string(h.m));
  // A maximum length equal to the model length is what a missing MAXL means.
  if (h.max_length >= 1 && h.max_length != h.m) line("MAXL", std::to_string(h.max_length));
  line("ALPH", alphabet_word(h.alphabet.kind));
  line("RF", yes(h.reference_line.has_value()));
  line("MM", "no");
  line("CONS", yes(h.consensus_line.has_value()));
  line("CS", yes(h.structure_line.has_value()));
  line("MAP", "no");
  if (h.seq_count != 0) line("NSEQ", std::to_string(h.seq_count));
  // The "{}" format prints the shortest decimal that reads back as the same float.
  if (h.effective_seq_count != 0) line("EFFN", fmt::format("{}", h.effective_seq_count));
  if (h.checksum != 0) line("CKSUM", std::to_string(h.checksum));
  const char* cut_tags[] = {"GA", "TC", "NC"};
  const std::uint32_t cut_flags[] = {kGa, kTc, kNc};
  for (int i = 0; i < 3; ++i) {
    // Pair i sits in slots 2i and 2i + 1, so TC, with i = 1, prints slots 2 and 3. The flag
    // decides whether a line is written, not the value.
    if (h.flags & cut_flags[i]) line(cut_tags[i], fmt::format("{} {}", h.cutoffs[2 * i], h.cutoffs[2 * i + 1]));
  }
  if (h.flags & kStats) {
    line("STATS", fmt::format("LOCAL MSV {} {}", h.stats[0], h.stats[1]));
    line("STATS", fmt::format("LOCAL VITERBI {} {}", h.stats[2], h.stats[3]));
    line("STATS", fmt::format("LOCAL FORWARD {} {}", h.stats[4], h.stats[5]));
  }
  out += "HMM     ";
  // The reader counts these titles and refuses the model unless there is one for each residue of
  // the alphabet.
  for (int x = 0; x < h.K(); ++x) fmt::format_to(std::back_inserter(out), " {:>8}", h.alphabet.symbols[x]);
  out += "\n         m->m     m->i     m->d     i->m     i->i     d->m     d->d\n";
  const std::string indent(7, ' ');
  // Node 0's insert and transition rows are written only along with the composition, since the
  // reader looks for them only after a COMPO line.
  if (h.has_composition()) {
    row(out, "  COMPO", h.composition.data(), h.K());
    out += '\n';
    row(out, indent, h.insert(0).data(), h.K());
    out += '\n';
    row(out, indent, h.transitions[0].data(), 7);
    out += '\n';
  } else if (h.m == 0) {
    // A model without nodes still needs a first body line that is neither blank nor "//";
    // the reader passes over it.
    out += "  -\n";
  }
  for (int k = 1; k <= h.m; ++k) {
    row(out, fmt::format("{:>7}", k), h.match(k).data(), h.K());
    // Five columns in the order MAP, CONS, RF, MM, CS. MAP and MM are fixed dashes, matching the
    // "no" given for both in the header.
    fmt::format_to(std::back_inserter(out), " {:>6} {} {} - {}\n", "-", column(h.consensus_line, k),
                   column(h.reference_line, k), column(h.structure_line, k));
    row(out, indent, h.insert(k).data(), h.K());
    out += '\n';
    row(out, indent, h.transitions[k].data(), 7);
    out += '\n';
  }
  out += "//\n";
  return out;
}

}  // namespace orvan::profile
