/*
 * Turns BED and GTF lines into features with 1-based inclusive coordinates and cuts the matching
 * windows out of sequence records. The readers drop unwanted chromosomes before they check any
 * number, and a malformed line that passes the filters ends the read with an exception. Features
 * grouped by chromosome then go to subseq_by_bed or subseq_by_gtf, which find the group equal to
 * the record's identifier and hand its features one by one to write_piece. That step places the
 * flanks, clips the window to the sequence, turns minus-strand pieces round and writes them
 * through write_record. Plain regions take a separate path through parse_integer and subseq_pair,
 * where negative ends count from the end of the sequence.
 */
#include "subseq_features.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <orvan/base/error.hpp>
#include <orvan/base/utf8.hpp>

#include "../command.hpp"
#include "../config.hpp"
#include "search_text.hpp"
#include "split_parts.hpp"

namespace orvan::molbench {

namespace {

// Takes one optional sign followed by decimal digits whose value fits in 64 signed bits; an empty
// text or a lone sign fails. The digits are checked by hand because strtoll alone would skip
// leading blanks and stop quietly at a stray character. The readers rely on this check when they
// convert the same text without looking at errors.
bool is_integer(const std::string& t) {
  std::size_t i = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return false;
  for (std::size_t j = i; j < t.size(); ++j)
    if (t[j] < '0' || t[j] > '9') return false;
  // strtoll reports overflow through errno and leaves it alone on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  std::strtoll(t.c_str(), nullptr, 10);
  return errno != ERANGE;
}

bool is_float(const std::string& t) {
  // strtod skips leading white space, so the end check below would let " 1.5" through.
  if (t.empty() || std::isspace(static_cast<unsigned char>(t[0]))) return false;
  const std::string w = ascii_lower(t[0] == '+' || t[0] == '-' ? t.substr(1) : t);
  if (w == "inf" || w == "infinity" || w == "nan") return true;
  // No hexadecimal form, nor a NaN with a payload ("nan(1)"): the words stand alone.
  if (w.find_first_of("xp(") != std::string::npos) return false;
  char* end = nullptr;
  std::strtod(t.c_str(), &end);
  // strtod stops at the first character it cannot use: "1.5abc" leaves `end` at the "a" and fails.
  return *end == '\0';
}

// Opens a feature file after checking that it exists; lines lose their CR/LF ends.
std::unique_ptr<LineReader> open_features(const std::string& path) {
  struct stat st {};
  // Only a missing file is reported here; any other stat failure is left to open_text_reader. "-"
  // is not looked up as a path.
  if (path != "-" && ::stat(path.c_str(), &st) != 0 && errno == ENOENT)
    throw base::Error(split::path_error("stat", path, errno));
  return open_text_reader(path);
}

// Returns false at the end of the input. The UTF-8 check comes before the callers' filters, so a
// bad byte ends the read even in a comment line or a line of an unwanted chromosome.
bool next_line(LineReader& in, std::string& line) {
  if (!in.getline(line)) return false;
  if (!base::utf8::is_valid(line)) throw base::Error("stream did not contain valid UTF-8");
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return true;
}

// Maps each byte to its complement. The table starts as the identity, so bytes without a pair,
// such as N or a gap, stay as they are, and an alphabet that is neither DNA nor RNA changes
// nothing.
std::array<char, 256> complement_table(std::string_view alphabet) {
  std::array<char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<char>(i);
  const bool dna = alphabet == "DNA" || alphabet == "DNAredundant";
  const bool rna = alphabet == "RNA" || alphabet == "RNAredundant";
  if (!dna && !rna) return t;
  std::vector<std::pair<char, char>> pairs = {{'A', rna ? 'U' : 'T'}, {'C', 'G'}};
  if (alphabet.ends_with("redundant")) pairs.insert(pairs.end(), {{'R', 'Y'}, {'K', 'M'}, {'B', 'V'}, {'D', 'H'}});
  for (auto [x, y] : pairs)
    for (int lowercase = 0; lowercase < 2; ++lowercase) {
      // In ASCII a lower-case letter is its capital plus 32, so the case of the sequence survives.
      const char a = static_cast<char>(x + (lowercase ? 32 : 0)), b = static_cast<char>(y + (lowercase ? 32 : 0));
      t[static_cast<unsigned char>(a)] = b;
      t[static_cast<unsigned char>(b)] = a;
    }
  return t;
}

}  // namespace

std::int64_t parse_integer(const std::string& text) {
  // Read from the left: the first fault met names the reason, so a run of digits that overflows
  // before a stray character is out of range.
  auto fail = [&](const char* reason) {
    return base::Error("strconv.Atoi: parsing " + search::quote(text) + ": " + reason);
  };
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) i = 1;
  if (i == text.size()) throw fail("invalid syntax");
  // The negative range reaches one further than the positive one: 9223372036854775808 is accepted
  // only after a minus sign.
  const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
  std::uint64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') throw fail("invalid syntax");
    const auto d = static_cast<std::uint64_t>(text[i] - '0');
    // Tests v * 10 + d <= limit without computing it, as the product could wrap. With the positive
    // limit and v = 922337203685477580, d = 7 passes and d = 8 is out of range.
    if (v > (limit - d) / 10) throw fail("value out of range");
    v = v * 10 + d;
  }
  // Negated while still unsigned, since the magnitude of the smallest value does not fit a signed
  // 64-bit integer.
  return negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
}

