// VozArevo: one template for every fragment of the raw fragment stream, per-template counts and
// assigned scores, and the fragments regrouped by template into batch files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvan::refhits::vozarevo {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// One record of the raw fragment stream.
struct RawFragment {
  std::int32_t len = 0, count = 0, score = 0, header_len = 0, flag = 0;
  std::vector<std::uint8_t> buf;  // codes, then header
  std::vector<std::int32_t> start, end, templates;
  bool has_mate = false;
  std::int32_t mate_len = 0, mate_header_len = 0, mate_flag = 0;
  std::vector<std::uint8_t> mate_buf;
  std::size_t n() const { return static_cast<std::size_t>(count < 0 ? -static_cast<std::int64_t>(count) : count); }
};

// First entries of the most recent record that had candidates.
struct Memo {
  bool set = false;
  std::int32_t t = 0, start = 0, end = 0;
};

// Reads raw fragment records; errors are thrown as orvan::base::Error.
class FragmentReader {
 public:
  explicit FragmentReader(std::FILE* f) : f_(f) {}
  // False at the end of the stream (end of input or a query length of 0).
  bool next(RawFragment& r);
  Memo memo;

 private:
  std::FILE* f_;
};

struct Pick {
  std::int32_t t = 0, start = 0, end = 0;
};

Pick best_template(const RawFragment& r, const Memo& memo, const std::vector<std::int64_t>& align_totals,
                   const std::vector<std::int64_t>& unique_totals, const std::vector<std::uint32_t>& lengths,
                   bool length_corrected, bool full_unique, bool zero_start);
std::optional<Pick> pick_random_template(const RawFragment& r, const std::vector<std::int64_t>& unique_totals);

struct Settings {
  int version = 1;  // 0 off
  bool length_corrected = false;
  std::uint64_t batch_size = 1000000;
  double min_relative_score = 0.5;
  double p_value = 0.05;
  bool both_thresholds = false;
};

// Per-template arrays of N entries (template 0 never assigned).
struct Tallies {
  std::vector<std::uint64_t> assigned;
  std::vector<std::int32_t> fragments, reads;
  explicit Tallies(std::size_t n = 0) : assigned(n, 0), fragments(n, 0), reads(n, 0) {}
};

// Assigns every record of `raw` (read from its current position; rewound between passes) and
// writes the batches; returns their number. `new_temp` gives an empty read-write file (none: a
// scratch file in the system's temporary folder).
std::size_t run(std::FILE* raw, std::size_t n, const Settings& settings, std::vector<std::int64_t>& align_totals,
                std::vector<std::int64_t>& unique_totals, const std::vector<std::uint32_t>& lengths, Tallies& tallies,
                std::vector<File>& batches, const std::function<File()>& new_temp = {});

struct BatchFragment {
  std::int32_t t = 0;
  std::vector<std::uint8_t> codes, header;
  std::int32_t count = 0, score = 0, start = 0, end = 0, flag = 0;
  std::uint64_t records_read = 0;
};

// Pulls one template's fragments out of a batch file; templates must be asked in increasing order.
class VozarevoReader {
 public:
  explicit VozarevoReader(std::FILE* f) : f_(f) {}
  void reset(std::optional<std::int32_t> bound);
  std::optional<BatchFragment> next_fragment(std::int32_t t);

 private:
  std::FILE* f_;
  std::optional<std::int32_t> bound_;
  std::uint64_t read_ = 0;
  std::optional<BatchFragment> ahead_;
  bool finished_ = false;
};

}  // namespace orvan::refhits::vozarevo
