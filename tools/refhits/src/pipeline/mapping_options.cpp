// Command-line words of a mapping run into its option record.
#include "orvan/refhits/mapping_options.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>

#include "orvan/base/float_literal.hpp"
#include "orvan/base/thread_pool.hpp"

namespace orvan::refhits {

namespace {

using Kind = RunOptionError::Kind;

RunOptionError invalid(std::string text) { return RunOptionError(Kind::InvalidArg, std::move(text)); }

bool starts_with_dash(const std::string& w) { return !w.empty() && w[0] == '-'; }

std::string command_line_text(const std::string& program_word, const std::vector<std::string>& words) {
  std::string out = program_word + " ";
  bool wrap = false;  // the next word that does not begin with '-' goes between quotes
  for (const auto& w : words) {
    if (starts_with_dash(w)) {
      out += w;
      wrap = w.size() >= 2 && (w[1] == 'i' || w[1] == 'o');
    } else if (wrap) {
      out += '"' + w + '"';
    } else {
      out += w;
    }
    out += ' ';
  }
  return out;
}

// Keeps the low 32 bits without a range check, so 4294967297 becomes 1.
std::int32_t low32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Makes the sign typed by the user irrelevant: 3 and -3 both give -3. Working on the negative side
// also leaves the most negative value representable.
std::int32_t negative_abs(std::int64_t v) {
  const std::int32_t x = low32(v);
  return x > 0 ? -x : x;
}

// Walks the words once with a shared cursor and fills o_ as it goes. It keeps references to the
// words and the warning stream, so both must outlive it, and run moves the result out, so one
// Parser serves one parse.
class Parser {
 public:
  Parser(const std::vector<std::string>& words, std::ostream& warnings) : w_(words), warn_(warnings) {}

  MappingOptions run(const std::string& program_word) {
    o_.command_line = command_line_text(program_word, w_);
    while (i_ < w_.size()) {
      const std::string word = w_[i_++];
      option(word);
    }
    // Conflicts and derived values are settled only after the last word, so the order of -sam and
    // -status does not matter; SAM wins and the run goes on with a warning.
    if (o_.status && o_.sam_mode != 0) {
      warn_ << "\"-sam\" and \"-status\" cannot coincide.\n";
      o_.status = false;
    }
    // Called after the loop so that it sees the final scoring values, whether they came from a
    // preset or from single options, in whatever order.
    o_.scoring.finish(o_.transition_penalty, o_.transversion_penalty);
    // -t, else the engine's pool count; never more workers than the cores this process may use.
    const std::uint64_t asked = o_.threads;
    // The first argument is 0 when -t was absent; otherwise it is the count capped at 1048576, so
    // -t 5000000 passes 1048576.
    o_.threads = static_cast<std::uint64_t>(
        base::usable_threads(threads_given_ ? static_cast<long long>(std::min<std::uint64_t>(o_.threads, 1u << 20)) : 0,
                             static_cast<int>(o_.threads)));
    // Keeps the number the user typed, before any limit; without -t it equals the resolved count.
    o_.threads_asked = threads_given_ ? asked : o_.threads;
    return std::move(o_);
  }

 private:
  bool has_next() const { return i_ < w_.size(); }

  // Takes the next word even when it begins with a dash, which is what lets "-penalty -3" work.
  // The reference points into the caller's words.
  const std::string& required(const std::string& word) {
    if (!has_next()) throw invalid("option " + word + " requiert un argument");
    return w_[i_++];
  }

  // The next word when it exists and is empty or does not begin with '-'.
  const std::string* optional_value() {
    // A negative number is not taken as a value here: in "-vcf -1" the -1 stays unread and is then
    // handled as an option of its own. Null means no value was given, which differs from an empty
    // one.
    if (has_next() && !starts_with_dash(w_[i_])) return &w_[i_++];
    return nullptr;
  }

  // Appends to what is already there, so "-i a b -i c" collects three files.
  void take_list(std::vector<std::string>& list, bool dashes_are_files) {
    while (has_next() && (!starts_with_dash(w_[i_]) || (dashes_are_files && w_[i_] == "--"))) list.push_back(w_[i_++]);
  }

