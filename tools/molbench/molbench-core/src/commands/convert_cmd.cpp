/*
 * Rewrites FASTQ quality strings from one encoding to another, working out the source when none is
 * named. While the source is unknown, run_convert holds records back and tallies the encodings
 * that guess_quality_encoding allows for each; resolve turns the tally into one encoding, and the
 * held records then pass through quality_convert in their original order. The source, tally and
 * held records are shared by the lambdas and carry over between inputs, so the order of the inputs
 * matters.
 */
#include "convert_cmd.hpp"

#include <algorithm>
#include <cmath>
#include <orvan/base/error.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"

namespace orvan::molbench {

namespace {

// Solexa and the two older Illumina forms take the default of 64. Solexa differs from them in
// scale, so callers also ask is_solexa.
int offset_of(QualEncoding e) {
  switch (e) {
    case QualEncoding::Unknown:
      return 0;
    case QualEncoding::Sanger:
    case QualEncoding::Illumina1p8:
      return 33;
    default:
      return 64;
  }
}

bool is_solexa(QualEncoding e) { return e == QualEncoding::Solexa; }

}  // namespace

std::string encoding_name(QualEncoding e) {
  switch (e) {
    case QualEncoding::Unknown:
      return "Unknown";
    case QualEncoding::Sanger:
      return "Sanger";
    case QualEncoding::Solexa:
      return "Solexa";
    case QualEncoding::Illumina1p3:
      return "Illumina-1.3+";
    case QualEncoding::Illumina1p5:
      return "Illumina-1.5+";
    case QualEncoding::Illumina1p8:
      return "Illumina-1.8+";
  }
  return "Unknown";
}

// Matching ignores case, while the error quotes the text as typed. An empty name gives Unknown,
// which run_convert takes as a request to guess the source.
QualEncoding parse_quality_encoding(const std::string& text) {
  std::string t = text;
  for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (t.empty()) return QualEncoding::Unknown;
  if (t == "sanger") return QualEncoding::Sanger;
  if (t == "solexa") return QualEncoding::Solexa;
  if (t == "illumina-1.3+") return QualEncoding::Illumina1p3;
  if (t == "illumina-1.5+") return QualEncoding::Illumina1p5;
  if (t == "illumina-1.8+") return QualEncoding::Illumina1p8;
  throw base::Error("unsupported quality encoding: " + text +
                    ". available values: 'sanger', 'solexa', 'illumina-1.3+', 'illumina-1.5+', 'illumina-1.8+'");
}

// Each byte loses the source offset, is rescaled if one side is Solexa, and gains the target
// offset: Sanger 'I' is 73 - 33 = 40, in Illumina-1.3+ 40 + 64 = 104, 'h'. Equal or unknown
// encodings return the string unchanged and unchecked.
std::string quality_convert(QualEncoding from, QualEncoding to, const std::string& qual, bool force) {
  if (from == QualEncoding::Unknown || to == QualEncoding::Unknown || from == to) return qual;
  const int fo = offset_of(from), to_off = offset_of(to);
  std::string out(qual.size(), '\0');
  for (std::size_t i = 0; i < qual.size(); ++i) {
    const int s = static_cast<unsigned char>(qual[i]) - fo;
    int v;
    if (!is_solexa(from) && !is_solexa(to)) {
      // In Illumina-1.5+ the letter 'B' (66 - 64 = 2) is a marker, not a real score, so it counts
      // as 0 and becomes '!' in Sanger.
      v = from == QualEncoding::Illumina1p5 && s == 2 ? 0 : s;
      // Both encodings use offset 33, so without force the bytes stay as they are. With it, scores
      // from 41 up are capped at 40, turning 'J' into 'I'.
      if (force && from == QualEncoding::Illumina1p8 && to == QualEncoding::Sanger && s >= 41) v = 40;
    } else if (is_solexa(from)) {
      if (s < -5) throw base::Error("seq: invalid Solexa quality");
      // Solexa scores rest on odds and Phred scores on probability, hence the + 1. Solexa -5 gives
      // 10 * log10(1.316) = 1.19, cut to 1.
      v = static_cast<int>(std::trunc(10 * std::log10(std::pow(10.0, s / 10.0) + 1)));
    } else {
      const int p = from == QualEncoding::Illumina1p5 && s == 2 ? 0 : s;
      if (p == 0) {
        v = -5;
      } else {
        if (p < 0) throw base::Error("seq: invalid Phred quality");
        // The inverse formula, with -5 as its floor. Phred 1 works out at -5.87 and is raised to
        // -5; Phred 2 gives -2.33, which trunc takes toward zero to -2.
        v = static_cast<int>(std::trunc(std::max(10 * std::log10(std::pow(10.0, p / 10.0) - 1), -5.0)));
      }
    }
    out[i] = static_cast<char>(static_cast<unsigned char>((v + to_off) & 0xff));
  }
  return out;
}

bool b_enriched(const std::string& qual, std::int64_t window) {
  if (window <= 0) return false;
  std::array<std::uint64_t, 256> counts{};
  for (char c : qual) ++counts[static_cast<unsigned char>(c)];
  std::vector<std::pair<int, std::uint64_t>> list;
  for (int b = 0; b < 256; ++b)
    if (counts[b]) list.emplace_back(b, counts[b]);
  // The list is in byte order and the sort is stable, so equal counts keep the lower byte first:
  // for "hhBB" with a window of 1, 'B' (66) beats 'h' (104) and the result is true.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  const std::size_t n = std::min<std::size_t>(list.size(), static_cast<std::uint64_t>(window));
  for (std::size_t i = 0; i < n; ++i)
    if (list[i].first == 'B') return true;
  return false;
}

// The lowest byte decides which encodings remain possible: 40 leaves Sanger and Illumina-1.8+,
// while 64 also allows Solexa and Illumina-1.3+. An empty string leaves lo at 126 and so rules
// nothing out.
std::vector<QualEncoding> guess_quality_encoding(const std::string& qual, std::int64_t window) {
  int lo = 126, hi = 0;
  for (char c : qual) {
    const int b = static_cast<unsigned char>(c);
    lo = std::min(lo, b);
    hi = std::max(hi, b);
  }
  // An empty list adds to no tally, so one such record keeps every count below n in resolve.
  if (hi >= 127) return {};
  std::vector<QualEncoding> out;
  if (lo >= 33) out.push_back(QualEncoding::Sanger);
  if (lo >= 59) out.push_back(QualEncoding::Solexa);
  if (lo >= 64) out.push_back(QualEncoding::Illumina1p3);
  if (lo >= 66) {
    if (b_enriched(qual, window)) return {QualEncoding::Illumina1p5};
    out.push_back(QualEncoding::Illumina1p5);
  }
  if (lo >= 33) out.push_back(QualEncoding::Illumina1p8);
  return out;
}

std::string fmt_encodings(const std::vector<QualEncoding>& list) {
  std::string s = "[";
  for (std::size_t i = 0; i < list.size(); ++i) s += (i ? " " : "") + encoding_name(list[i]);
  return s + "]";
}

namespace {

QualEncoding resolve(const std::array<std::uint64_t, 6>& counts, std::uint64_t n, std::uint64_t n_plus_1,
                     double threshold) {
  std::vector<QualEncoding> list;
  for (int e = 0; e < 6; ++e)
    if (counts[e] == n) list.push_back(static_cast<QualEncoding>(e));
  // The Illumina-1.5+ share, in whole numbers of N + 1.
  const double share = static_cast<double>(counts[4] / n_plus_1);
  if (share > threshold) list = {QualEncoding::Illumina1p5};
  config::info("possible quality encodings: " + fmt_encodings(list));
  if (list.empty()) throw base::Error("quality encoding not consistent");
  QualEncoding e = list.back();
  // Several encodings can remain only if they decode alike, with one offset and one scale. Sanger
  // with Illumina-1.8+ passes and is reported as Sanger; Sanger with Solexa mixes offsets 33 and
  // 64, so the guess fails.
  if (list.size() > 1) {
    for (QualEncoding x : list)
      if (offset_of(x) != offset_of(list[0]) || is_solexa(x) != is_solexa(list[0]))
        throw base::Error("fail to guess the source quality encoding, please specify it");
    if (e == QualEncoding::Illumina1p8) e = QualEncoding::Sanger;
  }
  config::info("guessed quality encoding: " + encoding_name(e));
  return e;
}

}  // namespace

void run_convert(std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out, const ConvertOpts& o) {
  QualEncoding from = parse_quality_encoding(o.from);
  const QualEncoding to = parse_quality_encoding(o.to);
  if (o.nrecords < 1) throw base::Error("value of flag --nrecords should be greater than 0");
  if (o.thresh_b_in_n_most_common < 1)
    throw base::Error("value of flag --thresh-B-in-n-most-common should be greater than 0");
  auto converting = [&] { config::info("converting " + encoding_name(from) + " -> " + encoding_name(to)); };
  if (from != QualEncoding::Unknown) converting();
  bool guessing = from == QualEncoding::Unknown;
  std::array<std::uint64_t, 6> counts{};
  const auto N = static_cast<std::uint64_t>(o.nrecords);
  std::uint64_t examined = 0;
  std::vector<FastxRecord> held;
  bool check = false;
  // Warns at most once per input, because check is cleared here and set again for each input.
  // Sanger and Illumina-1.8+ count as matching unless force is set, since only then can
  // quality_convert change bytes between them.
  auto match_check = [&] {
    if (!check) return;
    const bool pair = (from == QualEncoding::Sanger && to == QualEncoding::Illumina1p8) ||
                      (from == QualEncoding::Illumina1p8 && to == QualEncoding::Sanger);
    if (from == to || (!o.force && pair)) {
      config::warn("source and target quality encoding match.");
      check = false;
    }
  };
  auto emit = [&](FastxRecord& r) {
    r.qual = quality_convert(from, to, r.qual.value_or(std::string()), o.force);
    write_fastq_record(out, r);
  };
  auto settle = [&](std::uint64_t n) {
    from = resolve(counts, n, N + 1, o.thresh_illumina1p5_frac);
    converting();
  };
  for (auto& in : inputs) {
    check_fastx_start(*in, {.crlf_pairs = false});
    FastxReader reader(*in);
    check = true;
    bool skip_rest = false;
    bool done = false;  // nothing more to write: the rest is read through, a bad record still fails
    FastxRecord rec;
    while (reader.next(rec)) {
      if (!reader.fastq()) throw base::Error("this command only works for FASTQ format");
      if (done) continue;
      if (!guessing) {
        match_check();
        if (o.dry_run) {
          done = true;
          continue;
        }
        emit(rec);
        continue;
      }
      // With nrecords = 2, the first two records are held and tallied; the third finds examined ==
      // N, triggers the decision and is written after them. Later records go straight to emit.
      if (examined < N) {
        held.push_back(rec);
        for (QualEncoding e : guess_quality_encoding(rec.qual.value_or(std::string()), o.thresh_b_in_n_most_common))
          ++counts[static_cast<int>(e)];
        ++examined;
        continue;
      }
      settle(N);
      match_check();
      if (o.dry_run) {
        skip_rest = done = true;
        continue;
      }
      held.push_back(rec);
      for (auto& h : held) emit(h);
      held.clear();
      guessing = false;
    }
    // The guess was already settled and announced within this input, so the step below must not
    // repeat it.
    if (skip_rest) continue;
    // The input ended before record N + 1, so the records examined so far decide. Later inputs
    // reuse that source, except in a dry run, where guessing stays on and the tally carries over.
    if (guessing && examined <= N) {
      settle(examined);
      match_check();
      if (!o.dry_run) {
        for (auto& h : held) emit(h);
        held.clear();
        guessing = false;
      }
    }
  }
}

namespace {

class ConvertCommand final : public Command {
 public:
  // No option takes a separate word that begins with a hyphen: a negative count is given attached
  // (--nrecords=-1) and refused by the command.
  std::vector<Opt> options() override {
    std::vector<Opt> table = {
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        value_opt(0, "from", "FROM", &o_.from),
        value_opt(0, "to", "TO", &o_.to),
        flag_opt('d', "dry-run", &o_.dry_run),
        flag_opt('f', "force", &o_.force),
        value_opt('n', "nrecords", "NRECORDS", &o_.nrecords),
        value_opt('N', "thresh-B-in-n-most-common", "THRESH_B_IN_N_MOST_COMMON", &o_.thresh_b_in_n_most_common),
        share_threshold_opt(),
    };
    return hyphen_values_attached(std::move(table));
  }
  void run() override {
    std::vector<std::unique_ptr<LineReader>> ins;
    // Readers are created before the writer, so an error in opening an input is thrown before
    // open_writer is called.
    for (const auto& p : resolve_inputs(inputs)) ins.push_back(open_reader(p));
    auto out = open_writer(out_file_);
    run_convert(ins, *out, o_);
    out->finish();
  }

 private:
  // Decimal text only, as the other float options: no hexadecimal form, no NaN payload.
  Opt share_threshold_opt() {
    Opt o = value_opt('F', "thresh-illumina1.5-frac", "THRESH_ILLUMINA1P5_FRAC", &o_.thresh_illumina1p5_frac);
    o.decimal_float = true;
    return o;
  }
  ConvertOpts o_;
  std::optional<std::string> out_file_;
};

}  // namespace

std::unique_ptr<Command> make_convert_command() { return std::make_unique<ConvertCommand>(); }

}  // namespace orvan::molbench
