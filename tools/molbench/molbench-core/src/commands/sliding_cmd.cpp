#include "sliding_cmd.hpp"

#include <orvan/base/error.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"

namespace orvan::molbench {

std::uint64_t run_sliding(LineReader& in, OutputWriter& out, const SlidingArgs& o) {
  if (o.step == 0 || o.window == 0) throw base::Error("both flags -s (--step) and -W (--window) needed");
  if (o.step < 1) throw base::Error("value of flag -s (--step) should be greater than 0: " + std::to_string(o.step));
  if (o.window < 1)
    throw base::Error("value of flag -W (--window) should be greater than 0: " + std::to_string(o.window));
  FastxReader stream(in);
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

namespace {

class SlidingCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // A separate value word that begins with a hyphen is another option (-o -x lacks its file), but
    // for the window and the step, which take any such word (a negative one is refused by the checks).
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &a_.out_file),
        value_opt('W', "window", "WINDOW", &a_.window,
                  "valeurs négatives acceptées à la lecture, refusées ensuite avec « value of flag -W (--window) "
                  "should be greater than 0 »"),
        value_opt('s', "step", "STEP", &a_.step),
        flag_opt('g', "greedy", &a_.greedy),
        flag_opt('C', "circular-genome", &a_.circular,
                 "`-c/--circular` (déprécié) et `-C/--circular-genome` sont un seul interrupteur, au même effet"),
        hidden_opt(flag_opt('c', "circular", &a_.circular)),
        value_opt('S', "suffix", "SUFFIX", &a_.suffix),
    }, {"window", "step"});
  }
  void run() override {
    auto out = open_writer(a_.out_file);
    // Its reader passes over text lines before the first FASTA header, so the opener lets them by;
    // it judges the format after line feeds alone, so a carriage return there is no empty line.
    for (auto& r : open_inputs(inputs, {.text_before_header = true, .crlf_pairs = false}))
      run_sliding(*r, *out, a_);
    out->finish();
  }

 private:
  SlidingArgs a_;
};

}  // namespace

std::unique_ptr<Command> make_sliding_command() { return std::make_unique<SlidingCommand>(); }

}  // namespace orvan::molbench
