/*
 * Turns tab-separated search output into hit records. The file's text is decoded, split into
 * lines, and each line is read left to right by small scanners that share one position and move it
 * past what they took. A line that does not fit the layout is dropped without a message, while a
 * file that cannot be opened throws.
 */
#include "orvan/seqtyper/lsearch_tab.hpp"

#include <fstream>
#include <sstream>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/seqtyper/scheme.hpp"

namespace orvan::seqtyper {
namespace {

bool is_word(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number that must fit in 32 bits: 4294967295 is taken, 4294967296 refused.
// Checking after each digit keeps the 64-bit total from wrapping, however long the run. On
// overflow pos stays inside the number, so the caller must give up the line.
std::optional<std::uint32_t> digits(std::string_view s, std::size_t& pos) {
  std::size_t start = pos;
  std::uint64_t v = 0;
  while (pos < s.size() && is_digit(s[pos])) {
    v = v * 10 + static_cast<std::uint64_t>(s[pos] - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

std::optional<std::string> nonblank(std::string_view s, std::size_t& pos) {
  std::size_t start = pos;
  while (pos < s.size()) {
    char c = s[pos];
    if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ') break;
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return std::string(s.substr(start, pos - start));
}

bool tab(std::string_view s, std::size_t& pos) {
  if (pos < s.size() && s[pos] == '\t') {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

// Gives offsets into t rather than copies. Text after the allele's digits is accepted here and
// left for the caller to check.
std::optional<SseqidBounds> scan_sseqid(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && is_word(t[i])) ++i;
  if (i == t.size() || i == 0 || t[i] != '.' || i + 1 >= t.size()) return std::nullopt;
  std::size_t j = i + 1;
  while (j < t.size() && is_word(t[j])) ++j;
  // Going from the right splits at the last separator that has a digit after it, so a locus may
  // itself hold underscores: in "abc.gene_1_12" p stops at 10, giving locus "gene_1" and allele
  // "12". The bound i + 2 keeps the locus from being empty.
  for (std::size_t p = j; p >= i + 2; --p) {
    if (p < t.size() && (t[p] == '_' || t[p] == '-') && p + 1 < t.size() && is_digit(t[p + 1])) {
      std::size_t k = p + 1;
      while (k < t.size() && is_digit(t[k])) ++k;
      return SseqidBounds{i, i + 1, p, p + 1, k};
    }
  }
  return std::nullopt;
}

std::optional<std::tuple<std::string, std::string, std::string>> LsearchTabHit::parse_sseqid() const {
  auto b = scan_sseqid(sseqid);
  if (!b) return std::nullopt;
  std::string_view s = sseqid;
  return std::make_tuple(std::string(s.substr(0, b->scheme_end)),
                         std::string(s.substr(b->locus_start, b->locus_end - b->locus_start)),
                         std::string(s.substr(b->allele_start, b->allele_end - b->allele_start)));
}

std::optional<LsearchTabHit> parse_line(std::string_view line) {
  auto b = scan_sseqid(line);
  // The id must run right up to a tab: "abc.gene_12x" is refused although the scan finds allele 12
  // in it.
  if (!b || b->allele_end >= line.size() || line[b->allele_end] != '\t') return std::nullopt;
  LsearchTabHit h;
  h.sseqid = std::string(line.substr(0, b->allele_end));
  std::size_t pos = b->allele_end + 1;
  auto slen = digits(line, pos);
  if (!slen || !tab(line, pos)) return std::nullopt;
  auto length = digits(line, pos);
  if (!length || !tab(line, pos)) return std::nullopt;
  auto nident = digits(line, pos);
  if (!nident || !tab(line, pos)) return std::nullopt;
  auto qseqid = nonblank(line, pos);
  if (!qseqid || !tab(line, pos)) return std::nullopt;
  auto qstart = digits(line, pos);
  if (!qstart || !tab(line, pos)) return std::nullopt;
  auto qend = digits(line, pos);
  if (!qend || !tab(line, pos)) return std::nullopt;
  auto qseq = nonblank(line, pos);
  if (!qseq || !tab(line, pos)) return std::nullopt;
  // The last field read; whatever follows it on the line is ignored.
  auto sstrand = nonblank(line, pos);
  if (!sstrand) return std::nullopt;
  h.slen = *slen;
  h.length = *length;
  h.nident = *nident;
  h.qseqid = std::move(*qseqid);
  h.qstart = *qstart;
  h.qend = *qend;
  h.qseq = std::move(*qseq);
  h.sstrand = std::move(*sstrand);
  return h;
}

std::vector<LsearchTabHit> parse_lsearch_tab_str(std::string_view text) {
  std::vector<LsearchTabHit> hits;
  for (auto line : split_lines(text))
    if (auto h = parse_line(line)) hits.push_back(std::move(*h));
  return hits;
}

std::vector<LsearchTabHit> parse_lsearch_tab(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw base::Error("No such file or directory").context("lecture " + path.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string text = base::utf8::decode_lossy(std::move(ss).str());
  return parse_lsearch_tab_str(text);
}

}  // namespace orvan::seqtyper
