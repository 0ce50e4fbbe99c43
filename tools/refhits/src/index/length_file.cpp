#include "orvan/refhits/length_file.hpp"

#include <span>

#include "orvan/refhits/files.hpp"

namespace orvan::refhits {

std::vector<std::uint32_t> read_u32_array(std::FILE* f, std::uint64_t count) {
  std::vector<std::uint32_t> v;
  if (count == 0) return v;
  v.resize(count);
  read_exact(f, std::as_writable_bytes(std::span(v)));
  return v;
}

std::pair<std::uint32_t, std::vector<std::uint32_t>> read_length_file(const std::string& prefix) {
  std::string path = prefix + ".length.b";
  auto f = open_with_mode(path, "rb");
  std::uint32_t count = read_u32(f.get());
  // Value 0 always exists; a count of 0 marks a damaged file.
  if (count == 0) throw base::Error(path + ": template count 0 in the length file");
  auto values = read_u32_array(f.get(), count);
  std::uint32_t kmerindex = values[0];
  values.erase(values.begin());
  return {kmerindex, std::move(values)};
}

}  // namespace orvan::refhits
