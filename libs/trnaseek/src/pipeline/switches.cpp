// Reading the finder's command-line words into its options record.
#include "pipeline/switches.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "orvan/trnaseek/run.hpp"
#include "pipeline/writer.hpp"

namespace orvan::trnaseek {

namespace {

// Turns the command line into the switches record the search runs on. read_words goes through the
// words once, left to right, picks a case by the first letter after the dash and hands the longer
// forms to helpers for genetic codes, mitochondrial options and introns, which write straight into
// the same record. Later words therefore act on what earlier ones left: plain settings are
// overwritten, while threshold factors multiply. Errors go through fail, which writes a message
// and throws, and help and version requests end the run by the same exception type with code 0.
constexpr std::array<std::string_view, 34> kCodeKeywords{
    "MET",      "STD",     "VERT",    "YEAST",    "PROT",  "INVERT",  "CILIATE", "DELETED",  "DELETED",
    "FLATWORM", "EUPLOT",  "BACT",    "ALTYEAST", "ASCID", "ALTFLAT", "BLEP",    "CHLOROPH", "DELETED",
    "DELETED",  "DELETED", "DELETED", "TREM",     "SCEN",  "THRAUST", "PTERO",   "GRAC",     "PACH",
    "KARY",     "COND",    "MESO",    "PERI",     "BLAST", "VACANT",  "CEPH"};

// Indexed by genetic code number, in step with kCodeKeywords; a new code needs an entry in both
// tables at the same index, and the bound 34 in read_genetic_code must grow with them.
constexpr std::array<std::string_view, 34> kCodeNames{"composite Metazoan mitochondrial",
                                                      "standard",
                                                      "vertebrate mitochondrial",
                                                      "yeast mitochondrial",
                                                      "mold/protozoan/Coelenterate mitochondrial",
                                                      "invertebrate mitochondrial",
                                                      "Ciliate",
                                                      "deleted -> standard",
                                                      "deleted -> standard",
                                                      "Echinoderm/Flatworm mitochondrial",
                                                      "Euplotid",
                                                      "bacterial/plant chloroplast",
                                                      "alternative yeast",
                                                      "Ascidian mitochondrial",
                                                      "alternative flatworm mitochondrial",
                                                      "Blepharisma",
                                                      "Chlorophycean mitochondrial",
                                                      "deleted -> standard",
                                                      "deleted -> standard",
                                                      "deleted -> standard",
                                                      "deleted -> standard",
                                                      "Trematode mitochondrial",
                                                      "Scenedesmus obliquus mitochondrial",
                                                      "Thraustochytrium mitochondrial",
                                                      "Pterobranchia mitochondrial",
                                                      "Gracilibacteria",
                                                      "Pachysolen tannophilus",
                                                      "Karyorelict",
                                                      "Condylostoma",
                                                      "Mesodinium",
                                                      "Peritrich",
                                                      "Blastocrithidia",
                                                      "vacant -> standard",
                                                      "Cephalodiscidae mitochondrial UAA-Tyr"};

// The templates supply the leading dash, so callers pass the word without it.
constexpr const char* kNotRecognised = "-{} not recognised, type trnaseek -h for help\n";
constexpr const char* kNotUnderstood = "-{} not understood, type trnaseek -h for help\n";
constexpr const char* kCouldNotOpen = "Could not open {}\n";
constexpr const char* kNoSequenceFile = "No sequence file specified, type trnaseek -h for help\n";
constexpr const char* kUnknownCode = "Don't know genetic code {}\n";
constexpr const char* kTooManyMods = "Too many genetic code modifications (max={})\n";
constexpr int kMaxMods = 16;
// Also bounds the window overlap in search.cpp, 3000 + 119 = 3119, which keeps two overlaps well
// below the window fill of 20000.
constexpr int kMaxIntron = 3000;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A signed integer at `text[i]`, advancing i; 0 when there are no digits.
long read_int(std::string_view text, std::size_t& i) {
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  long v = 0;
  while (i < text.size() && is_digit(text[i])) {
    // Further digits are consumed but no longer counted once v reaches nine digits, so the result
    // stays below 1000000000 and fits a 32-bit long.
    if (v < 100000000L) v = v * 10 + (text[i] - '0');
    ++i;
  }
  return negative ? -v : v;
}

// Codon index of a modification: v(b1) + 4 v(b2) + 16 v(b3), T/U 0, G 1, C 2, others 3.
int modification_codon(std::string_view three) {
  auto v = [](char c) {
    switch (lower(c)) {
      case 't':
      case 'u':
        return 0;
      case 'g':
        return 1;
      case 'c':
        return 2;
      default:
        return 3;
    }
  };
  return v(three[0]) + 4 * v(three[1]) + 16 * v(three[2]);
}

// Multiplies the thresholds in place, so the effect adds to factors given by other switches,
// whichever comes first.
void scale_thresholds(SearchSwitches& sw, double scale) {
  sw.threshold_scale = scale;
  sw.trna_threshold *= scale;
  sw.tmrna_threshold *= scale;
  sw.mt_threshold *= scale;
  sw.mt_dt_threshold *= scale;
  sw.mt_t_threshold *= scale;
}

// Takes the text after gc: a number or a keyword, then optional codon changes after commas.
// Marking the code as fixed stops a later -mt word from putting its own default in place.
void read_genetic_code(std::string_view word, std::string_view text, SearchSwitches& sw) {
  (void)word;
  // Code 1 is the fallback for a number outside the table: 35 fails the test v < 34 and leaves the
  // standard code.
  sw.genetic_code = 1;
  sw.genetic_code_fixed = 1;
  std::size_t i = 0;
  if (!text.empty() && is_digit(text[0])) {
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == 1) {
      sw.genetic_code = text[0] - '0';
    } else {
      long v = 0;
      // The limit on v stops the loop long before a long run of digits could overflow; a value
      // that large is out of range anyway.
      for (std::size_t k = 0; k < i && v < 1000; ++k) v = v * 10 + (text[k] - '0');
      if (v < 34) sw.genetic_code = static_cast<int>(v);
    }
  } else {
    // Picks the keyword sharing the longest prefix with the text, in any letter case, so short
    // forms work. Only a longer match replaces the best, so ties go to the lower number: ALT
    // matches three letters of both ALTYEAST and ALTFLAT and gives 12.
    int best = 0;
    std::size_t best_count = 0;
    for (int code = 0; code < 34; ++code) {
      std::string_view key = kCodeKeywords[code];
      std::size_t n = 0;
      while (n < key.size() && n < text.size() && std::toupper(static_cast<unsigned char>(text[n])) == key[n]) ++n;
      if (n > best_count) {
        best_count = n;
        best = code;
      }
    }
    // Not even a first letter matched, which includes an empty text after -gc.
    if (best_count == 0) fail(FailKind::unknown_code, text);
    sw.genetic_code = best;
  }
  std::size_t from = 0;
  while (true) {
    std::size_t comma = text.find(',', from);
    // Fewer than three characters after the comma can't hold a codon, so reading stops there
    // without an error.
    if (comma == std::string_view::npos || text.size() - comma - 1 < 3) break;
    // Checked before the store, as the count is the next free index. It isn't reset here, so
    // several -gc words share the 16 places.
    if (sw.genetic_code_mod_count >= kMaxMods) fail(FailKind::too_many_mods, "");
    sw.genetic_code_mods[sw.genetic_code_mod_count++] = modification_codon(text.substr(comma + 1, 3));
    // Moves past the codon letters; the next search for a comma then skips whatever follows them.
    from = comma + 4;
  }
}

// Takes the text after mt: an optional mam, then option letters, then a list of factors, which
// ends the word. For -mtd90,80 the d allows opposite-strand overlaps, then mt_t_threshold is
// multiplied by 0.9 and mt_threshold by 0.8.
void read_mitochondrial(std::string_view rest, SearchSwitches& sw) {
  sw.search_mt = 1;
  // Gives way to a code chosen by an earlier -gc word; a later one overwrites it.
  if (!sw.genetic_code_fixed) sw.genetic_code = 0;
  std::size_t i = 0;
  if (i < rest.size() && lower(rest[i]) == 'm') {
    ++i;
    while (i < rest.size() && (lower(rest[i]) == 'a' || lower(rest[i]) == 'l' || lower(rest[i]) == 'm')) ++i;
    sw.tv_loop = 0;
    // Set whether or not a -gc word came before, unlike the default above.
    sw.genetic_code = 2;
    sw.mt_trna_kind = 2;
  }
  while (i < rest.size()) {
    char c = lower(rest[i]);
    if (c == 'd') {
      sw.mt_opposite_overlap = 1;
    } else if (c == 'x') {
      sw.mt_report_low_scoring = 0;
    } else if (is_digit(c)) {
      // The order of this array is the order of the factors on the command line; changing it
      // changes what existing commands mean.
      double* targets[5] = {&sw.mt_t_threshold, &sw.mt_threshold, &sw.mt_dt_threshold, &sw.mt_tarm_threshold,
                            &sw.mt_darm_threshold};
      for (int k = 0; k < 5 && i < rest.size(); ++k) {
        auto [used, v] = read_percent(rest.substr(i));
        *targets[k] *= v;
        i += used;
        if (i >= rest.size() || rest[i] != ',') break;
        ++i;
      }
      return;
    }
    ++i;
  }
}

// body still has its leading i, so reading starts at index 1. Up to two of the letters f, o and r
// may come before the numbers.
void read_intron(std::string_view word, std::string_view body, SearchSwitches& sw) {
  std::size_t i = 1;
  bool min_only_validated = false;
  for (int letters = 0; letters < 2 && i < body.size(); ++letters) {
    char c = lower(body[i]);
    if (c == 'f') {
      sw.intron_fixed_position = 1;
    } else if (c == 'o') {
      sw.intron_overlay = 1;
    } else if (c == 'r') {
      min_only_validated = true;
    } else {
      break;
    }
    ++i;
  }
  // Without a number only the upper limit is set, to the largest allowed; min_intron keeps its
  // value.
  if (i >= body.size() || !(is_digit(body[i]) || body[i] == '-' || body[i] == '+')) {
    sw.max_intron = kMaxIntron;
    return;
  }
  long first = read_int(body, i);
  if (i < body.size() && body[i] == ',') {
    ++i;
    long max = std::min<long>(read_int(body, i), kMaxIntron);
    // Compares with the limit after capping: -i3500,4000 caps the maximum to 3000 and is refused
    // because 3500 is above it. -i10,500 passes and sets 10 and 500.
    if (first < 0 || first > max) fail(FailKind::not_understood, word.substr(1));
    sw.max_intron = static_cast<int>(max);
    // The r form checks the minimum against the maximum as above but doesn't store it.
    if (!min_only_validated) sw.min_intron = static_cast<int>(first);
  } else {
    sw.max_intron = static_cast<int>(std::min<long>(first, kMaxIntron));
    // The minimum may come from an earlier word: -1 sets 10, so a following -i5 is refused.
    if (sw.min_intron > sw.max_intron) fail(FailKind::not_understood, word.substr(1));
  }
}

}  // namespace

