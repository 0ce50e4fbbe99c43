// The claim of one run on its output folder: two runs into one folder would mix their files and
// trip on each other's temporaries, so the second is refused while the first lives.
#pragma once

#include <filesystem>
#include <optional>

namespace orvan::asmqual::pipeline {

// The name of the lock file in the output folder; it lives as long as the run.
inline constexpr const char* kLockName = ".asmqual.lock";

class OutputLock {
 public:
  // Creates the folder when missing and takes the exclusive lock of its lock file without waiting.
  // Busy: std::nullopt. A folder or lock file that cannot be made is left to the stages that write
  // there to report: the lock then holds nothing.
  static std::optional<OutputLock> acquire(const std::filesystem::path& folder);

  OutputLock(OutputLock&& other) noexcept;
  OutputLock& operator=(OutputLock&&) = delete;
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;
  // Removes the lock file, then releases the lock.
  ~OutputLock();

 private:
  OutputLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace orvan::asmqual::pipeline
