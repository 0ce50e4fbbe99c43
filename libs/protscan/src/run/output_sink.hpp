// The destination of a command's text output: standard output, or a file written under a
// temporary name beside the target and renamed over it once the command has succeeded.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/protscan/io.hpp"

namespace orvan::protscan {

// Claims a new temporary beside `target` (a name no one can know before the run, made exclusively;
// what ended runs left at such names goes) and returns it open for writing: the temporary is
// written through the descriptor that made it, never opened again by name. `shown` names the file
// in a refusal.
inline OutputFile claim_temp_beside(const std::string& target, const std::string& shown, std::string& temp) {
  // A run of an earlier version, killed before its rename, left its temporary under this name.
  base::remove_ended_processes_files(target + ".tmp-");
  std::filesystem::path made;
  const int fd = base::open_temp_beside(target, made, 0644);
  if (fd < 0) throw IoError(IoError::Kind::FileOpen, shown + ": " + std::strerror(errno));
  temp = made.string();
  return OutputFile::adopt(temp, fd);
}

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
    if (node.descriptor >= 0) {
      // A name of a descriptor (/dev/stdout) is written through it, in place.
      const int fd = base::open_through(node);
      if (fd < 0) throw IoError(IoError::Kind::FileOpen, *path + ": " + std::strerror(errno));
      file_.emplace(OutputFile::adopt(*path, fd));
    } else if (node.through) {
      file_.emplace(OutputFile::create(target_, 0));
    } else {
      file_.emplace(claim_temp_beside(target_, *path, temp_));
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
