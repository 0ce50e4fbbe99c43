/*
 * Reads one text model from a stream per call, leaving the stream just after the "//" line so that
 * the next call starts on the next model. Header lines are collected in a Header first, because
 * the Hmm can only be built once its length and alphabet are known. The body is then read line by
 * line straight into the model's rows. Helpers report failure as an optional Err, which
 * read_ascii_hmm returns at once. The kind `eof` is kept for input that ends where a model would
 * begin, so callers can tell the end of a library from a damaged one.
 */
#include <charconv>
#include <limits>

#include "orvan/base/utf8.hpp"
#include "orvan/profile/text_io.hpp"

namespace orvan::profile {

namespace utf8 = orvan::base::utf8;

namespace {

// Larger models than this cannot be real profiles; refusing them keeps a corrupt LENG from
// asking for gigabytes.
constexpr int kMaxNodes = 1'000'000;

using Err = HmmReadError;
using Kind = HmmReadError::Kind;

Err format(std::string m) { return {Kind::format, std::move(m)}; }
Err eof() { return {Kind::eof, {}}; }
// The end of the file inside a model: a damaged library, never its clean end.
Err truncated() { return {Kind::format, "truncated model (unexpected end of file)"}; }

// One line without its trailing CR and LF characters; false at the end of input.
bool next_line(std::istream& in, std::string& line, std::optional<Err>& io_error) {
  // A failed getline is an ordinary end of input unless the stream is bad; only then is io_error
  // set, and `need` uses that to choose which error to return.
  if (!std::getline(in, line)) {
    if (in.bad()) io_error = Err{Kind::io, "read failed"};
    return false;
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // Checked here once for each line, so the code that splits and trims lines can count on valid
  // UTF-8.
  if (!utf8::is_valid(line)) {
    io_error = Err{Kind::io, "stream did not contain valid UTF-8"};
    return false;
  }
  return true;
}

template <class Int>
std::optional<Int> parse_int(std::string_view t, bool allow_minus) {
  if (!t.empty() && t[0] == '+') {
    t.remove_prefix(1);
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) return std::nullopt;
  } else if (!allow_minus && !t.empty() && t[0] == '-') {
    return std::nullopt;
  }
  if (t.empty()) return std::nullopt;
  Int v{};
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// True for "yes" in any mix of ASCII case; any other value counts as off and is not an error.
bool switch_on(std::string_view v) {
  if (v.size() != 3) return false;
  auto low = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  return low(v[0]) == 'y' && low(v[1]) == 'e' && low(v[2]) == 's';
}

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return r;
}

// Header values held until the model can be built. The defaults are what an absent tag means, so a
// header without LENG describes a model of zero nodes. `flags` gathers bits as their tags are met.
struct Header {
  std::string name;
  std::optional<std::string> acc, desc, alph;
  int leng = 0, nseq = 0, maxl = 0;
  float effn = 0;
  std::uint32_t cksum = 0;
  bool rf = false, mm = false, cons = false, cs = false, map = false;
  std::array<float, 6> stats{};
  std::array<float, 6> cutoffs{kUnsetCutoff, kUnsetCutoff, kUnsetCutoff, kUnsetCutoff, kUnsetCutoff, kUnsetCutoff};
  std::uint32_t flags = 0;
};

// Applies one header line; an error message when a value does not read.
std::optional<Err> apply_tag(Header& h, std::string_view tag, std::string_view value) {
  // Reads a pair of cutoffs into slots `at` and `at + 1`. Both words are parsed before either is
  // stored, so a bad second word leaves the pair unchanged. With fewer than two words the line is
  // ignored and the flag stays off.
  auto floats = [&](std::string_view a, std::string_view b, int at, std::uint32_t flag) -> std::optional<Err> {
    auto words = utf8::split_whitespace(value);
    if (words.size() < 2) return std::nullopt;
    auto x = parse_float_field(words[0], a);
    if (!x) return format(x.error());
    auto y = parse_float_field(words[1], b);
    if (!y) return format(y.error());
    h.cutoffs[at] = x.value();
    h.cutoffs[at + 1] = y.value();
    h.flags |= flag;
    return std::nullopt;
  };
  if (tag == "NAME") {
    h.name = std::string(value);
  } else if (tag == "ACC") {
    h.acc = std::string(value);
    h.flags |= hmm_flags::kAcc;
  } else if (tag == "DESC") {
    h.desc = std::string(value);
    h.flags |= hmm_flags::kDesc;
  } else if (tag == "LENG") {
    auto v = parse_int<int>(value, true);
    // Zero is allowed and 1,000,000 is the largest length taken. The test must come before the
    // model is built, since its storage is sized from this value.
    if (!v || *v < 0 || *v > kMaxNodes) return format("LENG: " + std::string(value));
    h.leng = *v;
  } else if (tag == "ALPH") {
    h.alph = lower(value);
  } else if (tag == "RF") {
    h.rf = switch_on(value);
  } else if (tag == "MM") {
    h.mm = switch_on(value);
  } else if (tag == "CONS") {
    h.cons = switch_on(value);
  } else if (tag == "CS") {
    h.cs = switch_on(value);
  } else if (tag == "MAP") {
    h.map = switch_on(value);
  } else if (tag == "NSEQ") {
    auto v = parse_int<int>(value, true);
    if (!v) return format("NSEQ: " + std::string(value));
    h.nseq = *v;
  } else if (tag == "EFFN") {
    auto v = parse_float_field(value, "EFFN");
    if (!v) return format(v.error());
    h.effn = v.value();
  } else if (tag == "CKSUM") {
    auto v = parse_int<std::uint32_t>(value, false);
    if (!v) return format("CKSUM: " + std::string(value));
    h.cksum = *v;
  } else if (tag == "MAXL") {
    auto v = parse_int<int>(value, true);
    if (!v) return format("MAXL: " + std::string(value));
    h.maxl = *v;
  } else if (tag == "GA") {
    // The pairs share one array of six: GA in slots 0 and 1, TC in 2 and 3, NC in 4 and 5.
    return floats("GA1", "GA2", 0, hmm_flags::kGa);
  } else if (tag == "TC") {
    return floats("TC1", "TC2", 2, hmm_flags::kTc);
  } else if (tag == "NC") {
    return floats("NC1", "NC2", 4, hmm_flags::kNc);
  } else if (tag == "STATS") {
    auto words = utf8::split_whitespace(value);
    if (words.size() < 4) return std::nullopt;
    auto mu = parse_float_field(words[2], "STATS mu");
    if (!mu) return format(mu.error());
    auto lambda = parse_float_field(words[3], "STATS lambda");
    if (!lambda) return format(lambda.error());
    // The second word picks the pair of slots, so "LOCAL VITERBI -9.5 0.7" puts -9.5 in slot 2 and
    // 0.7 in slot 3. The first word is not examined.
    int at = words[1] == "MSV" ? 0 : words[1] == "VITERBI" ? 2 : words[1] == "FORWARD" ? 4 : -1;
    if (at >= 0) {
      h.stats[at] = mu.value();
      h.stats[at + 1] = lambda.value();
    }
    h.flags |= hmm_flags::kStats;
  }
  // A tag that matches none of the names above also ends here, so unknown header lines are
  // accepted and ignored.
  return std::nullopt;
}

// Reads `n` probability words from the start of `words` into `out`.
std::optional<Err> read_probs(const std::vector<std::string_view>& words, std::size_t first, std::size_t n,
                              float* out) {
  // Does no bounds check: the caller must already know that `words` has at least first + n
  // entries. After a failure `out` may be partly filled, which does no harm because the caller
  // then drops the model.
  for (std::size_t i = 0; i < n; ++i) {
    auto p = parse_prob_token(words[first + i]);
    if (!p) return format(p.error());
    out[i] = p.value();
  }
  return std::nullopt;
}

}  // namespace

std::string HmmReadError::display() const {
  switch (kind) {
    case Kind::io:
      return "io: " + detail;
    case Kind::format:
      return "format: " + detail;
    case Kind::bad_magic:
      return "expected magic PROFENG3/f ou PROFENG3/e, trouvé: " + detail;
    case Kind::bad_alpha:
      return "alphabet non supporté: " + detail;
    case Kind::eof:
      break;
  }
  return "unexpected eof";
}

Outcome<Hmm, HmmReadError> read_ascii_hmm(std::istream& in) {
  std::string line;
  std::optional<Err> io;
  // Reads the next line into `line`. `at_end` is the error to return if the input simply stops
  // here; a read or encoding failure takes precedence over it.
  auto need = [&](Err at_end) -> std::optional<Err> {
    if (next_line(in, line, io)) return std::nullopt;
    return io ? *io : at_end;
  };

  // The end of the input where a magic line is due is the library's end; any other line there, a
  // blank one included, is no magic line.
  if (auto e = need(eof())) return *e;
  // The length is tested first, so both comparisons cover ten full characters. Text after the
  // magic on the same line is accepted.
  if (line.size() < 10 || (line.compare(0, 10, "PROFENG3/f") != 0 && line.compare(0, 10, "PROFENG3/e") != 0)) {
    return Err{Kind::bad_magic, line};
  }

  Header h;
  for (;;) {
    if (auto e = need(format("header not terminated"))) return *e;
    // The column line ends the header. Requiring a space after "HMM" keeps a longer tag that
    // begins with those letters from ending it early.
    if (line == "HMM" || line.rfind("HMM ", 0) == 0) break;
    std::string_view view = line;
    std::string_view rest = utf8::trim_start(view);
    if (rest.empty()) continue;
    // The tag runs to the first white-space character.
    std::size_t at = 0, tag_end = rest.size();
    while (at < rest.size()) {
      // next_code_point moves `at` past the character, so its start is saved to leave the white
      // space itself out of the tag.
      std::size_t here = at;
      auto cp = utf8::next_code_point(rest, at);
      if (cp && utf8::is_space(*cp)) {
        tag_end = here;
        break;
      }
    }
    if (auto e = apply_tag(h, rest.substr(0, tag_end), utf8::trim(rest.substr(tag_end)))) return *e;
  }
  // The word "HMM" is not a column: "HMM A C G T" has five words and gives 4. This must be counted
  // before the next read replaces `line`.
  std::size_t columns = utf8::split_whitespace(line).size() - 1;
  // The line of transition names must be there, but its content is not checked.
  if (auto e = need(format("transition header missing"))) return *e;

  if (!h.alph) return Err{Kind::bad_alpha, "missing ALPH"};
  std::optional<Alphabet> alphabet;
  if (*h.alph == "dna" || *h.alph == "nucleic") {
    alphabet = Alphabet::dna();
  } else if (*h.alph == "rna") {
    alphabet = Alphabet::rna();
  } else if (*h.alph == "amino") {
    alphabet = Alphabet::amino();
  } else {
    return Err{Kind::bad_alpha, *h.alph};
  }
  // Taken before the alphabet is moved into the model, since K is needed for the whole body.
  const auto K = static_cast<std::size_t>(alphabet->K);
  if (columns != K) {
    return format("HMM header alphabet count " + std::to_string(columns) + " ≠ K=" + std::to_string(K));
  }

  const int M = h.leng;
  Hmm hmm(M, std::move(*alphabet));
  hmm.name = std::move(h.name);
  hmm.accession = std::move(h.acc);
  hmm.description = std::move(h.desc);
  hmm.seq_count = h.nseq;
  hmm.effective_seq_count = h.effn;
  hmm.checksum = h.cksum;
  // A missing, zero or negative MAXL falls back to the model length.
  hmm.max_length = h.maxl > 0 ? h.maxl : M;
  hmm.stats = h.stats;
  hmm.cutoffs = h.cutoffs;
  hmm.flags = h.flags | (h.rf ? hmm_flags::kRf : 0) | (h.cs ? hmm_flags::kCs : 0) | (h.map ? hmm_flags::kMap : 0);
  // One character longer than the model so that node k can write at index k; index 0 is dropped by
  // substr(1) at the end.
  std::string cons(M + 1, ' '), rf(M + 1, ' '), cs(M + 1, ' ');

  if (auto e = need(truncated())) return *e;
  // `words` holds views into `line`, so every successful `need` makes the old views stale. Each
  // read below must be followed by a new split before `words` is used.
  auto words = utf8::split_whitespace(line);
  if (words.empty() || words[0] == "//") return format("HMM body: missing COMPO or node 1");
  // True while `line` holds a body line that no step has used yet. Without a COMPO block, the line
  // just read is already node 1's match line, and reading another would skip it.
  bool held = true;
  // The optional block has three lines: the composition, then the insert and transition rows of
  // node 0. Without it those rows keep the values the Hmm constructor gave them.
  if (words[0] == "COMPO") {
    if (words.size() < K + 1) return format("COMPO line too short");
    if (auto e = read_probs(words, 1, K, hmm.composition.data())) return *e;
    if (auto e = need(truncated())) return *e;
    words = utf8::split_whitespace(line);
    if (words.size() < K) return format("COMPO insert line too short");
    if (auto e = read_probs(words, 0, K, hmm.insert(0).data())) return *e;
    if (auto e = need(truncated())) return *e;
    words = utf8::split_whitespace(line);
    if (words.size() < 7) return format("COMPO trans line too short");
    if (auto e = read_probs(words, 0, 7, hmm.transitions[0].data())) return *e;
    held = false;
  }

  for (int k = 1; k <= M; ++k) {
    if (!held) {
      if (auto e = need(truncated())) return *e;
      words = utf8::split_whitespace(line);
    }
    held = false;
    // A match line needs the node number plus K emissions; the annotation columns after them may
    // be missing.
    if (words.size() < K + 1) return format("node " + std::to_string(k) + " match line too short: " + line);
    auto idx = parse_int<std::uint64_t>(words[0], false);
    if (!idx) return format("node idx: " + std::string(words[0]));
    // Nodes must be numbered 1 to M without gaps, which catches a lost or repeated node as soon as
    // it is met.
    if (*idx != static_cast<std::uint64_t>(k)) {
      return format("expected node " + std::to_string(k) + ", got " + std::to_string(*idx));
    }
    if (auto e = read_probs(words, 1, K, hmm.match(k).data())) return *e;
    // Annotation columns sit at fixed positions after the emissions: MAP, CONS, RF, MM, CS.
    auto column = [&](std::size_t offset, bool on, std::string& buffer) {
      // With K = 4, words 1 to 4 are emissions, word 5 is MAP, 6 is CONS, 7 is RF, 8 is MM and 9
      // is CS, so offsets 2, 3 and 5 pick CONS, RF and CS. If a column is switched on but missing,
      // the buffer keeps its space for that node.
      if (on && words.size() > K + offset) buffer[k] = words[K + offset][0];
    };
    column(2, h.cons, cons);
    column(3, h.rf, rf);
    column(5, h.cs, cs);

    if (auto e = need(truncated())) return *e;
    words = utf8::split_whitespace(line);
    if (words.size() < K) return format("node " + std::to_string(k) + " insert line too short");
    if (auto e = read_probs(words, 0, K, hmm.insert(k).data())) return *e;
    if (auto e = need(truncated())) return *e;
    words = utf8::split_whitespace(line);
    if (words.size() < 7) return format("node " + std::to_string(k) + " trans line too short");
    if (auto e = read_probs(words, 0, 7, hmm.transitions[k].data())) return *e;
  }

  // When M is 0 and there was no COMPO block, the line held above is passed over unread and this
  // read must find the terminator.
  if (auto e = need(truncated())) return *e;
  if (line != "//") return format("expected '//' terminator, got '" + line + "'");
  // A line is set only if its header switch was on, so an absent annotation stays distinct from a
  // blank one.
  if (h.cons) hmm.consensus_line = cons.substr(1);
  if (h.rf) hmm.reference_line = rf.substr(1);
  if (h.cs) hmm.structure_line = cs.substr(1);
  return hmm;
}

}  // namespace orvan::profile