  std::int32_t req_int32(const std::string& word) { return low32(parse_int_option(required(word), word)); }
  double req_float(const std::string& word) { return parse_float_option(required(word), word); }

  // The assembly support is filled only while it is 0.0, so the first non-zero value stays. From
  // that state, "-bc 0.7 -bc 0.9" leaves it at 0.7 and the other two at 0.9.
  void set_support(double v) {
    o_.bc_support = o_.output_support = v;
    if (o_.assembly_support == 0.0) o_.assembly_support = v;
  }

  void option(const std::string& word);

  const std::vector<std::string>& w_;
  std::ostream& warn_;
  // Index of the next unread word; when option runs, it is already past the option's own word.
  std::size_t i_ = 0;
  // Tells a typed -t from the count o_ starts with, which run treats differently.
  bool threads_given_ = false;
  MappingOptions o_;
};

// Handles one option and consumes its arguments through the cursor. Words take effect in order and
// presets are plain assignments, so a preset overrides earlier options and is overridden by later
// ones: "-mrs 0.9 -ont" ends with 0.25, "-ont -mrs 0.9" with 0.9.
void Parser::option(const std::string& word) {
  auto& sc = o_.scoring;
  // Request words stop the parse; the entry serves them.
  if (word == "-h" || word == "--help") throw invalid("--help");
  // The entry compares the exception's text with these exact strings, so the text must match
  // there, not the word typed here.
  if (word == "-tsvh") throw invalid("--tsvh");
  if (word == "-v" || word == "--version") throw invalid("--version");
  if (word == "-c" || word == "--citation") throw invalid("--citation");

  // Inputs and outputs.
  if (word == "-i") {
    take_list(o_.single_end_files, true);
    if (o_.single_end_files.empty()) throw invalid("No files were specified.");
  } else if (word == "-ipe") {
    take_list(o_.paired_end_files, false);
    // Parity is tested on the whole list after each -ipe, so "-ipe a -ipe b" already fails at the
    // first one. An empty list passes this test and is caught by the next.
    if (o_.paired_end_files.size() % 2 != 0) throw RunOptionError(Kind::OddPeFiles);
    if (o_.paired_end_files.empty()) throw invalid("No paired end files were specified.");
  } else if (word == "-int") {
    take_list(o_.interleaved_files, true);
    if (o_.interleaved_files.empty()) throw invalid("No interleaved files were specified.");
  } else if (word == "-t_db") {
    // At least one name is mandatory and may begin with a dash; the further names stop at the
    // first word that does.
    o_.template_dbs.push_back(required(word));
    take_list(o_.template_dbs, false);
  } else if (word == "-o") {
    o_.output_prefix = required(word);
  } else if (word == "-tmp") {
    // An empty but present string records "-tmp" without a folder, distinct from the option being
    // absent. The entry checks the folder only when the string is not empty.
    o_.tmp_dir = std::string();
    if (has_next()) {
      const std::string& next = w_[i_];
      if (next.empty()) throw invalid("Invalid output directory specified.");
      if (!starts_with_dash(next)) {
        // The trailing slash is mandatory: "scratch/" is taken, "scratch" is refused.
        if (next.back() != '/') throw invalid("Invalid output directory specified.");
        o_.tmp_dir = next;
        ++i_;
      }
    }
  } else if (word == "-ef") {
    const auto* v = optional_value();
    o_.extra_features = v ? low32(parse_int_option(*v, word)) : 1;
  } else if (word == "-vcf") {
    const auto* v = optional_value();
    // This parser and the one for -sam clamp numbers that are too large, where most integer
    // options here keep the low 32 bits.
    o_.vcf_mode = v ? parse_whole_int_option(*v, word) : 1;
  } else if (word == "-sam") {
    const auto* v = optional_value();
    o_.sam_mode = v ? parse_whole_int_option(*v, word) : 1;
  } else if (word == "-xml") {
    // Needs its own test because optional_value never takes a word beginning with a dash.
    if (has_next() && w_[i_] == "--") {
      ++i_;
      o_.xml_mode = 2;
    } else {
      o_.xml_mode = 1;
    }
  } else if (word == "-tsv") {
    const auto* v = optional_value();
    o_.tsv_flag = v ? parse_int_option(*v, word) : -1;
  } else if (word == "-nc") {
    // Each option sets its own bit, so -nc and -na together give 3.
    o_.suppressed_outputs |= 2;
  } else if (word == "-na") {
    o_.suppressed_outputs |= 1;
  } else if (word == "-nf") {
    o_.no_frag_file = true;
  } else if (word == "-matrix") {
    o_.assembly_matrix = true;
  } else if (word == "-a") {
    o_.all_mappings = true;
  } else if (word == "-status") {
    o_.status = true;
  } else if (word == "-verbose") {
    const auto* v = optional_value();
    o_.verbose = v ? low32(parse_int_option(*v, word)) : 1;
  } else if (word == "-qc") {
    // Repeating the option raises the level: "-qc -qc" adds 2.
    ++o_.qc_level;
  }
  // Consensus and thresholds.
  else if (word == "-bc") {
    if (const auto* v = optional_value()) {
      const double x = parse_float_option(*v, word);
      // Written as a negated range test so that a NaN, which fails both comparisons, is refused as
      // well.
      if (!(x >= 0.0 && x <= 1.0)) throw invalid("Invalid argument at \"-bc\".");
      set_support(x);
      o_.call_mode = 2;
    } else {
      o_.call_mode = 0;
    }
  } else if (word == "-bc90") {
    o_.call_mode = 1;
  } else if (word == "-bcNano") {
    o_.gap_call_mode = 2;
    // Only mode 0 is raised, so the mode 2 set by an earlier "-bc 0.8" survives. A later bare -bc
    // puts the mode back to 0.
    if (o_.call_mode == 0) o_.call_mode = 1;
  } else if (word == "-bcg") {
    o_.gap_call_mode = 1;
  } else if (word == "-bcd") {
    o_.min_call_depth = req_int32(word);
  } else if (word == "-ID") {
    o_.min_consensus_id = req_float(word);
  } else if (word == "-md") {
    o_.min_depth = req_float(word);
  } else if (word == "-dense") {
    o_.dense = true;
  } else if (word == "-ref_fsa") {
    if (const auto* v = optional_value()) {
      const std::int32_t x = low32(parse_int_option(*v, word));
      // An explicit 0 is stored as 2, which keeps it apart from the bare option's 1.
      o_.ref_fsa = x == 0 ? 2 : x;
    } else {
      o_.ref_fsa = 1;
    }
  } else if (word == "-p" || word == "-e") {
    const std::string& v = required(word);
    const double x = parse_float_option(v, word);
    if (!(x >= 0.0 && x <= 1.0)) throw invalid("p-value doit être dans [0,1] : " + v);
    o_.p_value = x;
  } else if (word == "-and") {
    o_.both_thresholds = true;
  } else if (word == "-oa") {
    o_.no_thresholds = true;
    o_.min_consensus_id = 0.0;
    o_.min_depth = 0.0;
  } else if (word == "-mrs") {
    o_.min_relative_score = req_float(word);
  } else if (word == "-mrc") {
    o_.min_query_coverage = req_float(word);
  } else if (word == "-mq") {
    o_.min_mapq = req_int32(word);
  } else if (word == "-ml") {
    o_.min_length = req_int32(word);
  } else if (word == "-xl") {
    o_.max_length = req_int32(word);
  }
  // Scoring.
  else if (word == "-reward") {
    // Negated once more to give a positive reward whichever sign was typed: 2 and -2 both store 2.
    // The penalties below stay at zero or less.
    sc.match = -negative_abs(parse_int_option(required(word), word));
  } else if (word == "-penalty") {
    sc.mismatch = negative_abs(parse_int_option(required(word), word));
  } else if (word == "-gapopen") {
    sc.gap_open = sc.gap_open2 = negative_abs(parse_int_option(required(word), word));
  } else if (word == "-gapextend") {
    sc.gap_extend = sc.gap_extend2 = negative_abs(parse_int_option(required(word), word));
  } else if (word == "-transition") {
    o_.transition_penalty = negative_abs(parse_int_option(required(word), word));
  } else if (word == "-transversion") {
    o_.transversion_penalty = negative_abs(parse_int_option(required(word), word));
  } else if (word == "-Npenalty") {
    sc.n_penalty = negative_abs(parse_int_option(required(word), word));
  } else if (word == "-localopen") {
    const std::int64_t v = parse_int_option(required(word), word);
    // Stored twice from one parse: as typed in the options and as a non-positive penalty in the
    // scoring, so 6 gives 6 and -6.
    o_.local_open = low32(v);
    sc.local_open = negative_abs(v);
  } else if (word == "-per") {
    sc.pair_reward = req_int32(word);
  }
  // Trimming, k-mers and mapping.
  else if (word == "-mp") {
    o_.min_phred = req_int32(word);
  } else if (word == "-mi") {
    o_.min_internal_phred = req_int32(word);
  } else if (word == "-eq") {
    o_.min_avg_quality = req_int32(word);
  } else if (word == "-5p") {
    o_.trim_5p = req_int32(word);
  } else if (word == "-3p") {
    o_.trim_3p = req_int32(word);
  } else if (word == "-boot") {
    o_.bootstrap = true;
  } else if (word == "-k") {
    const std::int32_t v = req_int32(word);
    if (v < 0 || v > 31) throw invalid("kmersize doit être 1-31");
    o_.kmer_size = v;
  } else if (word == "-ts") {
    const std::int32_t v = req_int32(word);
    if (v < 0 || v > 30) throw invalid("seed trim doit être 0-30");
    o_.seed_trim = v;
  } else if (word == "-ssa") {
    o_.seed_surround = true;
  } else if (word == "-ex_mode") {
    o_.exhaustive = true;
  } else if (word == "-ca") {
    o_.circular = true;
  } else if (word == "-sasm") {
    o_.skip_alignment = true;
    o_.min_consensus_id = 0.0;
  } else if (word == "-t") {
    const std::string& v = required(word);
    const std::int64_t n = parse_int_option(v, word);
    // A negative count would ask for billions of workers; refuse it instead.
    if (n < 0) throw invalid("valeur entière invalide pour -t : '" + v + "'");
    // An explicit 0 means one thread, unlike leaving -t out, which lets usable_threads work from
    // its default.
    o_.threads = n == 0 ? 1 : static_cast<std::uint64_t>(n);
    threads_given_ = true;
  } else if (word == "-mf") {
    o_.max_fragments = req_int32(word);
  } else if (word == "-VozArevo") {
    const std::int32_t v = req_int32(word);
    if (v < 0 || v > 2) throw invalid("VozArevo doit être 0-2");
    o_.vozarevo_version = v;
  } else if (word == "-mem_mode") {
    o_.mem_mode = true;
  } else if (word == "-proxi") {
    const double v = req_float(word);
    if (!(v >= -1.0 && v <= 1.0)) throw invalid("proxi doit être [-1,1]");
    o_.proximity = v;
    // The two extremes store the value but do not touch the switch, so "-ont -proxi 1" leaves
    // proximity_on true.
    if (v != -1.0 && v != 1.0) o_.proximity_on = true;
  } else if (word == "-mct") {
    o_.max_template_overlap = req_float(word);
  } else if (word == "-lc") {
    o_.length_corrected = true;
  } else if (word == "-1t1") {
    // This option and -hmm each clear the other's flag, so the last one given decides.
    o_.one_to_one = true;
    o_.hmm = false;
  } else if (word == "-hmm") {
    o_.hmm = true;
    o_.one_to_one = false;
  } else if (word == "-ck") {
    o_.count_kmers = true;
  } else if (word == "-deCon") {
    o_.decon = true;
  } else if (word == "-Sparse") {
    o_.sparse = true;
  } else if (word == "-ss") {
    if (has_next()) {
      // The next word is consumed whatever it holds, and only its first letter counts: "depth" and
      // "d" both select 2. A bad letter gives a warning and leaves the sort order unchanged.
      const std::string& v = w_[i_++];
      const char c = v.empty() ? '\0' : v[0];
      if (c == 'q')
        o_.sparse_sort = 0;
      else if (c == 'c')
        o_.sparse_sort = 1;
      else if (c == 'd')
        o_.sparse_sort = 2;
      else
        warn_ << "Invalid argument parsed to option: \"-ss\", using default.\n";
    }
  } else if (word == "-Mt1") {
    const std::int32_t v = req_int32(word);
    // The entry reads 0 as "no single template", so 0 cannot be accepted as a template number.
    if (v < 1) throw invalid("Mt1 doit être >= 1");
    o_.single_template = v;
  } else if (word == "-pm") {
    o_.pairing_method = parse_pairing_method(required(word), word);
  } else if (word == "-fpm") {
    o_.fragment_pairing_method = parse_pairing_method(required(word), word);
  } else if (word == "-apm") {
    o_.pairing_method = o_.fragment_pairing_method = parse_pairing_method(required(word), word);
  } else if (word == "-spltDB") {
    o_.split_db = true;
  } else if (word == "-s1") {
    o_.s1 = true;
  } else if (word == "-s2") {
    o_.s2 = true;
  }
  // Database memory.
  else if (word == "-shm") {
    const auto* v = optional_value();
    // Assigns the flags, while -mmap below only adds 32: "-shm -mmap" gives 3 | 32 = 35.
    o_.shm_flags = v ? low32(parse_int_option(*v, word)) : 3;
  } else if (word == "-mmap" || word == "-swap") {
    o_.mmap = true;
    o_.shm_flags |= 32;
  }
  // Presets. The usage text names the three scoring presets "-arvex", "-velmora2" and "-velmora3";
  // they are taken as the words the parser has always read for them, so that every preset the
  // help lists runs.
  else if (word == "-wyk" || word == "-arvex") {
    o_.min_relative_score = 0.5;
    sc.match = 1;
    sc.mismatch = -3;
    sc.gap_extend = -1;
    sc.gap_open = -5;
    sc.pair_reward = 17;
  } else if (word == "-ont") {
    o_.proximity_on = true;
    o_.bc_support = o_.output_support = 0.7;
    o_.gap_call_mode = 2;
    o_.call_mode = 2;
    if (o_.assembly_support == 0.0) o_.assembly_support = 0.7;
    o_.min_call_depth = 10;
    o_.min_relative_score = 0.25;
    o_.min_query_coverage = 0.7;
    o_.min_avg_quality = 10;
    o_.length_corrected = true;
    o_.seed_trim = 2;
    // With a negative proximity the entry refuses -spltDB and requires exactly one database, so
    // this preset brings that restriction with it, as do -ill and -asm.
    o_.proximity = -0.9;
    o_.max_template_overlap = 0.1;
  } else if (word == "-ill") {
    o_.hmm = false;
    o_.one_to_one = true;
    o_.min_query_coverage = 0.1;
    o_.length_corrected = true;
    o_.proximity_on = true;
    o_.proximity = -0.98;
    o_.call_mode = 2;
    o_.bc_support = o_.output_support = 0.9;
    o_.min_call_depth = 10;
    if (o_.assembly_support == 0.0) o_.assembly_support = 0.9;
  } else if (word == "-asm") {
    o_.assembly_mode = true;
    o_.call_mode = 2;
    o_.bc_support = 0.5;
    o_.p_value = 0.5;
    o_.output_support = 0.5;
    o_.min_call_depth = 1;
    o_.proximity = -0.9;
    o_.max_template_overlap = 0.1;
    o_.min_relative_score = 0.25;
    o_.min_query_coverage = 0.7;
    o_.length_corrected = true;
    o_.proximity_on = true;
    o_.seed_trim = 2;
    if (o_.assembly_support == 0.0) o_.assembly_support = 0.5;
  } else if (word == "-quel2" || word == "-quel3" || word == "-velmora2" || word == "-velmora3") {
    const bool second = word == "-quel2" || word == "-velmora2";
    o_.hmm = false;
    o_.mem_mode = true;
    o_.one_to_one = true;
    o_.circular = true;
    // Only -quel2 and -velmora2 replace the scoring and the relative score; the other two names
    // keep whatever was set before them.
    if (second) {
      sc.match = 1;
      sc.mismatch = -3;
      sc.gap_extend = -1;
      sc.gap_open = -5;
      sc.pair_reward = 17;
      o_.min_relative_score = 0.75;
    }
    o_.dense = true;
    o_.vcf_mode = 1;
    o_.extra_features = 1;
    o_.ref_fsa = 2;
    o_.min_call_depth = 10;
    o_.min_mapq = 1;
    o_.gap_call_mode = second ? 1 : 2;
    o_.call_mode = 2;
    if (o_.assembly_support == 0.0) o_.assembly_support = second ? 0.9 : 0.7;
  } else {
    // A stray value ends up here too: in "-a 5" the option takes no argument, so 5 is read as an
    // unknown option.
    throw RunOptionError(Kind::UnknownOption, word);
  }
}

}  // namespace

// Accepts an optional sign followed by decimal digits up to the end of the value; blanks, other
// characters, a lone sign and anything outside 64 bits throw.
std::int64_t parse_int_option(const std::string& value, const std::string& option) {
  const auto fail = [&] { return invalid("valeur entière invalide pour " + option + " : '" + value + "'"); };
  std::size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  if (i == value.size()) throw fail();
  // Accumulated toward the sign so that the most negative value is reachable.
  std::int64_t v = 0;
  for (; i < value.size(); ++i) {
    const char c = value[i];
    if (c < '0' || c > '9') throw fail();
    const int d = c - '0';
    if (negative) {
      // Tests before multiplying, as signed overflow is undefined. At -922337203685477580 a digit
      // 8 still fits and reaches the minimum, while 9 is refused.
      if (v < (std::numeric_limits<std::int64_t>::min() + d) / 10) throw fail();
      v = v * 10 - d;
    } else {
      if (v > (std::numeric_limits<std::int64_t>::max() - d) / 10) throw fail();
      v = v * 10 + d;
    }
  }
  return v;
}

double parse_float_option(const std::string& value, const std::string& option) {
  // The whole text is checked first because strtod alone would accept a valid beginning and ignore
  // the rest.
  if (!base::is_float_literal(value)) throw invalid("valeur flottante invalide pour " + option + " : '" + value + "'");
  return std::strtod(value.c_str(), nullptr);
}

// Only the first letter is examined, so "p" and "paired" both give 1; an empty value throws.
std::uint8_t parse_pairing_method(const std::string& value, const std::string& option) {
  const char c = value.empty() ? '\0' : value[0];
  if (c == 'u') return 0;
  if (c == 'p') return 1;
  if (c == 'f') return 2;
  throw invalid("méthode de pairing invalide pour " + option + " : '" + value + "'");
}

// More lenient than parse_int_option: leading white space is skipped, an empty value is 0, and a
// number outside 32 bits is clamped instead of refused.
std::int32_t parse_whole_int_option(const std::string& value, const std::string& option) {
  const auto fail = [&] { return RunOptionError(Kind::Literal, "Invalid argument at \"" + option + "\"."); };
  if (value.find('\0') != std::string::npos) throw fail();
  if (value.empty()) return 0;
  std::size_t i = 0;
  while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  const std::size_t digits_start = i;
  std::int64_t v = 0;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    // Stops accumulating once v exceeds 2^32, so a long digit string cannot overflow yet stays out
    // of 32-bit range. For 99999999999 the last digit is read but not added, and 9999999999 is
    // clamped to 2147483647.
    if (v <= std::int64_t{1} << 32) v = v * 10 + (value[i] - '0');
    ++i;
  }
  // Nothing read: the reader stops at the very start of the value.
  if (i == digits_start || i != value.size()) throw fail();
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// The program name comes separately because it is used only in the recorded command line. Bad
// words and requests such as --help leave as RunOptionError with no options returned; whether a
// database and an output prefix were given is checked later by run_mapping_entry.
MappingOptions parse_mapping_options(const std::vector<std::string>& words, std::ostream& warnings,
                                     const std::string& program_word) {
  return Parser(words, warnings).run(program_word);
}

}  // namespace orvan::refhits
