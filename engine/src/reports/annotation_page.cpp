/*
 * Turns a GFF3 file into the JSON that the annotation browser displays, and stops with an
 * exception at the first fault it meets. One pass pulls lines from LineSource and sorts them into
 * region directives, feature rows and embedded FASTA, which fill local maps and a feature list.
 * FASTA lengths are compared with the contigs after the last line, because the sequences follow
 * the features that they must agree with. Only then is the file hashed and the result ordered and
 * built. No state is kept between calls.
 */
#include "reports/annotation_page.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <orvan/base/json.hpp>
#include <vector>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/regular_file.hpp"
#include "platform/system_error.hpp"
#include "reports/unicode_text.hpp"
#include "text/text_fields.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;
namespace {

// Messages that end in "ligne " are passed to fail_at, which appends the line number; the trailing
// space is part of the format. The others are thrown as they stand.
constexpr const char* kTooLarge = "GFF trop volumineux pour cette vue";
constexpr const char* kColumns = "GFF : neuf colonnes attendues, ligne ";
constexpr const char* kCoordinate = "Coordonnée GFF invalide, ligne ";
constexpr const char* kCoordinatesOrStrand = "Coordonnées ou brin GFF invalides, ligne ";
constexpr const char* kRegion = "Région GFF non prise en charge, ligne ";
constexpr const char* kOutsideContig = "Annotation hors contig, ligne ";
constexpr const char* kBadLength = "Longueur GFF invalide";
constexpr const char* kZeroLength = "Longueur GFF nulle";
constexpr const char* kFastaId = "Identifiant FASTA vide ou dupliqué dans le GFF";
constexpr const char* kSequenceWithoutHeader = "Séquence GFF sans en-tête FASTA";
constexpr const char* kFastaLength = "Longueur FASTA incompatible avec les coordonnées GFF";
constexpr const char* kNoContig = "Aucun contig ni annotation dans le GFF";
constexpr const char* kTooManyFeatures = "Plus d’un million d’annotations : utilisez le fichier GFF";
constexpr const char* kBadEscape = "Attribut GFF échappé invalide";
constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

// The length sources are both shown to the reader of the page and compared in the code to decide
// how strictly a contig's length is held, so a change of wording must be made here and not at a
// point of use.
constexpr const char* kFromRegion = "GFF sequence-region";
constexpr const char* kFromFasta = "FASTA du GFF";
constexpr const char* kFromFeatures = "minimum déduit des annotations";
constexpr const char* kCoordinateSystem = "GFF : coordonnées inclusives, première base = 1";

// A contig can be known from a region directive, a feature row or a FASTA header, so `features`
// may stay 0. `length_source` tells how far `length` can be relied on: a declared length is fixed,
// while a deduced one is a lower bound that grows with the rows.
struct Contig {
  std::uint64_t length = 0;
  std::string length_source;
  std::uint64_t features = 0;
};

// Positions are 1-based and inclusive. `contig`, `id`, `gene` and `product` hold text with its
// escapes decoded, whereas `kind` and `strand` are the raw columns. An attribute missing from the
// row leaves its field empty.
struct Feature {
  std::string contig, kind, strand, id, gene, product;
  std::uint64_t start = 0, end = 0, line = 0;
};

// Being noreturn, it lets callers dereference an optional straight after the check that calls it.
[[noreturn]] void fail_at(const char* message, std::uint64_t line) {
  throw base::Error(message + std::to_string(line));
}

// Gives 0 to 15 for a hexadecimal digit of either case ('C' gives 67 - 65 + 10 = 12) and -1 for
// anything else, so the caller can test for a negative result.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a file line by line through an 8 KiB buffer.
class LineSource {
 public:
  // A pipe or a device is refused: it would hold the page for ever.
  explicit LineSource(const fs::path& path) : fd_(platform::open_for_reading(path)) {}
  ~LineSource() { ::close(fd_); }
  // The object owns its descriptor; a copy would close the same descriptor a second time.
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // False at the end of the file.
  bool next(std::string& line) {
    line.clear();
    // Tells a last line without a newline from the end of the file: "a\nb" gives "a", "b", then
    // false, and "a\n" gives "a", then false, with no extra empty line.
    bool any = false;
    while (true) {
      if (pos_ == len_) {
        if (!fill()) break;
      }
      any = true;
      const char* start = buffer_ + pos_;
      // The search covers only the unread part of the buffer, since bytes past len_ are left over
      // from an earlier block.
      const void* nl = std::memchr(start, '\n', len_ - pos_);
      if (nl) {
        std::size_t n = static_cast<const char*>(nl) - start;
        line.append(start, n);
        pos_ += n + 1;
        // With a CRLF ending both characters go. Only one CR is removed, and only where a newline
        // came after it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      // The block ended inside a line: its tail is kept and the loop reads on, so a line may be
      // longer than the buffer.
      line.append(start, len_ - pos_);
      pos_ = len_;
    }
    return any;
  }

 private:
  bool fill() {
    while (true) {
      ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      // A signal can interrupt the read before any byte arrives; that is no error, so the read is
      // tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) platform::throw_system(errno);
      // Both positions are set even when n is 0, which leaves the buffer marked empty at the end
      // of the file.
      pos_ = 0;
      len_ = static_cast<std::size_t>(n);
      return n > 0;
    }
  }
  int fd_;
  char buffer_[8192];
  // Unread bytes are those from pos_ up to len_. Equal values mean an empty buffer, so the first
  // call of next() starts with a read.
  std::size_t pos_ = 0, len_ = 0;
};

}  // namespace

// Returns at the first fault. The index is that of the lead byte, and N counts the bytes that were
// still acceptable before the bad one. For "a", E2, 82 the text ends too soon and the result is
// "incomplete ... from index 1"; with a "z" after those bytes it is "invalid utf-8 sequence of 2
// bytes from index 1".
std::string utf8_error_text(std::string_view v) {
  const std::size_t len = v.size();
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(v[i]); };
  std::size_t i = 0;
  while (i < len) {
    std::size_t start = i;
    unsigned char b = byte(i);
    auto invalid = [&](int n) {
      return "invalid utf-8 sequence of " + std::to_string(n) + " bytes from index " + std::to_string(start);
    };
    auto incomplete = [&] { return "incomplete utf-8 byte sequence from index " + std::to_string(start); };
    if (b < 0x80) {
      ++i;
      continue;
    }
    // Width 0 covers bytes that cannot start a character: stray continuation bytes 80 to BF, C0
    // and C1, which could only begin overlong forms, and F5 upwards, which would pass U+10FFFF.
    int width = (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    if (width == 0) return invalid(1);
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    // The end of the text is tested before the next byte is read, so a lone lead byte at the end
    // counts as incomplete, not invalid.
    if (++i >= len) return incomplete();
    unsigned char c1 = byte(i);
    if (width == 2) {
      if (!cont(c1)) return invalid(1);
    } else if (width == 3) {
      // The second byte has a narrower range after two of the lead bytes: E0 needs at least A0, or
      // the form would be overlong, and ED allows at most 9F, which keeps out the surrogates. ED
      // A0 therefore gives invalid(1).
      bool ok = (b == 0xE0 && c1 >= 0xA0 && c1 <= 0xBF) || (b >= 0xE1 && b <= 0xEC && cont(c1)) ||
                (b == 0xED && c1 >= 0x80 && c1 <= 0x9F) || (b >= 0xEE && cont(c1));
      if (!ok) return invalid(1);
      if (++i >= len) return incomplete();
      if (!cont(byte(i))) return invalid(2);
    } else {
      // F0 needs at least 90 to avoid an overlong form, and F4 allows at most 8F to stay within
      // U+10FFFF.
      bool ok = (b == 0xF0 && c1 >= 0x90 && c1 <= 0xBF) || (b >= 0xF1 && b <= 0xF3 && cont(c1)) ||
                (b == 0xF4 && c1 >= 0x80 && c1 <= 0x8F);
      if (!ok) return invalid(1);
      if (++i >= len) return incomplete();
      if (!cont(byte(i))) return invalid(2);
      if (++i >= len) return incomplete();
      if (!cont(byte(i))) return invalid(3);
    }
    // `i` stands on the last byte of the character here, so this step moves to the next lead byte.
    ++i;
  }
  return {};
}

// Callers split a row or its attributes first and decode the pieces afterwards, so that an escaped
// separator remains part of the value: "a%3Bb" becomes "a;b" without being cut in two. A plus sign
// is copied unchanged.
std::string decode_gff_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two digits must follow the percent sign: "%4" fails because 0 + 2 reaches the size 2, while
    // "%41" has size 3 and passes.
    if (i + 2 >= text.size()) throw base::Error(kBadEscape);
    int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) throw base::Error(kBadEscape);
    // For "3B" this gives 3 * 16 + 11 = 59, the semicolon.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // The check waits for the whole result because one character may be spread over several escapes:
  // "%C3%A9" is valid only once both bytes are joined.
  std::string error = utf8_error_text(out);
  if (!error.empty()) throw base::Error(error);
  return out;
}