// Lines with fewer than three columns are skipped silently, as are comments and browser or track
// lines. An empty `chrs` keeps every chromosome; otherwise names must match exactly, case
// included.
std::vector<BedFeature> read_bed_filtered(const std::string& path, const std::vector<std::string>& chrs) {
  auto in = open_features(path);
  std::vector<BedFeature> out;
  std::string line;
  while (next_line(*in, line)) {
    if (line.empty() || line[0] == '#' || line.starts_with("browser") || line.starts_with("track")) continue;
    const auto c = split_on(line, '\t');
    if (c.size() < 3) continue;
    if (!chrs.empty() && std::find(chrs.begin(), chrs.end(), c[0]) == chrs.end()) continue;
    if (!is_integer(c[1])) throw base::Error(c[0] + ": bad start: " + c[1]);
    if (!is_integer(c[2])) throw base::Error(c[0] + ": bad end: " + c[2]);
    std::int64_t s = std::strtoll(c[1].c_str(), nullptr, 10), e = std::strtoll(c[2].c_str(), nullptr, 10);
    if (s == e)
      throw base::Error(c[0] + ": start (" + std::to_string(s) + ") should not be equal to end (" + std::to_string(e) +
                        ")");
    BedFeature f;
    f.chromosome = c[0];
    if (c.size() >= 4) f.name = c[3];
    if (c.size() >= 6) {
      if (c[5] != "." && c[5] != "-" && c[5] != "+") throw base::Error("bad strand: " + c[5]);
      if (c[5] == "+" && s > e)
        throw base::Error(c[0] + ": start (" + c[1] + ") should be < end (" + c[2] + ") when the strand is \"+\"");
      f.strand = c[5];
    }
    // A reversed interval without a "+" strand is read as a minus-strand feature: 20 to 10 becomes
    // 10 to 20 on "-", even if the strand column held ".".
    if (s > e) {
      std::swap(s, e);
      f.strand = "-";
    }
    // From 0-based half-open to 1-based inclusive: columns 10 and 20 give 11 to 20, still ten
    // bases. The start is below the end by now, so adding one cannot overflow.
    f.start = s + 1;
    f.end = e;
    out.push_back(std::move(f));
  }
  return out;
}

