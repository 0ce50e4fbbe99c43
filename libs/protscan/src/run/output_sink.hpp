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
#include "orvan/base/temp_files.hpp"
#include "orvan/protscan/io.hpp"

namespace orvan::protscan {

// Makes `path` as a new, empty file: a file or a link already at that name (left there, or planted
// by another user for a coming process id) is refused naming it, never written through.
inline void claim_new_file(const std::string& path) {
  const int fd = base::open_new_file(path, 0644);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  const int err = errno;
  throw IoError(IoError::Kind::FileOpen,
                (err == EEXIST ? "temporary name taken: " : "") + path + ": " + std::strerror(err));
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
    if (!node.through) {
      // What a run killed before its rename left at this name goes with this one.
      base::remove_ended_processes_files(target_ + ".tmp-");
      temp_ = target_ + ".tmp-" + std::to_string(::getpid());
    }
    bool claimed = false;
    try {
      // The temporary's name can be known before the run: it is made anew, never a file or a link
      // left there (refused naming it), and then opened as the run's own file.
      if (!temp_.empty()) claim_new_file(temp_);
      claimed = !temp_.empty();
      if (node.descriptor >= 0) {
        // A name of a descriptor (/dev/stdout) is written through it, in place.
        const int fd = base::open_through(node);
        if (fd < 0) throw IoError(IoError::Kind::FileOpen, *path + ": " + std::strerror(errno));
        file_.emplace(OutputFile::adopt(*path, fd));
      } else {
        file_.emplace(OutputFile::create(temp_.empty() ? target_ : temp_, 0));
      }
    } catch (const IoError& e) {
      if (claimed) std::remove(temp_.c_str());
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
