// Search result XML scanner: knows the twenty-one elements the models read and the four more that
// check an HSP, skips the rest.
#include "orvan/cardmatch/lsearch_xml.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/text_io.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/numfmt.hpp"
#include "orvan/base/quoted.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/fields.hpp"

namespace orvan::cardmatch {
namespace {

// A number of the report read as its kind, 0 when its text is none: the first such text of a
// query, a subject or an HSP is noted in `unreadable` (element, text, kind), for the file's
// reader to refuse.
void note_unreadable(std::string& unreadable, std::string_view element, std::string_view text, const char* kind) {
  if (!unreadable.empty()) return;
  const std::string_view shown = trim(text);
  unreadable = std::string(element) + " " +
               base::quoted_text(shown.size() > 40 ? std::string(shown.substr(0, 40)) + "..." : std::string(shown)) +
               " n'est pas " + kind;
}

std::uint64_t unsigned_of(std::string_view element, std::string_view text, std::string& unreadable) {
  if (auto v = parse_unsigned(trim(text))) return *v;
  note_unreadable(unreadable, element, text, "un entier positif ou nul sur 64 bits");
  return 0;
}

std::int64_t signed_of(std::string_view element, std::string_view text, std::string& unreadable) {
  if (auto v = parse_signed(trim(text))) return *v;
  note_unreadable(unreadable, element, text, "un entier sur 64 bits");
  return 0;
}

double real_of(std::string_view element, std::string_view text, std::string& unreadable) {
  if (auto v = parse_real(trim(text))) return *v;
  note_unreadable(unreadable, element, text, "un nombre");
  return 0.0;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<std::string> decode_entity(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  std::string_view num = name.substr(1);
  int radix = 10;
  if (!num.empty() && (num[0] == 'x' || num[0] == 'X')) {
    radix = 16;
    num.remove_prefix(1);
  }
  if (!num.empty() && num[0] == '+') num.remove_prefix(1);
  if (num.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : num) {
    if (radix == 10 ? !(c >= '0' && c <= '9') : !is_hex(c)) return std::nullopt;
    int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    v = v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
  }
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
  std::string out;
  base::utf8::append_code_point(out, static_cast<char32_t>(v));
  return out;
}

void append_decoded(std::string& out, std::string_view run) {
  std::size_t i = 0;
  while (i < run.size()) {
    std::size_t amp = run.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(run.substr(i));
      return;
    }
    out.append(run.substr(i, amp - i));
    std::size_t semi = run.find(';', amp + 1);
    if (semi != std::string_view::npos && semi - amp <= 10) {
      if (auto d = decode_entity(run.substr(amp + 1, semi - amp - 1))) {
        out += *d;
        i = semi + 1;
        continue;
      }
    }
    out += '&';
    i = amp + 1;
  }
}

struct Scanner {
  std::vector<LsearchRecord> finished;
  std::optional<LsearchRecord> record;
  std::optional<LsearchAlignment> alignment;
  std::optional<LsearchHsp> hsp;

  void start(std::string_view name) {
    if (name == "Iteration")
      record.emplace();
    else if (name == "Hit")
      alignment.emplace();
    else if (name == "Hsp")
      hsp.emplace();
  }