// Keeps lines of exactly nine columns. Unlike the BED reader, it compares chromosome names without
// regard to case, and feature types likewise; an empty list lets everything pass.
std::vector<GtfFeature> read_gtf_filtered(const std::string& path, const std::vector<std::string>& chrs_in,
                                          const std::vector<std::string>& features_in,
                                          const std::vector<std::string>& tags_in) {
  auto lower_all = [](std::vector<std::string> v) {
    for (auto& s : v) s = ascii_lower(s);
    return v;
  };
  const auto chrs = lower_all(chrs_in), features = lower_all(features_in), tags = lower_all(tags_in);
  auto in = open_features(path);
  std::vector<GtfFeature> out;
  std::string line;
  while (next_line(*in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto c = split_on(line, '\t');
    if (c.size() != 9) continue;
    if (!chrs.empty() && std::find(chrs.begin(), chrs.end(), ascii_lower(c[0])) == chrs.end()) continue;
    if (!features.empty() && std::find(features.begin(), features.end(), ascii_lower(c[2])) == features.end()) continue;
    if (!is_integer(c[3])) throw base::Error(c[0] + ": bad start: " + c[3]);
    if (!is_integer(c[4])) throw base::Error(c[0] + ": bad end: " + c[4]);
    std::int64_t s = std::strtoll(c[3].c_str(), nullptr, 10), e = std::strtoll(c[4].c_str(), nullptr, 10);
    if (c[5] != "." && !is_float(c[5])) throw base::Error(c[0] + ": bad score: " + c[5]);
    if (c[6] != "." && c[6] != "+" && c[6] != "-") throw base::Error(c[0] + ": illegal strand: " + c[6]);
    if (c[6] == "+" && e < s)
      throw base::Error(c[0] + ": start (" + c[3] + ") should be < end (" + c[4] + ") when the strand is \"+\"");
    // A reversed "+" feature has already thrown, and one with strand "." keeps its ends as given.
    if (c[6] == "-" && e < s) std::swap(s, e);
    // Frame and score are validated but not stored in the feature.
    if (c[7] != ".") {
      if (!is_integer(c[7])) throw base::Error(c[0] + ": bad frame: " + c[7]);
      const long long fr = std::strtoll(c[7].c_str(), nullptr, 10);
      if (fr < 0 || fr > 2) throw base::Error(c[0] + ": illegal frame: " + std::to_string(fr));
    }
    // Names keep the case of the file, which matters because subseq_by_gtf compares the chromosome
    // with the record's identifier exactly.
    GtfFeature f{c[0], c[2], c[6], {}, s, e};
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
      const std::size_t p = c[8].find("; ", start);
      pieces.push_back(c[8].substr(start, p == std::string::npos ? std::string::npos : p - start));
      if (p == std::string::npos) break;
      start = p + 2;
    }
    for (std::size_t i = 0; pieces.size() >= 2 && i + 1 < pieces.size(); ++i) {
      const std::string& piece = pieces[i];
      const std::size_t sp = piece.find(' ');
      const std::string key = piece.substr(0, sp);
      if (std::find(tags.begin(), tags.end(), key) == tags.end()) continue;
      std::string value;
      if (sp != std::string::npos) {
        const std::string rest = piece.substr(sp + 1);
        // Removes one byte at each end, normally the quotes: "ABC" in quotes gives ABC. With fewer
        // than three bytes nothing would remain, so the value stays empty.
        if (rest.size() >= 3) value = rest.substr(1, rest.size() - 2);
      }
      // For an unquoted value the cut may split a multi-byte character, hence the lossy decoding
      // of a line that was valid as a whole.
      f.attributes.emplace_back(key, base::utf8::decode_lossy(value));
    }
    out.push_back(std::move(f));
  }
  return out;
}

// Follows the same region rule as faix_span, so streamed and indexed input agree; change both
// together. With ten bases, -3 to -1 becomes 8 to 10, and 2 to 0 runs from 2 to the end. A region
// outside the sequence gives an empty text without quality.
std::pair<std::string, std::optional<std::string>> subseq_pair(std::string_view seq,
                                                               const std::optional<std::string>& qual,
                                                               std::int64_t start, std::int64_t end) {
  const auto L = static_cast<std::int64_t>(seq.size());
  if (L == 0) return {"", std::nullopt};
  std::int64_t s = start;
  if (s == 0) s = 1;
  if (s < 0) {
    if (end < s) return {"", std::nullopt};
    s = s < -L ? 1 : L + s + 1;  // -s would overflow for the smallest start
  }
  if (s > L) return {"", std::nullopt};
  std::int64_t e = std::min(end, L);
  if (e == 0)
    e = L;
  else if (e < 0)
    e = L + e + 1;
  // An end just before the start is let through and gives a length of zero; anything lower would
  // make the unsigned length below wrap.
  if (e < s - 1) return {"", std::nullopt};
  const auto a = static_cast<std::size_t>(s - 1), n = static_cast<std::size_t>(e - s + 1);
  std::optional<std::string> q;
  // substr throws when its position lies past the end, so the position is capped for a quality
  // shorter than the sequence.
  if (qual && !qual->empty()) q = qual->substr(std::min(a, qual->size()), n);
  return {std::string(seq.substr(a, n)), q};
}

// Builds the header suffix: 3 up and 2 down give "_us:3_ds:2", while only the 2 downstream bases
// give "_dsf:2". Without flanks it is empty.
std::string flank_info(std::int64_t u, std::int64_t d, bool only) {
  if (u >= 1) {
    if (only) return "_usf:" + std::to_string(u);
    return d >= 1 ? "_us:" + std::to_string(u) + "_ds:" + std::to_string(d) : "_us:" + std::to_string(u);
  }
  if (d < 1) return "";
  return (only ? "_dsf:" : "_ds:") + std::to_string(d);
}

std::string revcom(std::string_view alphabet, std::string_view seq) {
  const auto t = complement_table(alphabet);
  std::string out(seq.size(), '\0');
  for (std::size_t i = 0; i < seq.size(); ++i) out[i] = t[static_cast<unsigned char>(seq[seq.size() - 1 - i])];
  return out;
}

