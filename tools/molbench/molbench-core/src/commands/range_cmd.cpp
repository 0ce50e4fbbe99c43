#include "range_cmd.hpp"

#include <limits>
#include <orvan/base/error.hpp>
#include <vector>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"

namespace orvan::molbench {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Some "digits:digits" with optional minus signs lies anywhere in the text.
bool has_range_shape(const std::string& t) {
  for (std::size_t c = 1; c < t.size(); ++c) {
    if (t[c] != ':' || !is_digit(t[c - 1])) continue;
    if (c + 1 < t.size() && is_digit(t[c + 1])) return true;
    if (c + 2 < t.size() && t[c + 1] == '-' && is_digit(t[c + 2])) return true;
  }
  return false;
}
}  // namespace

std::int64_t parse_decimal_int(const std::string& text) {
  auto fail = [&](const char* reason) { return base::Error("strconv.Atoi: parsing \"" + text + "\": " + reason); };
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) throw fail("invalid syntax");
  // Digits from the left: a bad byte is a syntax error up to the byte where the value overflows.
  std::uint64_t v = 0;
  constexpr std::uint64_t umax = std::numeric_limits<std::uint64_t>::max();
  for (; i < text.size(); ++i) {
    if (!is_digit(text[i])) throw fail("invalid syntax");
    const auto d = static_cast<std::uint64_t>(text[i] - '0');
    if (v > (umax - d) / 10) throw fail("value out of range");
    v = v * 10 + d;
  }
  constexpr std::uint64_t limit = std::uint64_t{1} << 63;
  if (negative) {
    if (v > limit) throw fail("value out of range");
    return v == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
  }
  if (v >= limit) throw fail("value out of range");
  return static_cast<std::int64_t>(v);
}

std::pair<std::int64_t, std::int64_t> parse_range_spec(const std::string& text) {
  if (!has_range_shape(text))
    throw base::Error("invalid range: " + text + ". type \"molbench range -h\" for more examples");
  const auto pieces = split_on(text, ':');
  const std::int64_t start = parse_decimal_int(pieces[0]);
  const std::int64_t end = parse_decimal_int(pieces[1]);
  if (start == 0 || end == 0) throw base::Error("either start and end should not be 0");
  if (start > 0) {
    if (end < -1)
      throw base::Error("not supported range: " + std::to_string(start) + ":" + std::to_string(end) +
                        ", the end needs to be -1 when start > 0 and end < 0");
  } else if (end > 0) {
    throw base::Error("when start < 0, end should not > 0");
  } else if (end < start) {
    throw base::Error("when start < 0 and end < 0, start should be < end");
  }
  return {start, end};
}

std::uint64_t run_range(LineReader& in, OutputWriter& out, const std::optional<std::string>& range) {
  if (!range) throw base::Error("flag -r (--range) needed");
  const auto [start, end] = parse_range_spec(*range);
  RecordStream records(in);
  const std::uint64_t width = config::get().line_width;
  std::uint64_t n = 0, written = 0;
  FastxRecord r;
  if (start > 0) {
    // Written as read; the rest is still read through so a bad record fails the run as before.
    const auto first = static_cast<std::uint64_t>(start) - 1;
    for (; records.next(r); ++n) {
      if (n < first || (end != -1 && n >= static_cast<std::uint64_t>(end))) continue;
      write_record(out, r, width);
      ++written;
    }
    return written;
  }
  // Only the last `wanted` records are kept, in a ring whose buffers are reused.
  const std::uint64_t wanted = 0 - static_cast<std::uint64_t>(start);
  std::vector<FastxRecord> ring;
  for (; records.next(r); ++n) {
    if (ring.size() < wanted)
      ring.push_back(std::move(r));
    else
      std::swap(ring[n % wanted], r);
  }
  // The window is the last k records; the end offset wraps when the input is shorter.
  const std::uint64_t k = std::min<std::uint64_t>(n, wanted);
  if (k == 0) return 0;
  const std::uint64_t back = 0 - static_cast<std::uint64_t>(end);  // 1 for the last record
  const std::uint64_t t = k - 1 - (back - 1) % k;
  // Record n - k + i sits at (n - k + i) % wanted once the ring is full, at n - k + i before.
  for (std::uint64_t i = 0; i <= t; ++i, ++written) {
    const std::uint64_t at = n - k + i;
    write_record(out, ring[ring.size() < wanted ? at : at % wanted], width);
  }
  return written;
}

namespace {

class RangeCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return hyphen_values_attached(
        {
            value_opt('o', "out-file", "OUT_FILE", &out_file_),
            value_opt('r', "range", "REGION", &region_, "Plage `start:end` (négatifs acceptés : `-r -5:-1`)"),
        },
        {"range"});
  }
  void run() override {
    auto out = open_writer(out_file_);
    for (auto& r : open_inputs(inputs, {.text_before_header = true, .carriage_returns = true}))
      run_range(*r, *out, region_);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  std::optional<std::string> region_;
};

}  // namespace

std::unique_ptr<Command> make_range_command() { return std::make_unique<RangeCommand>(); }

}  // namespace orvan::molbench