  void end(std::string_view name, std::string_view text) {
    if (name == "Iteration") {
      if (record) finished.push_back(std::move(*record));
      record.reset();
    } else if (name == "Hit") {
      if (alignment && record) record->alignments.push_back(std::move(*alignment));
      alignment.reset();
    } else if (name == "Hsp") {
      if (hsp && alignment) alignment->hsps.push_back(std::move(*hsp));
      hsp.reset();
    } else if (name.starts_with("Iteration_")) {
      if (!record) return;
      if (name == "Iteration_query-ID")
        record->query_id = text;
      else if (name == "Iteration_query-def")
        record->query_def = text;
      else if (name == "Iteration_query-len")
        record->query_len = unsigned_of(name, text, record->unreadable);
    } else if (name.starts_with("Hit_")) {
      if (!alignment) return;
      if (name == "Hit_id")
        alignment->hit_id = text;
      else if (name == "Hit_def")
        alignment->hit_def = text;
      else if (name == "Hit_accession")
        alignment->hit_accession = text;
      else if (name == "Hit_len")
        alignment->hit_len = unsigned_of(name, text, alignment->unreadable);
    } else if (name.starts_with("Hsp_")) {
      if (!hsp) return;
      if (name == "Hsp_bit-score")
        hsp->bit_score = real_of(name, text, hsp->unreadable);
      else if (name == "Hsp_evalue")
        hsp->evalue = real_of(name, text, hsp->unreadable);
      else if (name == "Hsp_identity")
        hsp->identity = unsigned_of(name, text, hsp->unreadable);
      else if (name == "Hsp_align-len")
        hsp->align_len = unsigned_of(name, text, hsp->unreadable);
      else if (name == "Hsp_query-from")
        hsp->query_from = signed_of(name, text, hsp->unreadable);
      else if (name == "Hsp_query-to")
        hsp->query_to = signed_of(name, text, hsp->unreadable);
      else if (name == "Hsp_hit-from")
        hsp->hit_from = signed_of(name, text, hsp->unreadable);
      else if (name == "Hsp_hit-to")
        hsp->hit_to = signed_of(name, text, hsp->unreadable);
      else if (name == "Hsp_positive")
        hsp->positive = unsigned_of(name, text, hsp->unreadable);
      else if (name == "Hsp_gaps")
        hsp->gaps = unsigned_of(name, text, hsp->unreadable);
      else if (name == "Hsp_query-frame")
        hsp->query_frame = signed_of(name, text, hsp->unreadable);
      else if (name == "Hsp_hit-frame")
        hsp->hit_frame = signed_of(name, text, hsp->unreadable);
      else if (name == "Hsp_qseq")
        hsp->qseq = text;
      else if (name == "Hsp_hseq")
        hsp->hseq = text;
      else if (name == "Hsp_midline")
        hsp->midline = text;
    }
  }
};

// First whitespace-separated word of a tag's content.
std::string_view first_word(std::string_view s) {
  // A tag name alone (printable ASCII, no space: nearly every tag) is its own first word, found
  // without building the word list.
  bool plain = !s.empty();
  for (char c : s) plain = plain && static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
  if (plain) return s;
  auto words = base::utf8::split_whitespace(s);
  return words.empty() ? std::string_view() : words.front();
}

}  // namespace

std::int64_t parse_i64(std::string_view text) { return parse_signed(trim(text)).value_or(0); }

namespace {

// Where the text of the head's database element lies, taken as written: protscan writes the
// database path there as it was given, unescaped, so that a folder named "w<1>&b" puts "<1>" and
// "&b" in it (the other searches escape it). A path may hold markup of any kind, end tags
// included (over several folders): the element ends at the first "</LsearchOutput_db>" that ends
// its line and is followed by the head's next element, as protscan writes them (only a path
// holding that line end and that element after it reads otherwise). None found (no such element
// in the head, or its end damaged): the element is read as markup, as the rest is.
struct RawText {
  std::size_t begin = std::string_view::npos, end = std::string_view::npos;
};

RawText database_text(std::string_view text) {
  static constexpr std::string_view kOpen = "<LsearchOutput_db>", kClose = "</LsearchOutput_db>",
                                    kNext = "<LsearchOutput_query-ID>";
  const std::size_t open = text.find(kOpen);
  if (open == std::string_view::npos || open > text.find("<Iteration>")) return {};
  const std::size_t begin = open + kOpen.size();
  for (std::size_t close = text.find(kClose, begin); close != std::string_view::npos;
       close = text.find(kClose, close + 1)) {
    std::size_t next = close + kClose.size();
    bool line_end = false;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\r' || text[next] == '\n'))
      line_end = text[next++] == '\n' || line_end;
    if (line_end && text.substr(next).starts_with(kNext)) return {begin, close};
  }
  return {};
}

// What one pass of the scanner over a text leaves: the records it closed, whether it went
// through to the text's end (an unclosed tag or declaration stops it), and whether it ended with
// no query, hit or HSP open.
struct ScanEnd {
  std::vector<LsearchRecord> records;
  bool to_end = true;
  bool closed = true;
};

ScanEnd scan_text(std::string_view text, RawText raw = {}) {
  Scanner s;
  ScanEnd out;
  std::string buffer;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (pos == raw.begin && raw.end > raw.begin) {
      buffer.append(text.substr(raw.begin, raw.end - raw.begin));
      pos = raw.end;
      continue;
    }
    if (text[pos] == '<') {
      if (pos + 1 < text.size() && (text[pos + 1] == '?' || text[pos + 1] == '!')) {
        std::size_t close = text.find('>', pos + 1);
        if (close == std::string_view::npos) {
          out.to_end = false;
          break;
        }
        pos = close + 1;
        continue;
      }
      std::size_t close = text.find('>', pos + 1);
      if (close == std::string_view::npos) {
        out.to_end = false;
        break;
      }
      std::string_view content = text.substr(pos + 1, close - pos - 1);
      pos = close + 1;
      if (content.empty()) {
        buffer.clear();
      } else if (content[0] == '/') {
        s.end(trim(content.substr(1)), buffer);
        buffer.clear();
      } else {
        bool self_closing = content.back() == '/';
        std::string_view inner = content;
        while (!inner.empty() && inner.back() == '/') inner.remove_suffix(1);
        std::string_view name = first_word(inner);
        s.start(name);
        buffer.clear();
        if (self_closing) s.end(name, "");
      }
    } else {
      std::size_t next = text.find('<', pos);
      if (next == std::string_view::npos) next = text.size();
      std::string_view run = text.substr(pos, next - pos);
      if (run.find('&') == std::string_view::npos)
        buffer.append(run);
      else
        append_decoded(buffer, run);
      pos = next;
    }
  }
  out.closed = !s.record && !s.alignment && !s.hsp;
  out.records = std::move(s.finished);
  return out;
}

// Texts shorter than this are scanned in one piece.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Where the text is cut into about `pieces` parts: before a query's opening tag.
// The first piece holds the head's database text whole: `from` is where the next may start.
std::vector<std::size_t> piece_bounds(std::string_view text, std::size_t pieces, std::size_t from) {
  static constexpr std::string_view kOpen = "<Iteration>";
  std::vector<std::size_t> bounds{0};
  for (std::size_t k = 1; k < pieces; ++k) {
    const std::size_t at = text.find(kOpen, std::max({bounds.back() + 1, text.size() / pieces * k, from}));
    if (at == std::string_view::npos) break;
    bounds.push_back(at);
  }
  bounds.push_back(text.size());
  return bounds;
}

// The text scanned in pieces side by side. A piece that the scanner goes through to its end
// with nothing left open leaves the scanner as it starts, so the next piece scanned afresh
// gives what the one pass gives from there: the pieces' records joined are the one pass's
// records. Where a piece fails that (a report cut or malformed there) the one pass decides.
// Each piece starts at a "<", an ASCII byte no UTF-8 sequence spans, so the text is UTF-8 when
// every piece is.
std::vector<LsearchRecord> scan_in_pieces(std::string_view text, std::uint32_t threads, bool* utf8_valid) {
  const RawText raw = database_text(text);
  if (threads <= 1 || text.size() < kPieceBytes) {
    if (utf8_valid) *utf8_valid = base::utf8::is_valid(text);
    return scan_text(text, raw).records;
  }
  const std::vector<std::size_t> bounds =
      piece_bounds(text, std::size_t{threads} * 4, raw.end == std::string_view::npos ? 0 : raw.end);
  const std::size_t pieces = bounds.size() - 1;
  std::vector<ScanEnd> ends(pieces);
  std::vector<char> valid(pieces, 1);
  base::ThreadPool pool(static_cast<int>(threads));
  pool.parallel_for(pieces, [&](std::size_t i) {
    const std::string_view piece = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
    if (utf8_valid) valid[i] = base::utf8::is_valid(piece) ? 1 : 0;
    ends[i] = scan_text(piece, i == 0 ? raw : RawText{});
  });
  if (utf8_valid) *utf8_valid = std::all_of(valid.begin(), valid.end(), [](char v) { return v != 0; });
  for (std::size_t i = 0; i + 1 < pieces; ++i)
    if (!ends[i].to_end || !ends[i].closed) return scan_text(text, raw).records;
  std::size_t total = 0;
  for (const ScanEnd& e : ends) total += e.records.size();
  std::vector<LsearchRecord> records;
  records.reserve(total);
  for (ScanEnd& e : ends)
    for (LsearchRecord& r : e.records) records.push_back(std::move(r));
  return records;
}

}  // namespace

