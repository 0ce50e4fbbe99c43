// A read-only memory map of a whole file; the descriptor is closed once the map exists. Nothing is
// copied: the map reads the file's pages in place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace orvan::taxsorter {

class MappedFile {
 public:
  MappedFile() = default;
  // How a map will be read. `lookups`: at random all over, as a hash table is; a large one
  // misses the address-translation cache on nearly every lookup in 4 KiB pages, so its map starts
  // on a 2 MiB boundary and the system is asked for huge pages of it, where it gives them (the
  // advice changes nothing elsewhere). Either way the pages are the file's own, shared with every
  // process that maps it and brought in as they are touched.
  enum class Use { whole, lookups };
  // Maps `path` whole; throws std::system_error with the operating-system error.
  static MappedFile open(const std::string& path, Use use = Use::whole);
  // Maps the whole file behind an open descriptor, which stays the caller's.
  static MappedFile map_fd(int fd, const std::string& path, Use use = Use::whole);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  int slot_ = -1;  // its place among the maps a fault is looked up in
  void release() noexcept;
};

// A file that shrinks while it is mapped (truncated, or rewritten shorter by another process) gives
// a fault (SIGBUS) at the first read past its new end. Once this is called, such a fault in a map
// of this process ends it with one line on standard error naming the file (as `name_mapped_file`
// told it, else by the name it was mapped by) and status 2, after the pending outputs are removed;
// a fault anywhere else keeps the system's default action. Nothing is added to a read of the map.
void report_faults_in_mapped_files();
// The words the line above names the file of device `dev` and inode `ino` by ("hash.tsd : <path>"),
// for the maps made of it from now on.
void name_mapped_file(dev_t dev, ino_t ino, const std::string& shown);

// Opens a database file for reading by position and returns its descriptor (the caller's to close).
// A FIFO (its bytes come once, and opening it waits for a writer) or a device is refused unopened;
// failures throw std::system_error whose code's message is the reason (the system's text, or
// "a FIFO, whose bytes can be read only once, ..."), as the messages of the database's loaders take it.
int open_database_file(const std::string& path);

// Decimal text of an exact size that may exceed 64 bits (used in truncation messages).
std::string decimal_u128(unsigned __int128 v);

// Little-endian reads from a byte span; the caller checked the bounds.
inline std::uint64_t read_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline std::uint32_t read_le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace orvan::taxsorter