std::string_view genetic_code_keyword(int code) { return kCodeKeywords.at(static_cast<std::size_t>(code)); }
std::string_view genetic_code_name(int code) { return kCodeNames.at(static_cast<std::size_t>(code)); }

// Never returns. Callers count on this and go straight on after the call, for instance to index an
// array that would otherwise be full.
void fail(FailKind kind, std::string_view text) {
  std::string message;
  switch (kind) {
    case FailKind::not_recognised:
      message = fmt::format(kNotRecognised, text);
      break;
    case FailKind::not_understood:
      message = fmt::format(kNotUnderstood, text);
      break;
    case FailKind::cannot_open:
      message = fmt::format(kCouldNotOpen, text);
      break;
    case FailKind::no_sequence_file:
      message = kNoSequenceFile;
      break;
    case FailKind::unknown_code:
      message = fmt::format(kUnknownCode, text);
      break;
    case FailKind::too_many_mods:
      message = fmt::format(kTooManyMods, kMaxMods);
      break;
    case FailKind::compressed:
      message = fmt::format("{} is compressed: give the uncompressed sequence file\n", text);
      break;
    case FailKind::cannot_write:
      message = fmt::format("Could not write {}\n", text);
      break;
    case FailKind::refused:
      message = fmt::format("{}\n", text);
      break;
  }
  write_error(message);
  // The exception carries the message without its line end, which only the written form needs.
  if (!message.empty() && message.back() == '\n') message.pop_back();
  // A caller must tell a refused run from a finished one.
  throw RunEnded(message, 1);
}

