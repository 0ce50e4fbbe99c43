// A set of texts that iterates in the slot order of a fixed open-addressing table: the order
// depends only on the content and on the insertion order through collisions, never on the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::asmqual {

// SipHash-2-4 with the all-zero key over the bytes, read as signed; "" gives 0, -1 gives -2.
std::int64_t py_str_hash_seed0(std::string_view s);

class PySet {
 public:
  PySet();
  void add(std::string_view key);
  std::vector<std::string> order() const;
  std::size_t size() const { return used_; }
  std::size_t slot_count() const { return slots_.size(); }

 private:
  struct Slot {
    bool full = false;
    std::int64_t hash = 0;
    std::string key;
  };
  void grow();
  std::vector<Slot> slots_;
  std::uint64_t mask_ = 7;
  std::size_t fill_ = 0;
  std::size_t used_ = 0;
};

}  // namespace orvan::asmqual
