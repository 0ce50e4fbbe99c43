// Coverage-guided fuzzing of refhits's database reader: the four files of one database read
// together, as every command reads them. The input is a mode byte, the sizes of the first three
// files (three little-endian u32), then <db>.comp.b, <db>.length.b and <db>.seq.b, and <db>.name
// in the bytes left. The mode picks the loader (read into memory or mapped in place), whether the
// index stands as the decontaminated map beside a copy of itself, and a lowered limit that reaches
// the wide element forms. A damaged database must be refused with a base::Error, never crash,
// hang or allocate on a header's word; a database that loads must answer every lookup within the
// promises its checks make: each stored key is found, and every list holds templates of the
// database.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "orvan/refhits/refhits_map.hpp"

namespace {

using orvan::fuzz::require;
using orvan::refhits::HashMapRefhits;

void require_list(const HashMapRefhits& map, const orvan::refhits::ValueView& view) {
  const std::uint64_t count = view.first();
  require(count < view.size());
  for (std::uint64_t i = 1; i <= count; ++i) {
    const std::uint64_t t = view.get(i);
    require(t >= 1 && t <= map.db_size);
  }
}

void look_up_everything(const HashMapRefhits& map) {
  if (map.hashed) {
    for (std::uint64_t i = 0; i < map.n; ++i) {
      const auto found = map.find(map.key_index.get(i));
      require(found.has_value());
      require_list(map, *found);
      require(map.find_key_position(map.key_index.get(i)).has_value());
    }
  } else {
    std::uint64_t occupied = 0;
    for (std::uint64_t slot = 0; slot < map.exist.size(); ++slot) {
      const auto found = map.find(slot);
      if (!found) continue;
      ++occupied;
      require_list(map, *found);
    }
    require(occupied == map.n);
  }
  for (std::uint64_t key = 0; key < 256; ++key)
    if (const auto found = map.find(key)) require_list(map, *found);
}

std::uint32_t u32_at(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 13) return 0;
  static orvan::fuzz::ScratchFolder folder("refhits-index-fuzz-");
  const std::string db = (folder.path() / "db").string();
  const unsigned mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 13), size - 13);
  std::string_view parts[4];
  for (int i = 0; i < 3; ++i) {
    const std::size_t n = std::min<std::size_t>(u32_at(data + 1 + 4 * i), rest.size());
    parts[i] = rest.substr(0, n);
    rest.remove_prefix(n);
  }
  parts[3] = rest;
  const char* suffixes[] = {".comp.b", ".length.b", ".seq.b", ".name"};
  for (int i = 0; i < 4; ++i) orvan::fuzz::write_file(db + suffixes[i], parts[i]);
  const bool mapped = mode & 1, decon = mode & 2;
  // Wide index elements are only reached from 2^32 entries on; a lowered bound reaches them here.
  const std::uint64_t wide_at = (mode & 4) ? 64 : orvan::refhits::kWideAt;
  std::string path = db + ".comp.b";
  if (decon) {
    path = db + ".decon.comp.b";
    orvan::fuzz::write_file(path, parts[0]);
  }
  try {
    const HashMapRefhits map =
        mapped ? orvan::refhits::map_index_file(path, wide_at) : HashMapRefhits::load(path, wide_at);
    look_up_everything(map);
  } catch (const orvan::base::Error&) {
  }
  // The header alone, as the commands that read the other files check them against it.
  try {
    orvan::refhits::check_files_beside_index(path, orvan::refhits::read_index_header(path));
  } catch (const orvan::base::Error&) {
  }
  return 0;
}