// Returns the number of characters used and the value divided by 100, or 0 and 0.0 when there are
// no digits. Digits are gathered as a whole number and scale holds the power of ten to apply at
// the end: 12.5 becomes 125 with scale -1, then 125 * 10^-3 = 0.125.
std::pair<std::size_t, double> read_percent(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  int digits = 0;
  int scale = 0;  // decimal places beyond the 15 digits that count (positive) or fraction places (negative)
  bool any = false;
  while (i < text.size() && is_digit(text[i])) {
    any = true;
    if (digits < 15) {
      value = value * 10 + (text[i] - '0');
      // Leading zeros don't use up the 15 digits, because value is still 0.
      if (value != 0) ++digits;
    } else {
      // A whole-number digit past the fifteenth is dropped but still makes the number ten times
      // larger, so it goes into the scale.
      ++scale;
    }
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      any = true;
      // Fraction digits past the limit change neither value nor scale, so they are read and
      // ignored.
      if (digits < 15) {
        value = value * 10 + (text[i] - '0');
        if (value != 0) ++digits;
        --scale;
      }
      ++i;
    }
  }
  if (!any) return {0, 0.0};
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    // Looks ahead with j and moves i only once an exponent digit is found, so a bare e after the
    // number isn't counted as used.
    std::size_t j = i + 1;
    bool eneg = false;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) {
      eneg = text[j] == '-';
      ++j;
    }
    int e = 0, ed = 0;
    // Five digits at most keep e below 100000, so it can't overflow.
    while (j < text.size() && is_digit(text[j]) && ed < 5) {
      e = e * 10 + (text[j] - '0');
      ++ed;
      ++j;
    }
    if (ed > 0) {
      scale += eneg ? -e : e;
      i = j;
    }
  }
  // The extra -2 turns a percentage into a factor: 80 gives 0.8, and 1.5e2 is 15 with scale 1,
  // giving 1.5.
  value *= std::pow(10.0, scale - 2);
  return {i, negative ? -value : value};
}

