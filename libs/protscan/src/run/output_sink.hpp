// The destination of a command's text output: standard output, or a file written under a
// temporary name beside the target and renamed over it once the command has succeeded.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/protscan/io.hpp"

namespace orvan::protscan {

// Refuses an output that is one of the files the command reads (by file identity, links
// followed), before anything is written: the rename would put the output in the input's place.
inline void refuse_output_over_inputs(const std::optional<std::string>& out, const std::vector<std::string>& inputs) {
  if (!out) return;
  try {
    base::refuse_outputs_over_inputs({inputs.begin(), inputs.end()}, {*out});
  } catch (const base::Error& e) {
    throw IoError(IoError::Kind::FileOpen, e.what());
  }
}

// A failed command leaves the target as it was.
class OutputSink {
 public:
  explicit OutputSink(const std::optional<std::string>& path) {
    if (!path) return;
    // A link is followed (the temporary sits beside the file it names) and a FIFO or device is
    // written into, never renamed over.
    base::OutputNode node{*path, false};
    try {
      node = base::resolve_output(*path);
    } catch (const base::Error&) {
    }
    target_ = node.target.string();
    if (!node.through) temp_ = target_ + ".tmp-" + std::to_string(::getpid());
    try {
      file_.emplace(OutputFile::create(temp_.empty() ? target_ : temp_, 0));
    } catch (const IoError& e) {
      if (e.kind() != IoError::Kind::FileOpen) throw;
      // Name the file the caller asked for, with the system's reason.
      const std::string& payload = e.payload();
      throw IoError(IoError::Kind::FileOpen,
                    !temp_.empty() && payload.rfind(temp_, 0) == 0 ? *path + payload.substr(temp_.size()) : payload);
    }
  }
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  ~OutputSink() {
    if (file_ && !committed_) {
      file_.reset();
      if (!temp_.empty()) std::remove(temp_.c_str());
    }
  }

  void write(std::string_view text) {
    if (text.empty()) return;
    if (file_) {
      file_->write_all(text);
    } else if (const int err = base::write_all(1, text); err != 0) {
      throw IoError(IoError::Kind::Io, std::strerror(err));
    }
  }

  void commit() {
    if (!file_) return;
    file_->close();
    if (!temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0)
      throw IoError(IoError::Kind::Io, std::strerror(errno));
    committed_ = true;
  }

 private:
  std::optional<OutputFile> file_;
  std::string target_, temp_;
  bool committed_ = false;
};

}  // namespace orvan::protscan