// The size limit is tested before any line is read, and a file of exactly the limit is accepted. A
// fault anywhere ends the call by exception, so a caller gets a full page or none.
nlohmann::json render_annotation_page(const fs::path& gff_path) {
  struct stat info {};
  if (::stat(gff_path.c_str(), &info) != 0) platform::throw_system(errno);
  if (static_cast<std::uint64_t>(info.st_size) > kGffSizeLimit) throw base::Error(kTooLarge);

  // Ordered maps keep ids and kinds ascending, which makes the output repeatable and gives the
  // later stable sort its order among contigs of equal length.
  std::map<std::string, Contig> contigs;
  std::map<std::string, std::uint64_t> counts;
  std::vector<Feature> features;
  // Sequence lengths are kept apart from `contigs` so that a repeated header can be told from a
  // contig already named by a directive or a row.
  std::map<std::string, std::uint64_t> fasta_lengths;
  std::optional<std::string> current_fasta;
  bool in_fasta = false;

  LineSource source(gff_path);
  std::string line;
  // Counts every line, comments and blanks included, so a reported number is the line's place in
  // the file.
  std::uint64_t number = 0;
  // Holds views into `line`, which the next read overwrites; whatever must outlast the iteration
  // is copied into a Feature or a map.
  std::vector<std::string_view> columns;
  while (source.next(line)) {
    ++number;
    // Runs before any classification, so bad bytes in a comment or a sequence are refused too, and
    // the splitting below works on valid text.
    if (utf8_error_text(line).size()) throw base::Error(kNotUtf8);
    // The switch is one way: from here on rows are read as FASTA and never again as features or
    // directives.
    if (line == "##FASTA") {
      in_fasta = true;
      continue;
    }
    if (in_fasta) {
      if (!line.empty() && line.front() == '>') {
        // The id is the first word after ">", and the rest is a free description: ">c1 len=5"
        // gives "c1". It is decoded like the contig column, so both spell the same contig alike.
        auto words = split_unicode_words(std::string_view(line).substr(1));
        std::string id = words.empty() ? std::string() : decode_gff_escapes(words[0]);
        if (id.empty() || fasta_lengths.count(id)) throw base::Error(kFastaId);
        // The entry starts at 0 so that a header without sequence lines still has a length to
        // check.
        fasta_lengths[id] = 0;
        current_fasta = id;
        continue;
      }
      if (trim_unicode(line).empty()) continue;
      if (!current_fasta) throw base::Error(kSequenceWithoutHeader);
      std::uint64_t bases = 0;
      for (char c : line) {
        // Counts every character but blanks, with no check of the alphabet: "ACGT AC" adds 6. A
        // sequence may run over many lines, hence the sum.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') ++bases;
      }
      fasta_lengths[*current_fasta] += bases;
      continue;
    }
    if (line.rfind("##sequence-region ", 0) == 0) {
      auto words = split_unicode_words(line);
      // The expected form is "##sequence-region c1 1 5000". The start must be 1 because the end is
      // then taken directly as the length, here 5000.
      if (words.size() != 4 || words[2] != "1") fail_at(kRegion, number);
      std::string id = decode_gff_escapes(words[1]);
      auto length = parse_decimal(words[3]);
      if (!length) throw base::Error(kBadLength);
      if (*length == 0) throw base::Error(kZeroLength);
      // Looks up or creates the contig, and a feature count already gathered is left alone.
      // Marking the source as a region makes the length a hard limit for the rows that follow.
      Contig& contig = contigs[id];
      contig.length = *length;
      contig.length_source = kFromRegion;
      continue;
    }
    // Has to come after the tests for "##FASTA" and "##sequence-region", which begin with the same
    // character and would otherwise be skipped as comments.
    if (!line.empty() && line.front() == '#') continue;
    if (trim_unicode(line).empty()) continue;

    columns.clear();
    std::string_view rest = line;
    // Keeps empty columns, so "a\t\tb" gives three pieces and the count of nine stays meaningful.
    // At the last column `tab` is npos and substr takes all that remains.
    while (true) {
      std::size_t tab = rest.find('\t');
      columns.push_back(rest.substr(0, tab));
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
    if (columns.size() != 9) fail_at(kColumns, number);
    auto start = parse_decimal(columns[3]);
    auto end = parse_decimal(columns[4]);
    if (!start || !end) fail_at(kCoordinate, number);
    std::string_view strand = columns[6];
    // Start and end may be equal, which describes a feature of one base.
    if (*start < 1 || *end < *start || (strand != "+" && strand != "-" && strand != "." && strand != "?")) {
      fail_at(kCoordinatesOrStrand, number);
    }
    // The transparent comparator lets the lookup by `const char*` below work without building a
    // string each time.
    std::map<std::string, std::string, std::less<>> attributes;
    std::string_view attrs = columns[8];
    while (true) {
      std::size_t semi = attrs.find(';');
      std::string_view piece = attrs.substr(0, semi);
      std::size_t eq = piece.find('=');
      if (eq != std::string_view::npos) {
        // Only the first "=" separates, so "note=a=b" has the value "a=b". The key is stored
        // undecoded, a repeated key keeps its last value, and a piece without "=" is dropped.
        attributes[std::string(piece.substr(0, eq))] = decode_gff_escapes(piece.substr(eq + 1));
      }
      if (semi == std::string_view::npos) break;
      attrs.remove_prefix(semi + 1);
    }
    std::string contig_id = decode_gff_escapes(columns[0]);
    // Inserts only when the id is new. `created` then marks the length as deduced, while a contig
    // declared earlier keeps its source.
    auto [it, created] = contigs.try_emplace(contig_id);
    Contig& contig = it->second;
    if (created) contig.length_source = kFromFeatures;
    // The check comes before the maximum below, which would otherwise stretch a declared length to
    // fit the row. For deduced contigs the maximum does the work: ends of 900, 400 and 1200 leave
    // a length of 1200.
    if (contig.length_source == kFromRegion && contig.length < *end) fail_at(kOutsideContig, number);
    contig.length = std::max(contig.length, *end);
    ++contig.features;
    ++counts[std::string(columns[2])];

    // Returns a pointer into `attributes`, or null when the key is absent, so a present but empty
    // value can be told from a missing one.
    auto attribute = [&](const char* name) -> const std::string* {
      auto found = attributes.find(name);
      return found == attributes.end() ? nullptr : &found->second;
    };
    Feature feature;
    feature.contig = contig_id;
    feature.kind = std::string(columns[2]);
    feature.strand = std::string(strand);
    // The locus tag wins over "ID", even when its value is empty. With neither, the id stays empty
    // and the row is still kept.
    if (const auto* v = attribute("locus_tag")) {
      feature.id = *v;
    } else if (const auto* id = attribute("ID")) {
      feature.id = *id;
    }
    if (const auto* v = attribute("gene")) feature.gene = *v;
    if (const auto* v = attribute("product")) feature.product = *v;
    feature.start = *start;
    feature.end = *end;
    feature.line = number;
    features.push_back(std::move(feature));
    // Tested after the insertion, so exactly one million features pass and the next one throws.
    if (features.size() > kGffFeatureLimit) throw base::Error(kTooManyFeatures);
  }

  // A contig named only in the FASTA part is created here with length 0 and an empty source, which
  // any sequence length satisfies.
  for (const auto& [id, length] : fasta_lengths) {
    Contig& contig = contigs[id];
    // A declared length must match exactly, while a deduced one is only a minimum. With 1200
    // deduced from the rows, a sequence of 5000 is accepted and becomes the length, and one of
    // 1000 is refused.
    if (length < contig.length || (contig.length_source == kFromRegion && length != contig.length)) {
      throw base::Error(kFastaLength);
    }
    contig.length = length;
    contig.length_source = kFromFasta;
  }
  // A region directive or a FASTA header alone is enough to pass; feature rows are not required.
  if (contigs.empty()) throw base::Error(kNoContig);

  // Reads the file again for its digest, after the checks, so a file that fails them is not
  // hashed.
  std::string digest = base::sha256_file(gff_path);

  // Sorts pointers rather than copies. They stay valid because `contigs` is not changed from here
  // on.
  std::vector<std::pair<const std::string*, const Contig*>> ordered;
  ordered.reserve(contigs.size());
  for (const auto& [id, contig] : contigs) ordered.emplace_back(&id, &contig);
  // Longest first also decides what the page opens on, as its script begins with the first contig
  // of the list.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return a.second->length > b.second->length;  // ids already ascending within equal lengths
  });

  nlohmann::json contig_list = nlohmann::json::array();
  for (const auto& [id, contig] : ordered) {
    contig_list.push_back({{"id", *id},
                           {"length", contig->length},
                           {"length_source", contig->length_source},
                           {"features", contig->features}});
  }
  nlohmann::json feature_list = nlohmann::json::array();
  // Features stay in file order, and the page's script uses a feature's place in this list as its
  // identity.
  for (const Feature& f : features) {
    feature_list.push_back({{"contig", f.contig},
                            {"kind", f.kind},
                            {"start", f.start},
                            {"end", f.end},
                            {"strand", f.strand},
                            {"id", f.id},
                            {"gene", f.gene},
                            {"product", f.product},
                            {"line", f.line}});
  }
  // Starting from an object, not a null value, matters when there are no features: the page calls
  // Object.keys on it, which fails on null.
  nlohmann::json count_object = nlohmann::json::object();
  for (const auto& [kind, n] : counts) count_object[kind] = n;

  nlohmann::json data = nlohmann::json::object();
  // Only the file name is shown, not its folder. A name need not be UTF-8, and the JSON library
  // refuses to serialise invalid bytes by default, hence the lossy decoding.
  data["source"] = gff_path.has_filename() ? base::utf8::decode_lossy(gff_path.filename().string()) : std::string();
  data["sha256"] = digest;
  data["counts"] = std::move(count_object);
  data["contigs"] = std::move(contig_list);
  data["features"] = std::move(feature_list);
  data["coordinate_system"] = kCoordinateSystem;
  return data;
}

}  // namespace orvan::engine
