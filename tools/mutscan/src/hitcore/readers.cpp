// Readers of the search's XML report and of FASTA files.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/mutscan/hitcore.hpp"

namespace orvan::mutscan {

namespace {

std::uint32_t read_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint32_t v = 0;
  for (char c : s)
    if (c < '0' || c > '9') return 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}

double read_f64(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0.0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return 0.0;
  return v;
}

[[noreturn]] void malformed(const std::string& what, std::size_t at) {
  throw base::Error("XML mal formé : " + what + " (octet " + std::to_string(at) + ")");
}

// Character data with its character and entity references decoded; an unknown entity or a
// reference to no character is a fault of the report. `at` is the offset of `raw` in the report.
std::string decode_text(std::string_view raw, std::size_t at) {
  std::string out;
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    std::size_t semi = raw.find(';', amp + 1);
    if (semi == std::string_view::npos) malformed("« & » sans « ; »", at + amp);
    std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "amp") {
      out += '&';
    } else if (name == "apos") {
      out += '\'';
    } else if (name == "quot") {
      out += '"';
    } else if (name.size() > 1 && name.front() == '#') {
      const bool hex = name[1] == 'x';
      std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      const bool is_char = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
      if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() || !is_char)
        malformed("référence de caractère invalide &" + std::string(name) + ";", at + amp);
      base::utf8::append_code_point(out, cp);
    } else {
      malformed("entité inconnue &" + std::string(name) + ";", at + amp);
    }
    i = semi + 1;
  }
  return out;
}

// The report's fields, by element name, stored from the text of the element being read.
struct ReportState {
  std::vector<ReportQuery> out;
  ReportQuery query;
  ReportHit hit;
  ReportPair pair;

  void text(std::string_view element, std::string value) {
    if (element == "Iteration_query-ID")
      query.query_id = std::move(value);
    else if (element == "Iteration_query-def")
      query.query_def = std::move(value);
    else if (element == "Iteration_query-len")
      query.query_len = read_u32(value);
    else if (element == "Hit_id")
      hit.hit_id = std::move(value);
    else if (element == "Hit_def")
      hit.hit_def = std::move(value);
    else if (element == "Hit_len")
      hit.hit_len = read_u32(value);
    else if (element == "Hsp_qseq")
      pair.query_text = std::move(value);
    else if (element == "Hsp_hseq")
      pair.subject_text = std::move(value);
    else if (element == "Hsp_midline")
      pair.match_text = std::move(value);
    else if (element == "Hsp_evalue")
      pair.evalue = read_f64(value);
    else if (element == "Hsp_bit-score")
      pair.bit_score = read_f64(value);
    else if (element == "Hsp_query-from")
      pair.query_from = read_u32(value);
    else if (element == "Hsp_query-to")
      pair.query_to = read_u32(value);
    else if (element == "Hsp_hit-from")
      pair.hit_from = read_u32(value);
    else if (element == "Hsp_hit-to")
      pair.hit_to = read_u32(value);
    else if (element == "Hsp_identity")
      pair.identity = read_u32(value);
    else if (element == "Hsp_align-len")
      pair.align_len = read_u32(value);
    else if (element == "Hsp_gaps")
      pair.gaps = read_u32(value);
  }
  void start(std::string_view element) {
    if (element == "Iteration")
      query = ReportQuery{};
    else if (element == "Hit")
      hit = ReportHit{};
  }
  void end(std::string_view element) {
    if (element == "Hsp") {
      hit.pairs.push_back(std::move(pair));
      pair = ReportPair{};
    } else if (element == "Hit") {
      query.hits.push_back(std::move(hit));
      hit = ReportHit{};
    } else if (element == "Iteration") {
      out.push_back(std::move(query));
      query = ReportQuery{};
    }
  }
};

bool is_name_end(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>'; }

}  // namespace

