// seqtyper's message channel: progress on standard error unless quiet, fatal lines that end
// the process, warnings, and framed debug blocks.
#pragma once
#include <string>
#include <string_view>

namespace orvan::seqtyper::logger {

void set_quiet(bool on);
void set_debug(bool on);
bool is_quiet();
bool is_debug();

// A folder that `err` removes before ending the process (the run's temporary folder), so that
// a fatal error leaves nothing behind; empty for none.
void set_cleanup_folder(const std::string& path);

void msg(std::string_view text);
[[noreturn]] void err(std::string_view text);
void wrn(std::string_view text);
void dbg(std::string_view text);

}  // namespace orvan::seqtyper::logger
