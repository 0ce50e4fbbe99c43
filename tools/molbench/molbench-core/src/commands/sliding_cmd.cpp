#include "sliding_cmd.hpp"

#include <orvan/base/error.hpp>

#include "../config.hpp"
#include "../fastx.hpp"

namespace orvan::molbench {

namespace {

// The lenient reader of this command: empty lines are skipped anywhere, text before the first
// FASTA header is ignored and FASTQ quality may span lines.
class FastxStream {
 public:
  explicit FastxStream(LineReader& in) : in_(in) {
    for (auto b = in_.peek(); b && *b == '\n'; b = in_.peek()) in_.skip();
    const auto b = in_.peek();
    fastq_ = b && *b == '@';
  }
  bool fastq() const { return fastq_; }

  bool next(FastxRecord& r) {
    r.seq.clear();
    r.qual.reset();
    std::string line;
    if (!fastq_) {
      if (!pending_) {
        while (line_(line))
          if (line[0] == '>') {
            pending_ = line.substr(1);
            break;
          }
        if (!pending_) return false;
      }
      r.name = std::move(*pending_);
      pending_.reset();
      while (line_(line)) {
        if (line[0] == '>') {
          pending_ = line.substr(1);
          break;
        }
        r.seq += line;
      }
      return true;
    }
    if (!line_(line)) return false;
    r.name = line[0] == '@' ? line.substr(1) : line;
    for (;;) {
      if (!line_(line)) throw base::Error("fastx: unequal sequence and quality");
      if (line[0] == '+') break;
      r.seq += line;
    }
    std::string q;
    while (q.size() < r.seq.size()) {
      if (!line_(line)) throw base::Error("fastx: unequal sequence and quality");
      q += line;
    }
    if (q.size() > r.seq.size()) throw base::Error("fastx: bad fastq format");
    r.qual = std::move(q);
    return true;
  }

 private:
  // The next non-empty line, line ends and trailing carriage returns removed.
  bool line_(std::string& line) {
    while (in_.getline(line)) {
      while (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) return true;
    }
    return false;
  }

  LineReader& in_;
  std::optional<std::string> pending_;
  bool fastq_ = false;
};

}  // namespace

std::uint64_t run_sliding(LineReader& in, OutputWriter& out, const SlidingArgs& o) {
  if (o.step == 0 || o.window == 0) throw base::Error("both flags -s (--step) and -W (--window) needed");
  if (o.step < 1) throw base::Error("value of flag -s (--step) should be greater than 0: " + std::to_string(o.step));
  if (o.window < 1)
    throw base::Error("value of flag -W (--window) should be greater than 0: " + std::to_string(o.window));
  FastxStream stream(in);
  const std::uint64_t width = config::get().line_width;
  const auto W = static_cast<std::uint64_t>(o.window);
  const auto S = static_cast<std::uint64_t>(o.step);
  std::uint64_t written = 0;
  FastxRecord r;
  std::string win, wq;
  while (stream.next(r)) {
    const std::string id = config::id_of(r.name);
    const std::uint64_t L = r.seq.size();
    const std::string q = r.qual.value_or(std::string());
    for (std::uint64_t t = 0; t < L || (L == 0 && t < 1); t += S) {
      const std::uint64_t e = t + W;
      std::uint64_t shown;
      if (e <= L) {
        win.assign(r.seq, t, W);
        wq.assign(q, std::min<std::uint64_t>(t, q.size()), W);
        shown = e;
      } else if (o.circular) {
        // Taken round the sequence as often as needed; an empty sequence gives an empty window.
        win.clear();
        wq.clear();
        for (std::uint64_t k = 0; L > 0 && k < W; ++k) {
          win.push_back(r.seq[(t + k) % L]);
          if (stream.fastq()) wq.push_back(q[(t + k) % L]);
        }
        shown = e - L;
      } else if (o.greedy) {
        win.assign(r.seq, t, std::string::npos);
        wq.assign(q, std::min<std::uint64_t>(t, q.size()), std::string::npos);
        shown = L;
      } else {
        break;
      }
      const std::string name = id + o.suffix + ":" + std::to_string(t + 1) + "-" + std::to_string(shown);
      if (stream.fastq()) {
        out.put('@');
        out.write(name);
        out.put('\n');
        out.write(win);
        out.write("\n+\n");
        out.write(wq);
        out.put('\n');
      } else {
        out.put('>');
        out.write(name);
        out.put('\n');
        const std::uint64_t w = width > 0 && !win.empty() ? width : std::max<std::uint64_t>(win.size(), 1);
        for (std::uint64_t i = 0; i < win.size(); i += w) {
          out.write(std::string_view(win).substr(i, w));
          out.put('\n');
        }
        if (win.empty()) out.put('\n');
      }
      ++written;
    }
  }
  return written;
}

}  // namespace orvan::molbench
