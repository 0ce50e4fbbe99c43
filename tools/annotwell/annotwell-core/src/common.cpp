// The feature record, the error texts, the logger and the number readers shared by the steps.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "orvan/annotwell/core.hpp"
#include "orvan/annotwell/feature.hpp"
#include "orvan/annotwell/log.hpp"
#include "orvan/annotwell/steps.hpp"

namespace orvan::annotwell {

std::string_view type_name(FeatureType type) {
  switch (type) {
    case FeatureType::TRna:
      return "tRNA";
    case FeatureType::TmRna:
      return "tmRNA";
    case FeatureType::RRna:
      return "rRNA";
    case FeatureType::Cds:
      return "CDS";
    case FeatureType::Gene:
      return "gene";
    case FeatureType::MRna:
      return "mRNA";
    case FeatureType::MiscRna:
      return "misc_RNA";
    case FeatureType::RepeatRegion:
      return "repeat_region";
    case FeatureType::SigPeptide:
      return "sig_peptide";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

bool is_numbered(FeatureType type) {
  return type == FeatureType::TRna || type == FeatureType::TmRna || type == FeatureType::RRna ||
         type == FeatureType::Cds || type == FeatureType::MiscRna;
}

// Gives the first value under the tag; an empty value is still a value, unlike an absent tag. The
// view points into this feature's own text, so it must not be used after its qualifiers change.
std::optional<std::string_view> Feature::qualifier(std::string_view tag) const {
  for (const auto& [t, v] : qualifiers) {
    if (t == tag) return std::string_view(v);
  }
  return std::nullopt;
}

void Feature::remove_qualifiers(std::string_view tag) {
  // Every entry with the tag goes, as a tag can be held more than once.
  std::erase_if(qualifiers, [&](const auto& q) { return q.first == tag; });
}

const char* kingdom_name(Kingdom kingdom) {
  switch (kingdom) {
    case Kingdom::Bacteria:
      return "Bacteria";
    case Kingdom::Archaea:
      return "Archaea";
    case Kingdom::Mitochondria:
      return "Mitochondria";
    case Kingdom::Viruses:
      return "Viruses";
  }
  return "";
}

ContigLengths contig_lengths(const std::vector<Contig>& contigs) {
  ContigLengths out;
  out.reserve(contigs.size());
  for (const auto& c : contigs) out.emplace_back(c.id, c.bases.size());
  return out;
}

std::vector<std::string> contig_ids(const std::vector<Contig>& contigs) {
  std::vector<std::string> out;
  out.reserve(contigs.size());
  for (const auto& c : contigs) out.push_back(c.id);
  return out;
}

CoreError CoreError::io(std::string system_text) {
  // The full message is built before the text is moved into cause_, which keeps the bare system
  // text without the "io: " prefix.
  CoreError e(Kind::Io, "io: " + system_text);
  e.cause_ = std::move(system_text);
  return e;
}
CoreError CoreError::fasta(std::string text) { return CoreError(Kind::Fasta, "fasta parse: " + text); }
CoreError CoreError::duplicate_seq_id(std::string id) {
  return CoreError(Kind::DuplicateSeqId, "duplicate sequence id: " + id);
}
CoreError CoreError::contig_id_too_long(std::string id, std::uint64_t len, std::uint64_t max) {
  return CoreError(Kind::ContigIdTooLong, fmt::format("contig id too long ({} > {}): {}", len, max, id));
}
CoreError CoreError::no_sequences() { return CoreError(Kind::NoSequences, "no suitable sequence in input"); }
CoreError CoreError::tool_failed(std::string tool, std::string msg) {
  // Has to format first: tool and msg are moved from below.
  CoreError e(Kind::ToolFailed, fmt::format("external tool {} failed: {}", tool, msg));
  e.tool_ = std::move(tool);
  e.msg_ = std::move(msg);
  return e;
}

// Major and minor are padded to three digits so that codes compare as text in number order:
// "2.9.1" gives 002009 and "2.15" gives 002015. Anything after the second dot is ignored. A
// version without a dot, or with a part that is not a number, comes back unchanged.
std::string version_code(std::string_view version) {
  auto number = [](std::string_view piece) -> std::optional<std::uint32_t> {
    // std::from_chars does not accept a plus sign, so one is taken off here.
    if (!piece.empty() && piece[0] == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc() || p != piece.data() + piece.size()) return std::nullopt;
    return value;
  };
  auto dot = version.find('.');
  if (dot == std::string_view::npos) return std::string(version);
  std::string_view first = version.substr(0, dot), rest = version.substr(dot + 1);
  std::string_view second = rest.substr(0, rest.find('.'));
  auto a = number(first), b = number(second);
  if (!a || !b) return std::string(version);
  return fmt::format("{:03}{:03}", *a, *b);
}

// The whole text must be a number: "+5" reads as 5, while "", "-5", "++5", "5x" and a value over
// 64 bits give nothing. Callers use that to skip a malformed row.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  std::uint64_t value = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  // The minus is put back before the conversion, not applied after it, so that the lowest value,
  // whose positive counterpart does not fit, can be read. The test above has already refused a
  // second sign.
  std::string digits = negative ? "-" + std::string(text) : std::string(text);
  std::int64_t value = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_f64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view t = text;
  if (t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  double value = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // Trailing text makes the whole field invalid, so "12.5x" gives nothing rather than 12.5.
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return value;
}

// The shortest digits that read back as the same value, never with an exponent: 1e-9 becomes
// 0.000000001 and 5.0 becomes 5. The buffer is large because fixed notation of a very small or
// large double runs to hundreds of characters.
std::string plain_decimal(double value) {
  char buffer[512];
  auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return fmt::format("{}", value);
  return std::string(buffer, p);
}

namespace log {
namespace {
Level g_level = Level::Info;
std::mutex g_mutex;
}  // namespace

void init_from_environment() {
  const char* text = std::getenv("ANNOTWELL_LOG");
  // With the variable unset, or set to a name that is not known, the level stays as it was.
  if (!text) return;
  // Errors are always written: "off" is no level of this variable's.
  if (const auto level = base::log_level_named(text); level && *level != Level::Off) g_level = *level;
}

void set_level(Level level) { g_level = level; }

void write(Level level, std::string_view target, std::string_view message) {
  // A higher number is a more detailed level, so messages above the current one are dropped before
  // any formatting.
  if (static_cast<int>(level) > static_cast<int>(g_level)) return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // Gives UTC, which the Z in the stamp states, and fills a local struct instead of one shared
  // between threads.
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::string line = fmt::format("[{} {:<5} {}] ", stamp, base::log_level_name(level), target);
  for (char c : message) {
    line += c;
    // Further lines of a message are indented, so they cannot be taken for new log entries.
    if (c == '\n') line += "    ";
  }
  line += '\n';
  // The line is complete before the lock is taken, so the lock covers just the write, and lines
  // from different threads do not mix.
  std::lock_guard lock(g_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace log

}  // namespace orvan::annotwell
