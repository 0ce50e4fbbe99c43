// Outside programs started as child processes, with captured, inherited or discarded streams.
#pragma once

#include <string>
#include <vector>

namespace orvan::annotwell {

enum class StreamMode { Capture, Inherit, Discard };

struct ChildOutcome {
  bool started = false;
  std::string start_error;  // the system's text when the program could not be started
  int exit_code = 0;        // valid when exited
  bool exited = false;      // false: ended by a signal
  int signal = 0;
  std::string out, err;  // captured streams
  bool success() const { return started && exited && exit_code == 0; }
  // "exit code: 2", or "signal: 9" for a child ended by a signal.
  std::string status_text(bool hex_when_top_bit = false) const;
};

// Starts `program` (as given: searched on PATH when it holds no "/") with `arguments`, waits for
// it and returns how it ended. The child dies with this process.
ChildOutcome run_child(const std::string& program, const std::vector<std::string>& arguments, StreamMode in,
                       StreamMode out, StreamMode err);

}  // namespace orvan::annotwell
