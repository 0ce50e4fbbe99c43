// Search result XML scanner: knows the twenty-one elements the models read, skips the rest.
#include "orvan/cardmatch/lsearch_xml.hpp"

#include <optional>

#include "core/text_io.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/fields.hpp"

namespace orvan::cardmatch {
namespace {

std::uint64_t parse_u64_lenient(std::string_view t) { return parse_unsigned(trim(t)).value_or(0); }
double parse_real_lenient(std::string_view t) { return parse_real(trim(t)).value_or(0.0); }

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
        record->query_len = parse_u64_lenient(text);
    } else if (name.starts_with("Hit_")) {
      if (!alignment) return;
      if (name == "Hit_id")
        alignment->hit_id = text;
      else if (name == "Hit_def")
        alignment->hit_def = text;
      else if (name == "Hit_accession")
        alignment->hit_accession = text;
      else if (name == "Hit_len")
        alignment->hit_len = parse_u64_lenient(text);
    } else if (name.starts_with("Hsp_")) {
      if (!hsp) return;
      if (name == "Hsp_bit-score")
        hsp->bit_score = parse_real_lenient(text);
      else if (name == "Hsp_evalue")
        hsp->evalue = parse_real_lenient(text);
      else if (name == "Hsp_identity")
        hsp->identity = parse_u64_lenient(text);
      else if (name == "Hsp_align-len")
        hsp->align_len = parse_u64_lenient(text);
      else if (name == "Hsp_query-from")
        hsp->query_from = parse_i64(text);
      else if (name == "Hsp_query-to")
        hsp->query_to = parse_i64(text);
      else if (name == "Hsp_hit-from")
        hsp->hit_from = parse_i64(text);
      else if (name == "Hsp_hit-to")
        hsp->hit_to = parse_i64(text);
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

std::vector<LsearchRecord> parse_lsearch_xml_string(std::string_view text) {
  Scanner s;
  std::string buffer;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '<') {
      if (pos + 1 < text.size() && (text[pos + 1] == '?' || text[pos + 1] == '!')) {
        std::size_t close = text.find('>', pos + 1);
        if (close == std::string_view::npos) break;
        pos = close + 1;
        continue;
      }
      std::size_t close = text.find('>', pos + 1);
      if (close == std::string_view::npos) break;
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
  return std::move(s.finished);
}

std::vector<LsearchRecord> parse_lsearch_xml(const std::filesystem::path& path) {
  return parse_lsearch_xml_string(read_utf8_file(path));
}

}  // namespace orvan::cardmatch
