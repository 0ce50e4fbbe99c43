// The k-mer aligner's run for each database and the reading of its result and alignment files.
#include "orvan/mutscan/hitfinder.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/mutscan/hitcore.hpp"

namespace orvan::mutscan {

namespace {

// The views point into text, which must outlive them. Blank lines are kept so that line numbers
// hold, but a final newline adds no extra line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t nl = text.find('\n', from);
    std::string_view line = text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
  return out;
}

// Gives 0 for whatever is not a decimal number that fits 32 bits, so callers cannot tell a bad
// field from a real zero: "+12" is 12, while "-1" and "4294967296" are 0.
std::uint32_t read_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  for (char c : s)
    if (c < '0' || c > '9') return 0;
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

// Reads a number independently of the locale and gives 0.0 for malformed text. The sign is taken
// off first and applied at the end, because from_chars accepts no leading '+'.
double read_f64(std::string_view s) {
  std::string_view body = s;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  std::string lower;
  for (char c : body) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  bool neg = !s.empty() && s.front() == '-';
  if (lower == "inf" || lower == "infinity") return neg ? -HUGE_VAL : HUGE_VAL;
  if (lower == "nan") return neg ? -NAN : NAN;
  // Stops a second sign here; from_chars would accept the minus left over from "--5" and the
  // result would be 5.
  if (lower.empty() || !((lower[0] >= '0' && lower[0] <= '9') || lower[0] == '.')) return 0.0;
  double v = 0.0;
  auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec != std::errc() || p != body.data() + body.size()) return 0.0;
  return neg ? -v : v;
}

// The first hit of a name keeps it bare and the second becomes "name_2". The alignment reader
// builds its names by the same rule, and the two must agree for its blocks to be found.
std::string numbered(const std::string& name, int count) {
  return count == 1 ? name : name + "_" + std::to_string(count);
}

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A file that cannot be read as UTF-8 text, a folder included, gives ok = false.
std::string read_whole(const std::filesystem::path& path, bool& ok) {
  ok = false;
  std::string text;
  try {
    text = read_whole_file(path);
  } catch (const base::Error&) {
    return {};
  }
  if (!base::utf8::is_valid(text)) return {};
  ok = true;
  return text;
}

// The end is clamped and a start beyond the text gives an empty string, since the three alignment
// texts can differ in length. The cut counts bytes and may split a character, hence the lossy
// decoding.
std::string cut(const std::string& text, std::size_t start, std::size_t end) {
  std::size_t bound = std::min(end, text.size());
  if (start >= bound) return {};
  return base::utf8::decode_lossy(std::string_view(text).substr(start, bound - start));
}

struct Pieces {
  std::string templ, query, match;
};

}  // namespace

// Works in three passes: the result rows create the hits, the alignment blocks fill the pieces of
// each hit, and the pieces are then trimmed to the part the query covers. Alignment lines without
// a matching hit are only noted in messages.
AlignerResults read_aligner_results(std::string_view result_text, const std::filesystem::path& alignment_path,
                                    std::string& messages) {
  AlignerResults out;
  OrderedMap<std::string, Pieces> pieces;
  OrderedMap<std::string, int> counters;
  std::vector<std::string_view> lines = lines_of(result_text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    std::string_view line = lines[i];
    while (true) {
      std::size_t tab = line.find('\t', from);
      fields.push_back(
          base::utf8::trim(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from)));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    // Index 5 is the highest one read from the front, so six fields are enough for the accesses
    // below.
    if (fields.size() < 6) {
      throw base::Error("ligne " + std::to_string(i + 1) + " du fichier de résultats de refhits : " +
                        std::to_string(fields.size()) + " champs au lieu de 11");
    }
    std::string name(fields[0]);
    int& count = counters[name];
    ++count;
    AlignerHit hit;
    hit.subject_name = name;
    hit.subject_length = read_u32(fields[3]);
    hit.percent_identity = read_f64(fields[4]);
    hit.percent_coverage = read_f64(fields[5]);
    // Counted from the end of the row: with 11 fields this is index 8.
    hit.depth = read_f64(fields[fields.size() - 3]);
    std::string hit_name = numbered(name, count);
    out.hits.set(hit_name, hit);
    pieces.set(hit_name, {});
  }
  // A database without hits returns here, and its alignment file is not opened.
  if (out.hits.empty()) return out;

  bool ok = false;
  // ok is not tested here. An unreadable file gives empty text, so the pieces stay empty and the
  // last loop throws for the first hit.
  std::string alignment = read_whole(alignment_path, ok);
  std::string current;
  OrderedMap<std::string, int> blocks;
  for (std::string_view line : lines_of(alignment)) {
    if (base::utf8::trim(line).empty()) continue;
    if (line.front() == '#') {
      current = std::string(base::utf8::trim(line.substr(1)));
      // Counts the blocks that share a heading, so the second "# geneA" block goes to the hit
      // "geneA_2". Lines before the first heading find no count and end up under a name with "_0".
      ++blocks[current];
      continue;
    }
    const int* count = blocks.find(current);
    std::string hit_name = current + "_" + std::to_string(count ? *count : 0);
    if (count && *count == 1) hit_name = current;
    Pieces* p = pieces.find(hit_name);
    if (!p) {
      messages += hit_name + " not in results\n";
      continue;
    }
    std::size_t tab = line.rfind('\t');
    // The sequence is what follows the last tab; an alignment wrapped over several lines is put
    // together by appending.
    std::string piece(base::utf8::trim(tab == std::string_view::npos ? line : line.substr(tab + 1)));
    if (line.substr(0, 8) == "template") {
      p->templ += piece;
    } else if (line.substr(0, 5) == "query") {
      p->query += piece;
    } else {
      p->match += piece;
    }
  }

  for (auto& [name, hit] : out.hits) {
    // The lookup cannot fail, because the first pass set both maps under the same names.
    const Pieces& p = *pieces.find(name);
    std::size_t first = p.query.find_first_not_of('-');
    std::size_t last = p.query.find_last_not_of('-');
    if (first == std::string::npos || !word_char(p.query[first]) || !word_char(p.query[last])) {
      throw base::Error("l'alignement de " + name +
                        " ne contient aucune base ; le comportement de référence s'arrête sur une erreur ici");
    }
    // The query "--ACGT-" gives start 2 and end 6: the cut is "ACGT", the length 4, subject_start
    // 3 and subject_end 7, one past the last aligned column. These count alignment columns, so
    // gaps in the template are included.
    std::size_t start = first, end = last + 1;
    hit.query_aligned = cut(p.query, start, end);
    hit.subject_aligned = cut(p.templ, start, end);
    hit.match_line = cut(p.match, start, end);
    hit.subject_start = static_cast<std::int64_t>(start + 1);
    hit.subject_end = static_cast<std::int64_t>(end + 1);
    hit.alignment_length = static_cast<std::int64_t>(end - start);
    // The untrimmed texts are stored here, unlike the cut ones in the hit.
    out.query_alignments.set(name, p.query);
    out.match_alignments.set(name, p.match);
    out.subject_alignments.set(name, p.templ);
  }
  return out;
}