// Skips words[0], the program name. The first word without a dash is the sequence file and the
// second the output file; a third is refused.
ParsedWords read_words(const std::vector<std::string>& words, SearchSwitches& sw,
                       const std::function<void(const std::string&)>& open_sequence_file) {
  ParsedWords parsed;
  int files = 0;
  for (std::size_t w = 1; w < words.size(); ++w) {
    const std::string& word = words[w];
    // A lone dash is skipped, so every word reaching the switch has at least one character after
    // its dash and l[0] exists.
    if (word == "-") continue;
    // Long forms are tested on the whole word here because the switch would see a dash as their
    // first letter and refuse them.
    if (word == "--help") {
      print_help();
      throw RunEnded("help", 0);
    }
    if (word == "--version") {
      std::fputs("TRNASEEK v1.2.41\n", stdout);
      std::fflush(stdout);
      throw RunEnded("version", 0);
    }
    if (word.empty() || word[0] != '-') {
      if (files == 0) {
        parsed.sequence_file = word;
        // Called as soon as the name is read, so switches written after the file name aren't in sw
        // yet at that moment.
        if (open_sequence_file) open_sequence_file(word);
      } else if (files == 1) {
        parsed.output_file = word;
      } else {
        fail(FailKind::not_recognised, word);
      }
      ++files;
      continue;
    }
    std::string_view body = std::string_view(word).substr(1);
    // Matching uses this lower-case copy, while file names and helper arguments are taken from
    // body, which keeps the case as typed.
    std::string l(body);
    for (char& c : l) c = lower(c);
    // Gives a zero character past the end, so the cases can test later letters of a short word
    // without checking its length.
    auto at = [&](std::size_t k) { return k < l.size() ? l[k] : '\0'; };
    switch (l[0]) {
      case '1':
        sw.min_intron = 10;
        break;
      case 'a':
        if (at(1) == '7') {
          sw.allow_astem8 = 0;
        } else if (at(1) == 'a') {
          sw.match_acceptor = 1;
        } else if (at(1) == 'm') {
          // Accepted for compatibility of command lines; changes nothing.
        } else {
          // The bits 1, 2 and 4 are set by separate switches and can be combined.
          sw.structure_display |= 1;
        }
        break;
      case 'b':
        if (at(1) == 'r') {
          sw.structure_display |= 2;
        } else {
          sw.library_mode = 1;
        }
        break;
      case 'c':
        if (at(1) == '7') {
          sw.cloop7 = 1;
        } else {
          sw.linear = 0;
        }
        break;
      case 'd':
        sw.strands = 2;
        break;
      case 'e':
        sw.score_display = at(1) == 's' ? 2 : 1;
        break;
      case 'f':
        if (l.find('o') != std::string::npos) {
          bool s = l.find('s') != std::string::npos, n = l.find('n') != std::string::npos;
          // The mode is a sum: 2 for FASTA only, 4 with s, 8 with n and 16 with c, so -fons gives
          // 14 and -foc gives 18. The letters may come in any order after the f.
          sw.output_mode = s && n ? 14 : n ? 10 : s ? 6 : 2;
          if (l.find('c') != std::string::npos) sw.output_mode += 16;
        } else {
          sw.sequence_display = l.find('c') != std::string::npos ? 4 : 3;
        }
        break;
      case 'g':
        if (at(1) == 'c') read_genetic_code(word, body.substr(2), sw);
        break;
      case 'h':
        print_help();
        throw RunEnded("help", 0);
      case 'i':
        read_intron(word, body, sw);
        break;
      case 'j':
        if (l.size() == 1) {
          sw.aa_tail_display = 1;
        } else if (at(1) == 'r') {
          sw.tail_divergence = 1;
          if (at(2) == '4') sw.aa_tail_display = 1;
        } else if (at(2) == '4') {
          sw.aa_tail_display = 1;
        }
        break;
      case 'l':
        sw.linear = 1;
        break;
      case 'm':
        if (at(1) == 't') {
          read_mitochondrial(body.substr(2), sw);
        } else {
          sw.search_tmrna = 1;
          // Skips the letters of -mut so that a factor can follow either spelling: -m120 and
          // -mut120 both multiply the threshold by 1.2.
          std::size_t from = (at(1) == 'u' && at(2) == 't') ? 3 : 1;
          if (from < body.size()) sw.tmrna_threshold *= read_percent(body.substr(from)).second;
        }
        break;
      case 'o':
        // The name may be attached or be the next word, which is then taken as it stands, even
        // with a leading dash. With neither, the loop simply ends.
        if (body.size() > 1) {
          parsed.output_file = std::string(body.substr(1));
        } else if (w + 1 < words.size()) {
          parsed.output_file = words[++w];
        } else {
          w = words.size();
        }
        break;
      case 'p':
        if (at(1) == 's') {
          char c = at(2);
          // Without a number after ps the factor is 0.95; calling read_percent then would return 0
          // and wipe out the thresholds.
          if (is_digit(c) || c == '-' || c == '.') {
            scale_thresholds(sw, read_percent(body.substr(2)).second);
          } else {
            scale_thresholds(sw, 0.95);
          }
        }
        break;
      case 'q':
        sw.show_config = 0;
        break;
      case 'r':
        if (at(1) == 'n') {
          sw.repeat_sequence_name = 1;
        } else if (at(1) == 'p') {
          sw.report_pseudogenes = 1;
          if (body.size() > 2) sw.pseudogene_threshold *= read_percent(body.substr(2)).second;
        } else {
          sw.tm_strict = 0;
        }
        break;
      case 's':
        if (at(1) == 'v') {
          sw.structure_display |= 4;
        } else if (at(1) == 'e') {
          // Sets the plain form only if nothing is chosen yet, so -seq doesn't undo an earlier
          // -fasta.
          if (sw.sequence_display <= 0) sw.sequence_display = 1;
        } else if (at(1) == 's') {
          sw.spacer1_max = 2;
          sw.spacer2_min = 1;
          sw.spacer2_max = 1;
        } else if (at(1) == 'c' || at(1) == '-') {
          sw.strands = 1;
        } else {
          // Any other ending, such as -s or -s+, selects the sense strand, the value detect in
          // search.cpp tests for.
          sw.strands = 0;
        }
        break;
      case 't':
        if (at(1) == 'v') {
          sw.tv_loop = 0;
        } else {
          sw.search_trna = 1;
          if (body.size() > 1) {
            // used tells where the first number ended. In t90,80 it is 2, so index 3 is the comma
            // and 80 is read from index 4, giving factors 0.9 and 0.8.
            auto [used, a] = read_percent(body.substr(1));
            sw.trna_threshold *= a;
            std::size_t k = 1 + used;
            if (k < body.size() && body[k] == ',') sw.tarm_threshold *= read_percent(body.substr(k + 1)).second;
          }
        }
        break;
      case 'v':
        sw.verbose = 1;
        break;
      case 'w':
        if (l.rfind("wuni", 0) == 0) {
          sw.reposition_by_reread = 1;
        } else {
          // Keeps a FASTA-only mode set by an earlier -fo word.
          if (sw.output_mode <= 0) sw.output_mode = 1;
          if (at(1) == 'a') sw.batch_full_species = 1;
        }
        break;
      case 'x':
        sw.library_mode = 2;
        break;
      default:
        // Also catches unknown long words: --foo arrives as -foo and the template puts the first
        // dash back.
        fail(FailKind::not_recognised, body);
    }
  }
  return parsed;
}