std::vector<LsearchRecord> parse_lsearch_xml_string(std::string_view text, std::uint32_t threads) {
  return scan_in_pieces(text, threads, nullptr);
}

namespace {

// Both searches end their report with this closing element, after the last query. A file without
// it was cut short (a search stopped, a full disk, a copy broken off) or is no report at all: read
// leniently, it would pass for a search that found less, and the calls after the cut would be lost.
bool report_complete(std::string_view text) {
  static constexpr std::string_view kClose = "</LsearchOutput>";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text.ends_with(kClose);
}

// Where the report's elements do not nest as the writer writes them: an end tag that is not that
// of the element open there, or an element never closed. The scanner skips what it does not
// know, so a name changed in one tag (a byte of "<Iteration>" or "</Hit>" damaged) would lose a
// query or a hit, or join two, without a word. Declarations and comments are skipped as the
// scanner skips them, and so is the head's database text.
std::optional<std::string> nesting_problem(std::string_view text) {
  const RawText raw = database_text(text);
  std::vector<std::pair<std::string_view, std::size_t>> open;  // name, position of its tag
  const auto line_of = [&](std::size_t at) {
    return std::to_string(1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  };
  // A tag whose ">" was lost runs to the next one: its name is shown cut.
  const auto shown = [](std::string_view name) {
    return base::quoted_text(name.size() > 60 ? std::string(name.substr(0, 60)) + "..." : std::string(name));
  };
  for (std::size_t pos = text.find('<'); pos != std::string_view::npos; pos = text.find('<', pos)) {
    if (pos >= raw.begin && pos < raw.end) {
      pos = raw.end;
      continue;
    }
    const std::size_t close = text.find('>', pos + 1);
    if (close == std::string_view::npos) return "ligne " + line_of(pos) + " : balise sans « > »";
    const std::string_view content = text.substr(pos + 1, close - pos - 1);
    const std::size_t at = pos;
    pos = close + 1;
    if (!content.empty() && (content[0] == '?' || content[0] == '!')) continue;
    if (!content.empty() && content[0] == '/') {
      const std::string_view name = trim(content.substr(1));
      if (open.empty()) return "ligne " + line_of(at) + " : balise de fin " + shown(name) + " sans élément ouvert";
      if (open.back().first != name)
        return "ligne " + line_of(at) + " : balise de fin " + shown(name) + " où " + shown(open.back().first) +
               " se ferme";
      open.pop_back();
      continue;
    }
    if (content.empty() || content.back() == '/') {
      if (content.empty()) return "ligne " + line_of(at) + " : balise vide « <> »";
      continue;
    }
    open.emplace_back(first_word(content), at);
  }
  if (open.empty()) return std::nullopt;
  return "élément " + shown(open.back().first) + " de la ligne " + line_of(open.back().second) + " jamais fermé";
}

// What makes a query's or a subject's positions impossible: outside its length, or from after to
// on a strand read forwards (only a negative frame, a reverse strand, runs backwards).
std::optional<std::string> span_problem(std::string_view of, std::int64_t from, std::int64_t to, std::int64_t frame,
                                        std::uint64_t length) {
  std::string problem = "positions " + std::to_string(from) + ".." + std::to_string(to) + " ";
  problem += of;
  const std::int64_t low = std::min(from, to), high = std::max(from, to);
  if (low < 1 || static_cast<std::uint64_t>(high) > length) {
    problem += " hors de sa longueur (" + std::to_string(length) + ")";
    return problem;
  }
  if (from > to && frame >= 0) {
    problem += " à rebours sur un brin lu à l'endroit (cadre " + std::to_string(frame) + ")";
    return problem;
  }
  return std::nullopt;
}

// What the search named at the report's head writes. Frames: a protein search reads neither side
// in frames, a translated query search (lsearchx) the query, a translated subject search
// (tlsearchn) the subject; a nucleotide search and a search translating both give a frame on both
// sides. A side without frames is 0. The searches that align the texts they print (protein,
// nucleotide, translated query) mark every identity in the midline, so that their count is the
// identity count; a translated subject's printed text is its bases, not the residues aligned.
// Positions: each side spans its residues aligned, the columns less its gaps (in bases, three a
// residue, on a translated side), so that the two spans add up to twice the columns less the gaps.
struct Search {
  bool query_framed = true, hit_framed = true;
  bool identities_marked = false;
  int query_step = 0, hit_step = 0;  // bases a residue on each side; 0: the sum is not checked
};

// The program named at the report's head, before its first query.
Search search_of(std::string_view text) {
  static constexpr std::string_view kOpen = "<LsearchOutput_program>", kClose = "</LsearchOutput_program>";
  const std::size_t at = text.find(kOpen);
  if (at == std::string_view::npos || at > text.find("<Iteration>")) return {};
  const std::size_t end = text.find(kClose, at);
  if (end == std::string_view::npos) return {};
  const std::string_view program = trim(text.substr(at + kOpen.size(), end - at - kOpen.size()));
  if (program == "lsearchp") return {false, false, true, 1, 1};
  if (program == "lsearchx") return {true, false, true, 3, 1};
  if (program == "lsearchn") return {true, true, true, 1, 1};
  if (program == "tlsearchn") return {false, true, false, 1, 3};
  return {};
}

std::optional<std::string> frame_problem(std::string_view element, std::int64_t frame, bool framed) {
  if (framed ? (frame >= -3 && frame <= 3) : frame == 0) return std::nullopt;
  return std::string(element) + " " + std::to_string(frame) +
         (framed ? " hors des cadres -3 à 3" : " : cette recherche ne lit pas ce côté en cadres (0 attendu)");
}

// Whether a column's midline mark agrees with its two letters, as both searches write it: the
// letter itself where query and subject agree ("|" in a nucleotide search), "+" or a blank
// where they differ (a blank at a gap too). A search writes the query's letters as the query
// file has them, digits and signs included, so the texts' alphabet is not checked: their
// agreement is.
bool column_agrees(char q, char s, char m) {
  if (m == ' ') return q != s || q == '-';
  if (m == '+') return q != s;
  if (m == '|') return q == s;
  return q == m && s == m;
}

// The first column of an HSP whose three texts do not agree. Texts holding other than ASCII (a
// letter the search could not read, written as a replacement character) are not compared.
std::optional<std::string> columns_problem(const LsearchHsp& h) {
  const auto ascii = [](std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (!ascii(h.qseq) || !ascii(h.hseq) || !ascii(h.midline)) return std::nullopt;
  for (std::size_t i = 0; i < h.qseq.size(); ++i) {
    if (column_agrees(h.qseq[i], h.hseq[i], h.midline[i])) continue;
    return "colonne " + std::to_string(i + 1) + " : Hsp_qseq " + base::quoted_text(h.qseq.substr(i, 1)) +
           ", Hsp_hseq " + base::quoted_text(h.hseq.substr(i, 1)) + " et Hsp_midline " +
           base::quoted_text(h.midline.substr(i, 1)) + " ne s'accordent pas";
  }
  return std::nullopt;
}

// Why an HSP cannot come from a search, if it cannot. Its numbers parse and lie in range, its
// counts are of alignment columns, each of its three texts has one character per column and
// they agree column by column, and its positions lie on its query and subject. A report damaged
// inside an HSP (a piece of a text lost or doubled, a number changed) reads otherwise as a hit of
// more than 100 % identity, of a negative bit score, or at places the sequences do not have.
std::optional<std::string> hsp_problem(const LsearchHsp& h, std::uint64_t query_len, std::uint64_t hit_len,
                                       Search search) {
  if (!h.unreadable.empty()) return h.unreadable;
  const std::pair<double, const char*> reals[] = {{h.bit_score, "Hsp_bit-score"}, {h.evalue, "Hsp_evalue"}};
  for (const auto& [value, element] : reals) {
    if (std::isfinite(value) && value >= 0.0) continue;
    std::string problem = element;
    problem += " " + base::format_g(value) + " : un score en bits ou une e-value est un nombre fini positif ou nul";
    return problem;
  }
  if (auto p = frame_problem("Hsp_query-frame", h.query_frame, search.query_framed)) return p;
  if (auto p = frame_problem("Hsp_hit-frame", h.hit_frame, search.hit_framed)) return p;
  const std::string columns = std::to_string(h.align_len);
  const std::pair<std::uint64_t, const char*> counts[] = {
      {h.identity, "identités"}, {h.positive, "positifs"}, {h.gaps, "gaps"}};
  for (const auto& [count, what] : counts) {
    if (count > h.align_len) {
      std::string problem = std::to_string(count) + " ";
      problem += what;
      problem += " pour une longueur d'alignement de " + columns;
      return problem;
    }
  }
  const std::size_t q = char_count(h.qseq), s = char_count(h.hseq), m = char_count(h.midline);
  if (q != h.align_len || s != h.align_len || m != h.align_len) {
    std::string problem = "textes alignés de " + std::to_string(q) + " (requête), " + std::to_string(s) +
                          " (sujet) et " + std::to_string(m) + " (ligne médiane) caractères";
    problem += " pour une longueur d'alignement de " + columns;
    return problem;
  }
  if (auto p = columns_problem(h)) return p;
  if (search.identities_marked) {
    const auto marked = static_cast<std::uint64_t>(std::count_if(h.midline.begin(), h.midline.end(), [](char m) {
      // One count a character: a replacement character's continuation bytes are not counted.
      return m != ' ' && m != '+' && (static_cast<unsigned char>(m) & 0xC0) != 0x80;
    }));
    if (marked != h.identity)
      return "Hsp_identity " + std::to_string(h.identity) + " pour " + std::to_string(marked) +
             " identités marquées dans Hsp_midline";
  }
  if (auto p = span_problem("de la requête", h.query_from, h.query_to, h.query_frame, query_len)) return p;
  if (auto p = span_problem("du sujet", h.hit_from, h.hit_to, h.hit_frame, hit_len)) return p;
  if (search.query_step == 0 || h.gaps > 2 * h.align_len) return std::nullopt;
  // Both spans lie on their sequences by now: well within 64 bits.
  const auto span = [](std::int64_t from, std::int64_t to) {
    return static_cast<std::uint64_t>(std::abs(to - from) + 1);
  };
  const std::uint64_t q_span = span(h.query_from, h.query_to), s_span = span(h.hit_from, h.hit_to);
  const std::uint64_t q_step = static_cast<std::uint64_t>(search.query_step),
                      s_step = static_cast<std::uint64_t>(search.hit_step);
  if (q_span % q_step == 0 && s_span % s_step == 0 && q_span / q_step + s_span / s_step == 2 * h.align_len - h.gaps)
    return std::nullopt;
  return "positions " + std::to_string(h.query_from) + ".." + std::to_string(h.query_to) + " de la requête et " +
         std::to_string(h.hit_from) + ".." + std::to_string(h.hit_to) + " du sujet pour " + columns +
         " colonnes dont " + std::to_string(h.gaps) + " gaps";
}

// The first query, subject or HSP of the records that no search writes, named by its query
// (number in the report and identifier), its subject and its number.
void refuse_impossible_hsps(const std::vector<LsearchRecord>& records, const std::filesystem::path& path,
                            Search search) {
  for (std::size_t r = 0; r < records.size(); ++r) {
    const LsearchRecord& record = records[r];
    auto refuse = [&](const LsearchAlignment* a, std::size_t k, const std::string& problem) {
      std::string message = "rapport de recherche endommagé : requête n° " + std::to_string(r + 1);
      const std::string_view id = first_word(record.query_def);
      if (!id.empty()) message += " " + base::quoted_text(id);
      if (a) message += ", sujet " + base::quoted_text(a->hit_id);
      if (k) message += ", HSP n° " + std::to_string(k);
      throw base::Error(message + " : " + problem).context("lecture de " + path.string());
    };
    if (!record.unreadable.empty()) refuse(nullptr, 0, record.unreadable);
    for (const LsearchAlignment& a : record.alignments) {
      if (!a.unreadable.empty()) refuse(&a, 0, a.unreadable);
      for (std::size_t k = 0; k < a.hsps.size(); ++k)
        if (const auto problem = hsp_problem(a.hsps[k], record.query_len, a.hit_len, search))
          refuse(&a, k + 1, *problem);
    }
  }
}

}  // namespace

std::vector<LsearchRecord> parse_lsearch_xml(const std::filesystem::path& path, std::uint32_t threads) {
  const std::string text = read_file_bytes(path);
  bool valid = true;
  std::vector<LsearchRecord> records = scan_in_pieces(text, threads, &valid);
  if (!valid) throw not_utf8_error(path, text);
  if (!report_complete(text))
    throw base::Error("rapport de recherche incomplet : il ne se termine pas par </LsearchOutput> (coupé ?)")
        .context("lecture de " + path.string());
  if (auto problem = nesting_problem(text))
    throw base::Error("rapport de recherche endommagé : " + *problem).context("lecture de " + path.string());
  refuse_impossible_hsps(records, path, search_of(text));
  return records;
}

}  // namespace orvan::cardmatch