// Each option and value is a separate word and no shell is involved, so paths with spaces need no
// quoting. Unset options are left out, and the extra arguments come last, split at whitespace
// without regard to quotes.
std::vector<std::string> refhits_arguments(const FinderRequest& r, const std::string& index_prefix,
                                           const std::string& output_prefix) {
  std::vector<std::string> args{"-t_db", index_prefix, "-o", output_prefix, "-e", "1.0"};
  if (r.input_2) {
    args.insert(args.end(), {"-ipe", r.input_1, *r.input_2});
  } else {
    args.insert(args.end(), {"-i", r.input_1});
  }
  if (r.min_relative_score) args.insert(args.end(), {"-mrs", float_repr(*r.min_relative_score)});
  auto number = [&](const char* option, const std::optional<std::int32_t>& v) {
    if (v) args.insert(args.end(), {option, std::to_string(*v)});
  };
  number("-gapopen", r.gap_open);
  number("-gapextend", r.gap_extend);
  number("-penalty", r.mismatch_penalty);
  number("-reward", r.match_reward);
  if (r.pairing_method) args.insert(args.end(), {"-apm", *r.pairing_method});
  // refhits knows this score preset (match 1, mismatch 3, gap 5/1, pairing reward 17,
  // relative score 0.5) under the word "-wyk"; it rejects any other spelling.
  if (r.cge_preset) args.emplace_back("-wyk");
  if (r.one_to_one) args.emplace_back("-1t1");
  if (r.mem_mode) args.emplace_back("-mem_mode");
  if (r.nanopore) args.insert(args.end(), {"-bcNano", "-mp", "20"});
  if (r.extra_arguments) {
    for (std::string_view piece : base::utf8::split_whitespace(*r.extra_arguments)) args.emplace_back(piece);
  }
  return args;
}

// Handles the databases one after another; an exception ends the whole run and the results
// gathered so far are lost.
FinderResults run_refhits(const FinderRequest& request) {
  FinderResults out;
  std::string sample_part = request.sample_name.empty() ? std::string() : "_" + request.sample_name;
  for (const std::string& db : request.databases) {
    std::filesystem::path index_prefix = request.db_path / db;
    std::filesystem::path prefix = request.out_path / ("refhits_" + db + sample_part);
    std::filesystem::path result_file = prefix.string() + ".res";
    std::filesystem::path alignment_file = prefix.string() + ".aln";
    std::error_code ec;
    // An existing result file is reused without comparing it with the request, so it has to be
    // removed before changed options take effect.
    if (std::filesystem::is_regular_file(result_file, ec)) {
      out.messages += "Found " + result_file.string() + " skipping DB.\n";
    } else {
      // The returned status is not used; whether the run worked is judged below by whether the
      // result file can be read.
      run_child(request.program_path, refhits_arguments(request, index_prefix.string(), prefix.string()), true);
    }
    bool ok = false;
    std::string result_text = read_whole(result_file, ok);
    if (!ok) {
      throw base::Error("Error: REFHITS did not run as expected.\nREFHITS finished with the following response:\n\n");
    }
    AlignerResults read = read_aligner_results(result_text, alignment_file, out.messages);
    // Tested before the hits are moved away. Every database gets an entry in hits, but only those
    // with hits get alignment entries.
    if (!read.hits.empty()) {
      out.query_alignments.set(db, std::move(read.query_alignments));
      out.match_alignments.set(db, std::move(read.match_alignments));
      out.subject_alignments.set(db, std::move(read.subject_alignments));
    }
    out.hits.set(db, std::move(read.hits));
  }
  return out;
}

}  // namespace orvan::mutscan
