/*
 * Carries report bytes to standard output or to a named file. A Destination picks the target when
 * built and sets up an FdSink over its descriptor; report writers send text through the sink, and
 * the owner calls commit once the report is complete. For a named file the output set owns the
 * descriptor, so the sink must not close it.
 */
#include "orvan/search/cli/sink.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"

namespace orvan::search::cli {
namespace {

std::mutex& stdout_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

FdSink::~FdSink() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

std::optional<std::string> FdSink::write(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  // One write call may accept only part of the bytes, so the loop advances until none are left; an
  // interrupted call is simply repeated.
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::error_code(errno, std::generic_category()).message();
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::string FormatError::message() const {
  return (kind == Kind::Io ? "Erreur I/O lors du formatage : " : "Erreur de formatage XML : ") + text;
}

Destination::Destination(const std::string& out, bool scratch) {
  if (out == "-") {
    base::with_context("Impossible de créer : " + out, [] { base::claim_standard_output("the report"); });
    // Held as long as this object keeps the lock, so a second Destination for "-" waits and two
    // reports cannot interleave.
    stdout_lock_ = std::unique_lock<std::mutex>(stdout_mutex());
    // Text the host program buffered in stdio must come before the report.
    std::fflush(stdout);
    sink_.emplace(STDOUT_FILENO, false);
    return;
  }
  outputs_ = std::make_unique<base::OutputSet>(false, !scratch);
  path_ = out;
  fd_ = base::with_context("Impossible de créer : " + out, [&] { return outputs_->open(out); });
  sink_.emplace(fd_, false);  // the set owns the descriptor
}

void Destination::commit() {
  if (!outputs_) {
    std::fflush(stdout);
    return;
  }
  base::with_context("Impossible d'écrire : " + path_, [&] {
    // The file is closed before the set commits it.
    outputs_->close(fd_);
    fd_ = -1;
    outputs_->commit();
  });
}

Destination::~Destination() = default;

}  // namespace orvan::search::cli
