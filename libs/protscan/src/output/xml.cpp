// The XML report: header, one Iteration per query with its hits and HSPs, and its numbers.
#include <cmath>
#include <limits>

#include "orvan/base/numfmt.hpp"
#include "orvan/protscan/output.hpp"

namespace orvan::protscan {

namespace {

// Builds the XML report as string fragments that are well formed only when joined in the right
// order. xml_header comes first and leaves the list of iterations open. Each query then takes
// xml_query_intro, an xml_hit_open per hit followed by an xml_hsp for each of its alignments, and
// xml_query_epilog. Nothing remembers which tags are open: the hit index alone decides whether a
// previous hit has to be closed.
std::string integer(std::int64_t v) { return std::to_string(v); }

bool is_hit_separator(char c) {
  // Without the cast, bytes past ASCII would be negative where char is signed, and the range test
  // relies on plain values from 0 to 255.
  const auto u = static_cast<unsigned char>(c);
  return u == 1 || (u >= 7 && u <= 13) || u == 32;
}

void line(std::string& out, int spaces, std::string_view text) {
  out.append(static_cast<std::size_t>(spaces), ' ');
  out += text;
  out += '\n';
}

// Name and value are written as they come, so text that may hold markup characters has to pass
// through xml_escape first.
void element(std::string& out, int spaces, std::string_view name, std::string_view value) {
  out.append(static_cast<std::size_t>(spaces), ' ');
  out += '<';
  out += name;
  out += '>';
  out += value;
  out += "</";
  out += name;
  out += ">\n";
}

}  // namespace

// Only the low five bits count, so flags above them do not change the letter. The table has 26
// entries; codes 26 to 31 would run past it and become 'X', as does -1, which masks to 31.
char residue_letter(std::int8_t code) {
  const auto c = static_cast<std::uint8_t>(code) & 31;
  return c > 25 ? 'X' : "ARNDCQEGHILKMFPSTWYVBJZX*_"[c];
}

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Gives the position and length of the first break between joined titles, or nothing for a single
// title. The break is either a byte 1 or " >": "ab >cd" gives position 2 and length 2.
std::optional<std::pair<std::size_t, std::size_t>> split_titles(std::string_view text) {
  const std::size_t a = text.find('\x01');
  const std::size_t b = text.find(" >");
  if (a == std::string_view::npos && b == std::string_view::npos) return std::nullopt;
  if (b == std::string_view::npos || (a != std::string_view::npos && a <= b)) return std::make_pair(a, std::size_t{1});
  return std::make_pair(b, std::size_t{2});
}

// Splits first and escapes each piece afterwards, since escaping would turn the '>' of a break
// into "&gt;" and hide it. The separator is not escaped here, so callers pass it ready for XML.
// With " &gt;", the title "a >b" becomes "a &gt;b".
std::string xml_title(std::string_view title, bool all_titles, std::string_view separator) {
  std::string out;
  std::string_view rest = title;
  bool first = true;
  while (true) {
    const auto sep = split_titles(rest);
    const std::string_view piece = sep ? rest.substr(0, sep->first) : rest;
    if (!first) out += separator;
    out += xml_escape(piece);
    first = false;
    // Without all_titles only the first title is kept, and the separator is never used.
    if (!sep || !all_titles) break;
    rest = rest.substr(sep->first + sep->second);
  }
  return out;
}

// Reduces a sequence identifier to its bare accession. UniRef90_P12345 gives P12345, and so does
// sp|P12345|NAME. In gi|12|ref|NP_1.2| the leading number pair is dropped first, then the text
// between the next bars is taken and its version cut, which leaves NP_1.
std::string xml_accession(std::string_view id) {
  std::string_view s = id;
  if (s.size() >= 6 && s.substr(0, 6) == "UniRef") {
    if (const auto u = s.find('_'); u != std::string_view::npos) s = s.substr(u + 1);
  } else if (s.find('|') != std::string_view::npos) {
    if (s.substr(0, 3) == "gi|") {
      const auto second = s.find('|', 3);
      if (second != std::string_view::npos) s = s.substr(second + 1);
    }
    if (const auto bar = s.find('|'); bar != std::string_view::npos) s = s.substr(bar + 1);
    if (const auto bar = s.find('|'); bar != std::string_view::npos) s = s.substr(0, bar);
  }
  // This applies to every form of identifier, with or without bars, and cuts at the last dot only.
  if (const auto dot = s.rfind('.'); dot != std::string_view::npos) s = s.substr(0, dot);
  return std::string(s);
}

std::string c_exp(double x, int decimals) { return base::format_e(x, decimals); }

std::string c_g6(double x) {
  if (x == 0) return "0";
  return base::format_g(x, 6);
}

// Zero gets its own spelling instead of an exponent form; other values carry two decimals.
std::string format_e_protscan(double x) { return x == 0 ? "0.0" : c_exp(x, 2); }

std::string format_double_protscan(double x) {
  // Converting a double outside the integer range is undefined, so such values are pinned to the
  // limits and NaN becomes 0.
  auto saturate = [](double v) -> std::int64_t {
    if (std::isnan(v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
  };
  // Scores from 100 up lose their fraction by rounding down: 123.9 gives "123". Smaller ones are
  // rounded to tenths and split with integer arithmetic: 57.26 becomes 573 and prints as "57.3".
  if (x >= 100) return std::to_string(saturate(std::floor(x)));
  const std::int64_t v = saturate(std::round(x * 10));
  return std::to_string(v / 10) + "." + std::to_string(v % 10);
}

std::string xml_header(const XmlHeaderInfo& info) {
  std::string out;
  line(out, 0, "<?xml version=\"1.0\"?>");
  line(out, 0,
       "<!DOCTYPE LsearchOutput PUBLIC \"-//NCBI//NCBI LsearchOutput/EN\" "
       "\"NCBI_LsearchOutput.dtd\">");
  line(out, 0, "<LsearchOutput>");
  element(out, 2, "LsearchOutput_program", info.program);
  element(out, 2, "LsearchOutput_version", info.version);
  element(out, 2, "LsearchOutput_reference",
          "ORVAN ARG VIVADURIR team (2026), &quot;protscan: sensitive protein search with spaced seeds, vector "
          "ranking and banded traceback&quot;, ORVAN technical notes 4:1-12.");
  element(out, 2, "LsearchOutput_db", info.database);
  element(out, 2, "LsearchOutput_query-ID", "Query_1");
  std::string def = xml_escape(info.query_def);
  // Cutting after the escape is fine because xml_escape leaves byte 1 alone and never puts it
  // inside an entity. Only the title before it stays.
  if (const auto cut = def.find('\x01'); cut != std::string::npos) def.resize(cut);
  element(out, 2, "LsearchOutput_query-def", def);
  element(out, 2, "LsearchOutput_query-len", std::to_string(info.query_length));
  line(out, 2, "<LsearchOutput_param>");
  line(out, 4, "<Parameters>");
  element(out, 6, "Parameters_matrix", info.matrix);
  element(out, 6, "Parameters_expect", c_g6(info.expect));
  element(out, 6, "Parameters_gap-open", integer(info.gap_open));
  element(out, 6, "Parameters_gap-extend", integer(info.gap_extend));
  element(out, 6, "Parameters_filter", "F");
  line(out, 4, "</Parameters>");
  line(out, 2, "</LsearchOutput_param>");
  line(out, 0, "<LsearchOutput_iterations>");
  return out;
}

// The index counts from zero and is shown from one, so index 0 becomes Query_1. Iteration and
// Iteration_hits stay open until xml_query_epilog.
std::string xml_query_intro(std::uint64_t query_index, std::string_view title, std::size_t length) {
  const std::string n = std::to_string(query_index + 1);
  std::string out;
  line(out, 0, "<Iteration>");
  element(out, 2, "Iteration_iter-num", n);
  element(out, 2, "Iteration_query-ID", "Query_" + n);
  element(out, 2, "Iteration_query-def", xml_title(title, false, ""));
  element(out, 2, "Iteration_query-len", std::to_string(length));
  line(out, 0, "<Iteration_hits>");
  return out;
}

std::string xml_hit_open(std::size_t hit_index, std::uint32_t ordinal, std::string_view subject_title,
                         std::size_t subject_length, bool blord_format) {
  std::string out;
  // Every hit after the first closes the one before it, and the last is left to xml_query_epilog.
  // Indexes must therefore start at 0 for each query, and a hit's alignments must be written
  // before the next hit opens.
  if (hit_index > 0) {
    line(out, 2, "</Hit_hsps>");
    line(out, 0, "</Hit>");
  }
  line(out, 0, "<Hit>");
  element(out, 2, "Hit_num", std::to_string(hit_index + 1));
  std::size_t sep = 0;
  while (sep < subject_title.size() && !is_hit_separator(subject_title[sep])) ++sep;
  const std::string_view identifier = subject_title.substr(0, sep);
  // The test is needed because substr throws when asked to start past the end, which would happen
  // for a title without a separator.
  const std::string_view rest = sep < subject_title.size() ? subject_title.substr(sep + 1) : std::string_view{};
  // With the ordinal form the identifier is a generated number, so the definition keeps the whole
  // title. Otherwise the first word becomes the identifier and only the rest is the definition.
  // The accession comes from the first word either way.
  if (blord_format) {
    element(out, 2, "Hit_id", "gnl|LS_ORD_ID|" + std::to_string(ordinal));
    element(out, 2, "Hit_def", xml_title(subject_title, true, " &gt;"));
  } else {
    element(out, 2, "Hit_id", xml_escape(identifier));
    element(out, 2, "Hit_def", xml_title(rest, true, " &gt;"));
  }
  element(out, 2, "Hit_accession", xml_escape(xml_accession(identifier)));
  element(out, 2, "Hit_len", std::to_string(subject_length));
  line(out, 2, "<Hit_hsps>");
  return out;
}

// Rebuilds the two aligned rows and the middle line from the transcript, starting at the range
// begins. The sequences must be the ones those ranges index, as residues are fetched without a
// bounds check.
std::string xml_hsp(const Hsp& hsp, std::size_t hsp_index, Residues query, Residues subject,
                    const ScoreMatrix& matrix) {
  std::string qline, sline, mid;
  qline.reserve(hsp.transcript.size());
  sline.reserve(hsp.transcript.size());
  mid.reserve(hsp.transcript.size());
  std::size_t qi = static_cast<std::size_t>(hsp.query_range.begin),
              si = static_cast<std::size_t>(hsp.subject_range.begin);
  for (const std::uint8_t op : hsp.transcript) {
    if (op == 'M' || op == 'X') {
      const char q = residue_letter(query[qi]), s = residue_letter(subject[si]);
      qline += q;
      sline += s;
      // The printed letters decide here, not the transcript letter, so 'M' and 'X' are treated
      // alike: equal letters are repeated, and a differing pair gets '+' only for a score above
      // zero.
      if (q == s)
        mid += q;
      else
        mid += matrix.row(static_cast<std::uint8_t>(query[qi]))[static_cast<std::uint8_t>(subject[si]) & 31] > 0 ? '+'
                                                                                                                 : ' ';
      ++qi, ++si;
    } else if (op == 'D') {
      qline += residue_letter(query[qi++]);
      sline += '-';
      mid += ' ';
    } else if (op == 'I') {
      qline += '-';
      sline += residue_letter(subject[si++]);
      mid += ' ';
    }
  }
  std::string out;
  line(out, 4, "<Hsp>");
  element(out, 6, "Hsp_num", std::to_string(hsp_index + 1));
  element(out, 6, "Hsp_bit-score", format_double_protscan(hsp.bit_score));
  element(out, 6, "Hsp_score", integer(hsp.score));
  element(out, 6, "Hsp_evalue", format_e_protscan(hsp.evalue));
  // Starts move up by one and ends stay, so [4, 10) is reported as 5 to 10.
  element(out, 6, "Hsp_query-from", integer(hsp.query_range.begin + 1));
  element(out, 6, "Hsp_query-to", integer(hsp.query_range.end));
  element(out, 6, "Hsp_hit-from", integer(hsp.subject_range.begin + 1));
  element(out, 6, "Hsp_hit-to", integer(hsp.subject_range.end));
  element(out, 6, "Hsp_query-frame", "0");
  element(out, 6, "Hsp_hit-frame", "0");
  element(out, 6, "Hsp_identity", integer(hsp.identities));
  element(out, 6, "Hsp_positive", integer(hsp.positives));
  element(out, 6, "Hsp_gaps", integer(hsp.gaps));
  element(out, 6, "Hsp_align-len", integer(hsp.length));
  element(out, 9, "Hsp_qseq", qline);
  element(out, 9, "Hsp_hseq", sline);
  element(out, 6, "Hsp_midline", mid);
  line(out, 4, "</Hsp>");
  return out;
}

// Closes the last hit without a test, so it relies on at least one xml_hit_open having come before
// it for this query. After that it ends the hit list, adds the database statistics and closes the
// iteration.
std::string xml_query_epilog(std::uint64_t db_sequences, std::uint64_t db_letters, double kappa, double lambda) {
  std::string out;
  line(out, 2, "</Hit_hsps>");
  line(out, 0, "</Hit>");
  line(out, 0, "</Iteration_hits>");
  line(out, 2, "<Iteration_stat>");
  line(out, 4, "<Statistics>");
  element(out, 6, "Statistics_db-num", std::to_string(db_sequences));
  element(out, 6, "Statistics_db-len", std::to_string(db_letters));
  element(out, 6, "Statistics_hsp-len", "0");
  element(out, 6, "Statistics_eff-space", "0");
  element(out, 6, "Statistics_kappa", base::format_fixed(kappa, 6));
  element(out, 6, "Statistics_lambda", base::format_fixed(lambda, 6));
  element(out, 6, "Statistics_entropy", "0");
  line(out, 4, "</Statistics>");
  line(out, 2, "</Iteration_stat>");
  line(out, 0, "</Iteration>");
  return out;
}

}  // namespace orvan::protscan
