// An exclusive lock on a whole file (flock), held while the object lives and dropped by the
// system when the process ends, however it ends.
#pragma once

#include <filesystem>
#include <string>

namespace orvan::engine::platform {

class FileLock {
 public:
  FileLock() = default;  // holds no file
  // Creates the file (failing when it exists) and waits for the exclusive lock.
  static FileLock create_and_lock(const std::filesystem::path& path);
  // The same for the file `name` of the folder held by the descriptor `folder`.
  static FileLock create_and_lock_in(int folder, const std::string& name);
  // Opens an existing file for reading and writing, without creating it.
  // Throws base::Error with the system's text.
  static FileLock open_existing(const std::filesystem::path& path);

  // Tries the exclusive lock without waiting; false when someone else holds it.
  bool try_lock();

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Closes the file, which releases the lock.
  void close() noexcept;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace orvan::engine::platform