// FASTQ is written unwrapped and ignores `width`. With `force_fastq` a record without quality
// still gets all four lines, the last one empty, so that an empty piece of FASTQ input does not
// turn into FASTA.
void write_record(OutputWriter& out, const FastxRecord& r, std::uint64_t width, bool force_fastq) {
  if (force_fastq || (r.qual && !r.qual->empty())) {
    out.put('@');
    out.write(r.name);
    out.put('\n');
    out.write(r.seq);
    out.write("\n+\n");
    if (r.qual) out.write(*r.qual);
    out.put('\n');
    return;
  }
  write_fasta_record(out, r, width);
}

namespace {

// One feature of one record: window, cut, strand, header.
void write_piece(OutputWriter& out, const FastxRecord& r, const std::string& id, std::string_view alphabet,
                 std::uint64_t width, const FlankOpts& f, bool fastq, std::int64_t S, std::int64_t E,
                 const std::string& strand, const std::string& name) {
  // S and E are 1-based and inclusive. For S = 100, E = 200 and 10 bases upstream, the window is
  // 90 to 200, or 90 to 99 with only_flank. A strand of "." is handled as forward.
  std::int64_t s, e;
  const bool minus = strand == "-";
  if (!minus) {
    if (!f.only_flank)
      s = S - f.up, e = E + f.down;
    else if (f.up != 0)
      s = S - f.up, e = S - 1;
    else
      s = E + 1, e = E + f.down;
  } else {
    // On the minus strand upstream lies at the higher coordinates, so the same example gives 100
    // to 210, or 201 to 210 with only_flank.
    if (!f.only_flank)
      s = S - f.down, e = E + f.up;
    else if (f.up != 0)
      s = E + 1, e = E + f.up;
    else
      s = S - f.down, e = S - 1;
  }
  const auto L = static_cast<std::int64_t>(r.seq.size());
  FastxRecord piece;
  // A flank may run past either end of the sequence, so the window is clipped to it. If nothing is
  // left, the record is still written, with its header and no bases.
  const std::int64_t a = std::max<std::int64_t>(s, 1), b = std::min(e, L);
  if (e >= 1 && a <= b) {
    piece.seq = r.seq.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a + 1));
    if (r.qual && !r.qual->empty())
      piece.qual = r.qual->substr(std::min(static_cast<std::size_t>(a - 1), r.qual->size()),
                                  static_cast<std::size_t>(b - a + 1));
  }
  // Done after the cut, because the coordinates refer to the forward strand. The quality is
  // reversed too, so that each score stays with its base.
  if (minus) {
    piece.seq = revcom(alphabet, piece.seq);
    if (piece.qual) std::reverse(piece.qual->begin(), piece.qual->end());
  }
  if (piece.qual && piece.qual->empty()) piece.qual.reset();
  // The header shows the feature's own ends, before flanks and clipping; the suffix tells of the
  // flanks. Without a name it ends in a space.
  piece.name = id + "_" + std::to_string(S) + "-" + std::to_string(E) + ":" + strand +
               flank_info(f.up, f.down, f.only_flank) + " " + name;
  write_record(out, piece, width, fastq);
}

}  // namespace

// Writes nothing for a record without a group. Pieces come out in the order of the group's
// features, and a missing strand is shown as ".".
void subseq_by_bed(OutputWriter& out, const FastxRecord& r, std::string_view alphabet, std::uint64_t width,
                   const BedGroups& groups, const FlankOpts& f, bool fastq) {
  const std::string id = config::id_of(r.name);
  const auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first == id; });
  if (g == groups.end()) return;
  for (const auto& ft : g->second)
    write_piece(out, r, id, alphabet, width, f, fastq, ft.start, ft.end, ft.strand.value_or("."), ft.name.value_or(""));
}

// Pieces follow the order of the feature types in the group, then the order within each type. An
// empty `features` takes every type.
void subseq_by_gtf(OutputWriter& out, const FastxRecord& r, std::string_view alphabet, std::uint64_t width,
                   const GtfGroups& groups, const std::vector<std::string>& features, const FlankOpts& f,
                   const std::string& tag, bool fastq) {
  const std::string id = config::id_of(r.name);
  const auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first == id; });
  if (g == groups.end()) return;
  const std::string ltag = ascii_lower(tag);
  for (const auto& [type, list] : g->second) {
    if (!features.empty() && std::none_of(features.begin(), features.end(),
                                          [&](const std::string& x) { return ascii_lower(x) == ascii_lower(type); }))
      continue;
    for (const auto& ft : list) {
      std::string name;
      // The first attribute with the tag names the piece; without one the name is empty. The
      // reader keeps only keys equal to a lowercased tag, so the tag is lowercased here as well.
      for (const auto& [k, v] : ft.attributes)
        if (k == ltag) {
          name = v;
          break;
        }
      write_piece(out, r, id, alphabet, width, f, fastq, ft.start, ft.end, ft.strand, name);
    }
  }
}

}  // namespace orvan::molbench
