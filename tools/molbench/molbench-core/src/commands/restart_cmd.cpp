/*
 * Moves the start of circular sequences by cutting each in two and swapping the parts.
 * RestartCommand calls run_restart once per input with one shared output. Each call checks the
 * start against every record's length, rotates sequence and quality alike and writes through its
 * own HeldOutput. That buffer is emptied by an explicit flush after the last record, so an
 * exception leaves its remaining content unwritten.
 */
#include "restart_cmd.hpp"

#include <orvan/base/error.hpp>
#include <string>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"

namespace orvan::molbench {

namespace {
constexpr std::size_t kHeld = 65536;

// Output of one input passes through a fixed buffer: full buffers go out as they fill, what is
// still held when a record fails is dropped with the input.
class HeldOutput {
 public:
  explicit HeldOutput(OutputWriter& out) : out_(out) { buf_.reserve(kHeld); }
  void write(std::string_view s) {
    // buf_ never grows beyond kHeld, so the difference cannot wrap. With 65530 bytes held and 10
    // arriving, 6 fill the buffer, 65536 go out and 4 stay held.
    if (s.size() > kHeld - buf_.size()) {
      if (buf_.empty()) {
        out_.write(s);
        return;
      }
      const std::size_t fill = kHeld - buf_.size();
      buf_.append(s.substr(0, fill));
      out_.write(buf_);
      buf_.clear();
      s.remove_prefix(fill);
      if (s.size() > kHeld) {
        out_.write(s);
        return;
      }
    }
    buf_.append(s);
  }
  void flush() {
    out_.write(buf_);
    buf_.clear();
  }

 private:
  OutputWriter& out_;
  std::string buf_;
};

void rotate(std::string& s, std::size_t cut) { s = s.substr(cut) + s.substr(0, cut); }
}  // namespace

std::uint64_t run_restart(LineReader& in, OutputWriter& out, std::int64_t new_start) {
  if (new_start == 0) throw base::Error("value of flag -s (--start) should not be 0");
  FastxReader stream(in);
  const std::uint64_t width = config::get().line_width;
  HeldOutput held(out);
  std::uint64_t written = 0;
  FastxRecord r;
  while (stream.next(r)) {
    const auto len = static_cast<std::int64_t>(r.seq.size());
    // An empty sequence fails here for any start, since 0 was refused before the loop.
    if (len < new_start || new_start < -len)
      throw base::Error("new start (" + std::to_string(new_start) + ") exceeds length of sequence (" +
                        std::to_string(len) + ")");
    // At length 5, start 2 gives cut 1 and start -2 gives cut 3, which turns "ACGTA" into "TAACG".
    // The check above keeps the cut below the length.
    const auto cut = static_cast<std::size_t>(new_start > 0 ? new_start - 1 : len + new_start);
    rotate(r.seq, cut);
    if (stream.fastq()) {
      // A quality of another length was refused by the reader.
      rotate(*r.qual, cut);
      held.write("@");
      held.write(r.name);
      held.write("\n");
      held.write(r.seq);
      held.write("\n+\n");
      held.write(*r.qual);
      held.write("\n");
    } else {
      held.write(">");
      held.write(r.name);
      held.write("\n");
      if (width == 0) {
        held.write(r.seq);
      } else {
        for (std::size_t i = 0; i < r.seq.size(); i += width) {
          // Breaks go between chunks only, because the last line's end is written after the branch
          // for wrapped and unwrapped output alike.
          if (i) held.write("\n");
          held.write(std::string_view(r.seq).substr(i, width));
        }
      }
      held.write("\n");
    }
    ++written;
  }
  held.flush();
  return written;
}

namespace {

class RestartCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        value_opt('i', "new-start", "NEW_START", &new_start_,
                  "position of the base that becomes the first: 1 is the first base, a negative value counts from "
                  "the end (-1 is the last base) and is taken as the value also when given apart, as in -i -2"),
    }, {"new-start"});
  }
  void run() override {
    auto out = open_writer(out_file_);
    for (auto& r : open_inputs(inputs, {.text_before_header = true})) run_restart(*r, *out, new_start_);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  // Start 1 gives cut 0, so without the option sequences keep their order.
  std::int64_t new_start_ = 1;
};

}  // namespace

std::unique_ptr<Command> make_restart_command() { return std::make_unique<RestartCommand>(); }

}  // namespace orvan::molbench
