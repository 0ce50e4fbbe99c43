/*
 * Reads index arrays through one checked interface, whether the numbers sit in vectors in memory
 * or in a region of a mapped file. FileMapping owns the bytes, MappedInts cuts a byte range out of
 * them, and IntArray and ValueStorage pick the source by their kind. A bad position throws an
 * error about a damaged index, while an unsupported width aborts the program. Views from
 * ValueStorage point into its data and must not outlive it.
 */
#include "orvan/refhits/storage.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "orvan/base/error.hpp"
#include "orvan/refhits/db_switch.hpp"

namespace orvan::refhits {

// Vector-backed arrays are read through the same little-endian reader as mapped ones.
static_assert(std::endian::native == std::endian::little);

namespace {

[[noreturn]] void range_fault(const char* what) {
  throw base::Error(std::string("damaged index: ") + what + " outside its array");
}

void check_width(unsigned width) {
  if (width != 2 && width != 4 && width != 8) bad_integer_width();
}

}  // namespace

void bad_integer_width() {
  std::fputs("internal error: entered unreachable code: integer width\n", stderr);
  std::abort();
}

std::shared_ptr<const FileMapping> FileMapping::open(const std::filesystem::path& path) {
  int fd = ::open(held_file(path.string()).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw base::Error(path.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, so the code is saved first.
    int err = errno;
    ::close(fd);
    throw base::Error(path.string() + ": " + std::strerror(err));
  }
  std::shared_ptr<FileMapping> m(new FileMapping());
  m->size_ = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file becomes a mapping of size 0 with nothing to
  // unmap.
  if (m->size_ > 0) {
    void* p = ::mmap(nullptr, m->size_, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      int err = errno;
      ::close(fd);
      throw base::Error(path.string() + ": " + std::strerror(err));
    }
    m->data_ = static_cast<const std::byte*>(p);
    // Set only after mmap has succeeded: the destructor unmaps by this flag, and bytes held in
    // owned_ must not reach munmap. The mapping stays valid once the descriptor is closed.
    m->mapped_ = true;
  }
  ::close(fd);
  return m;
}

std::shared_ptr<const FileMapping> FileMapping::from_bytes(std::span<const std::byte> bytes) {
  std::shared_ptr<FileMapping> m(new FileMapping());
  m->owned_.assign(bytes.begin(), bytes.end());
  // data_ points into owned_, so owned_ must not change after this.
  m->data_ = m->owned_.data();
  m->size_ = m->owned_.size();
  return m;
}

FileMapping::~FileMapping() {
  if (mapped_) ::munmap(const_cast<std::byte*>(data_), size_);
}

std::uint64_t MappedInts::get(std::size_t index, unsigned width) const {
  check_width(width);
  std::size_t len = mapping ? mapping->size() : 0;
  if (start > end || end > len) range_fault("mapped region");
  std::size_t span = end - start;
  // Dividing keeps index * width from overflowing on a huge index. An index equal to span / width
  // still passes here and is caught below: with span 10 and width 4, index 2 gives off 8 and
  // leaves only 2 bytes.
  if (index > span / width) range_fault("mapped element");
  std::size_t off = index * width;
  if (span - off < width) range_fault("mapped element");
  return read_le(mapping->data() + start + off, width);
}

std::uint64_t ValueView::get(std::size_t i) const {
  if (i >= bytes / width) range_fault("value list element");
  return read_le(data + i * width, width);
}

std::vector<std::uint32_t> value_list_to_vec(const ValueView& view) {
  std::uint64_t c = view.first();
  // Element 0 is the count c and the items follow at 1 to c, so c must be below the size. Testing
  // before the allocation keeps a damaged count from asking for a huge vector.
  if (c >= view.size()) range_fault("value list");
  std::vector<std::uint32_t> out(static_cast<std::size_t>(c));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint32_t>(view.get(i + 1));
  return out;
}

IntArray IntArray::of_u32(std::vector<std::uint32_t> v) {
  IntArray a;
  a.kind_ = Kind::U32;
  a.u32_ = std::move(v);
  return a;
}

IntArray IntArray::of_u64(std::vector<std::uint64_t> v) {
  IntArray a;
  a.kind_ = Kind::U64;
  a.u64_ = std::move(v);
  return a;
}

IntArray IntArray::mapped(MappedInts region, unsigned width) {
  check_width(width);
  IntArray a;
  a.kind_ = Kind::Mapped;
  a.region_ = std::move(region);
  a.width_ = width;
  return a;
}

std::size_t IntArray::size() const {
  switch (kind_) {
    case Kind::Absent:
      return 0;
    case Kind::U32:
      return u32_.size();
    case Kind::U64:
      return u64_.size();
    case Kind::Mapped:
      // A reversed region counts as empty, since the unsigned subtraction would wrap to a huge
      // size.
      return region_.end >= region_.start ? (region_.end - region_.start) / width_ : 0;
  }
  return 0;
}

std::uint64_t IntArray::get_other(std::size_t i) const {
  switch (kind_) {
    case Kind::U32:
      if (i >= u32_.size()) break;
      return u32_[i];
    case Kind::U64:
      if (i >= u64_.size()) break;
      return u64_[i];
    case Kind::Mapped:
      return region_.get(i, width_);
    case Kind::Absent:
      break;
  }
  // Absent arrays and indexes past the end of a vector leave the switch and throw here.
  range_fault("index array element");
}

ValueStorage ValueStorage::of_u16(std::vector<std::uint16_t> v) {
  ValueStorage s;
  s.kind_ = Kind::U16;
  s.u16_ = std::move(v);
  s.width_ = 2;
  return s;
}

ValueStorage ValueStorage::of_u32(std::vector<std::uint32_t> v) {
  ValueStorage s;
  s.kind_ = Kind::U32;
  s.u32_ = std::move(v);
  s.width_ = 4;
  return s;
}

ValueStorage ValueStorage::mapped(MappedInts region, unsigned width) {
  check_width(width);
  // check_width also admits 8, which index arrays use, but values are 2 or 4 bytes wide.
  if (width == 8) bad_integer_width();
  ValueStorage s;
  s.kind_ = Kind::Mapped;
  s.region_ = std::move(region);
  s.width_ = width;
  return s;
}

std::size_t ValueStorage::size() const {
  switch (kind_) {
    case Kind::U16:
      return u16_.size();
    case Kind::U32:
      return u32_.size();
    case Kind::Mapped:
      return region_.end >= region_.start ? (region_.end - region_.start) / width_ : 0;
  }
  return 0;
}

// The start counts elements, not bytes: for 5 values of 2 bytes, start 3 gives a view of 4 bytes.
// A start equal to the size is allowed and gives an empty view, on which get throws.
ValueView ValueStorage::tail_from(std::size_t start) const {
  switch (kind_) {
    case Kind::U16:
      if (start > u16_.size()) break;
      return {reinterpret_cast<const std::byte*>(u16_.data() + start), (u16_.size() - start) * 2, 2};
    case Kind::U32:
      if (start > u32_.size()) break;
      return {reinterpret_cast<const std::byte*>(u32_.data() + start), (u32_.size() - start) * 4, 4};
    case Kind::Mapped: {
      std::size_t len = region_.mapping ? region_.mapping->size() : 0;
      if (region_.start > region_.end || region_.end > len) break;
      std::size_t span = region_.end - region_.start;
      if (start > span / width_) break;
      std::size_t off = start * width_;
      return {region_.mapping->data() + region_.start + off, span - off, width_};
    }
  }
  range_fault("value list start");
}

}  // namespace orvan::refhits