// The report read as a stream of tags and texts: a record is taken when its end tag comes, so a
// report that stops early keeps the records that were complete; comments, CDATA sections,
// declarations and instructions are skipped.
std::vector<ReportQuery> read_search_report(std::string_view text) {
  ReportState state;
  std::string current;  // the element whose text is stored; cleared by every end tag
  std::vector<std::string_view> open;
  const std::size_t n = text.size();
  std::size_t i = 0;
  auto skip_to = [&](std::string_view close, std::size_t from, const char* what) {
    std::size_t at = text.find(close, from);
    if (at == std::string_view::npos) malformed(what, i);
    i = at + close.size();
  };
  while (i < n) {
    if (text[i] != '<') {
      std::size_t next = std::min(text.find('<', i), n);
      std::string decoded = decode_text(text.substr(i, next - i), i);
      if (!current.empty()) state.text(current, std::move(decoded));
      i = next;
      continue;
    }
    std::string_view rest = text.substr(i);
    if (rest.starts_with("<!--")) {
      skip_to("-->", i + 4, "commentaire non fermé");
    } else if (rest.starts_with("<![CDATA[")) {
      skip_to("]]>", i + 9, "section CDATA non fermée");
    } else if (rest.starts_with("<?")) {
      skip_to("?>", i + 2, "instruction non fermée");
    } else if (rest.starts_with("<!")) {
      // A declaration (the document type), with its quoted texts and bracketed subset.
      std::size_t j = i + 2;
      int depth = 0;
      char quote = 0;
      for (; j < n; ++j) {
        char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '[') {
          ++depth;
        } else if (c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
      if (j >= n) malformed("déclaration non fermée", i);
      i = j + 1;
    } else if (rest.starts_with("</")) {
      std::size_t close = text.find('>', i + 2);
      if (close == std::string_view::npos) malformed("balise non fermée", i);
      std::string_view name = base::utf8::trim_end(text.substr(i + 2, close - i - 2));
      if (open.empty()) malformed("balise fermante </" + std::string(name) + "> sans balise ouvrante", i);
      if (open.back() != name) {
        malformed("balise fermante </" + std::string(name) + "> au lieu de </" + std::string(open.back()) + ">", i);
      }
      open.pop_back();
      state.end(name);
      current.clear();
      i = close + 1;
    } else {
      std::size_t j = i + 1;
      char quote = 0;
      for (; j < n; ++j) {
        char c = text[j];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (j >= n) malformed("balise non fermée", i);
      std::size_t name_end = i + 1;
      while (name_end < j && !is_name_end(text[name_end])) ++name_end;
      std::string_view name = text.substr(i + 1, name_end - i - 1);
      if (name.empty()) malformed("nom d'élément manquant", i);
      // An empty element tag is neither a start nor an end: the records follow start and end tags.
      if (text[j - 1] != '/') {
        open.push_back(name);
        state.start(name);
        current = name;
      }
      i = j + 1;
    }
  }
  return std::move(state.out);
}

std::string compressed_reason(base::Compression compression) {
  return base::compressed_input_reason_fr(compression, "mutscan", "des fichiers non compressés");
}

std::string not_text_reason(std::string_view bytes) {
  const auto packed = base::detect_compression(bytes);
  return packed == base::Compression::none ? "texte UTF-8 invalide" : compressed_reason(packed);
}

std::string read_whole_file(const std::filesystem::path& path) {
  int fd = -1;
  try {
    fd = base::open_input_descriptor(path);
  } catch (const base::InputError& e) {
    throw base::Error(e.reason);
  }
  // The system's own reason for a failed read is kept: a folder opens, then its read fails.
  std::string out;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      ::close(fd);
      throw base::Error(std::strerror(err));
    }
  }
  ::close(fd);
  return out;
}

std::vector<FastaRecord> read_fasta_records(const std::filesystem::path& path) {
  std::string text;
  try {
    text = read_whole_file(path);
  } catch (const base::Error& e) {
    throw base::Error("lecture de " + path.string() + ": " + e.root());
  }
  if (!base::utf8::is_valid(text)) throw base::Error("lecture de " + path.string() + ": " + not_text_reason(text));
  // Lines before the first header begin the first record's sequence; blanks around sequence
  // lines are dropped.
  // Blanks inside a line are no bases, as for the searches that place the hits this reading extends.
  const base::FastxOptions tolerant{.sequence_before_header = true,
                                    .sequence_line = [](std::string_view line) { return base::utf8::trim(line); },
                                    .drop_blanks = true};
  base::FastxReader reader(base::memory_input(std::move(text)), path.string(), 1 << 20, tolerant);
  std::vector<FastaRecord> out;
  base::SeqRecord r;
  while (reader.next(r)) out.push_back({r.name, r.seq});
  return out;
}

// Only the four capitals complement; lower case, N and gaps stay as they are.
std::string reverse_complement(std::string_view text) {
  static constexpr auto kTable =
      base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  return base::nucleotide::reverse_complement(text, kTable);
}

}  // namespace orvan::mutscan