// Only prints; the callers end the run by throwing afterwards. The limits of 3000 bases and 16
// modifications are written out in the text, so they must be changed here along with kMaxIntron
// and kMaxMods, and the version line along with the one for --version.
void print_help() {
  static constexpr const char* kHelp[] = {
      "------------------------------",
      "TRNASEEK v1.2.41",
      "------------------------------",
      "",
      "Please cite the articles given in the configuration block of an",
      "interactive run if you use this program in published research.",
      "",
      "Usage: trnaseek [switches] <sequence file> [<output file>]",
      "",
      "The sequence file holds FASTA records, GenBank records or a bare",
      "sequence, in any mix. The report goes to the output file, or to",
      "standard output when none is named.",
      "",
      "Switches (letters in any case; numbers are percentages, 80 = 0.8):",
      "  -m            search for tmRNA genes.",
      "  -m<n>         search for tmRNA genes, tmRNA score threshold times n.",
      "  -t            search for tRNA genes.",
      "  -t<a>[,<b>]   search for tRNA genes, tRNA score threshold times a",
      "                and T-arm threshold times b.",
      "                Without -m and -t both are searched.",
      "  -mt           search for metazoan mitochondrial tRNA genes (tmRNA",
      "                genes too unless -t is given); genetic code 0 unless",
      "                a -gc switch came first.",
      "  -mtmam        search for mammalian mitochondrial tRNA genes.",
      "  -mt<a>,...    up to five threshold factors of the mitochondrial search.",
      "  -mtd          report overlapping mitochondrial genes on opposite strands.",
      "  -mtx          do not report low-scoring mitochondrial genes.",
      "  -tv           do not search for mitochondrial TV replacement loop tRNAs.",
      "  -c7           only tRNA genes with a 7-base anticodon loop.",
      "  -i            search for tRNA genes with introns in the anticodon loop",
      "                of up to 3000 bases.",
      "  -i<max>       introns of up to <max> bases.",
      "  -i<min>,<max> introns of <min> to <max> bases.",
      "  -if           intron between positions 37 and 38 of the anticodon loop.",
      "  -io           long-intron tRNA genes may overlay shorter ones.",
      "  -ir<min>,<max> as -i<min>,<max>; the minimum is only checked.",
      "  -1            introns of at least 10 bases.",
      "  -gc<code>     genetic code by number (1 to 33) or keyword:",
      "                MET STD VERT YEAST PROT INVERT CILIATE FLATWORM EUPLOT",
      "                BACT ALTYEAST ASCID ALTFLAT BLEP CHLOROPH TREM SCEN",
      "                THRAUST PTERO GRAC PACH KARY COND MESO PERI BLAST CEPH.",
      "  -gc<code>,<codon>=<aa>,...  codon modifications, listed in the",
      "                configuration block (at most 16).",
      "  -c            circular topology: the search wraps around the ends",
      "                (the default).",
      "  -l            linear topology.",
      "  -d            search both strands (the default).",
      "  -s, -s+       search the given (sense) strand only.",
      "  -sc, -s-      search the complementary strand only.",
      "  -ss           narrower spacers between the tRNA stems.",
      "  -ps           lower the score thresholds to 95%.",
      "  -ps<num>      scale the score thresholds by <num> percent.",
      "  -a7           no acceptor stems of 8 pairs.",
      "  -r            tmRNA search in its relaxed form.",
      "  -jr           allow the 3' acceptor tail to diverge from NCCA.",
      "  -jr4          as -jr, and show 4 bases after the acceptor stem.",
      "  -j            show 4 bases after the acceptor stem.",
      "  -e            show the score of each gene.",
      "  -es           show the score and its parts.",
      "  -a            show the tRNA domain of tmRNA genes.",
      "  -br           show the secondary structure in bracket notation.",
      "  -svg          write each structure as an SVG image.",
      "  -seq          show the primary sequence of each gene.",
      "  -fasta        show each gene as a FASTA record (-fastac: upper case).",
      "  -fo           write only the genes as FASTA records.",
      "  -fos          as -fo, without spaces in the headers.",
      "  -fon          as -fo, with the record and gene numbers.",
      "  -fons         as -fon, without spaces.",
      "  -aa           report when the iso-acceptor differs from the one named",
      "                in the sequence name.",
      "  -rp           flag possible pseudogenes (-rp<num>: threshold times num).",
      "  -rn           repeat the sequence name before the summary.",
      "  -q            no configuration line at the end.",
      "  -v            progress messages on standard error.",
      "  -w            batch report (the form below).",
      "  -wa           batch report naming ambiguous iso-acceptors in full.",
      "  -wunix        reposition by re-reading the file from its start.",
      "  -b            gene dump after each gene.",
      "  -x            gene dump only.",
      "  -o <file>     write the report to <file>.",
      "  -h            this text.",
      "",
      "Batch report (-w), per sequence:",
      "  >sequence name",
      "  <n> genes found",
      "  then one line per gene: its number, its name and location",
      "  ([start,stop], or c[start,stop] on the complementary strand),",
      "  the anticodon position and bases of a tRNA (and i(<pos>,<length>)",
      "  for an intron), or the tag peptide frame and its peptide for a",
      "  tmRNA.",
      "  After more than one sequence: >end and the totals.",
  };
  std::string text;
  for (const char* line : kHelp) {
    text += line;
    text += '\n';
  }
  // Writes the whole text in one call and flushes it, so it is out before the caller throws.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace orvan::trnaseek
