// Coverage-guided fuzzing of refhits's database readers. The first byte picks the file that
// the other bytes stand for: the k-mer index <db>.comp.b (read into memory and mapped in place,
// with narrow or wide index elements) or the template-length file <db>.length.b. A damaged
// file must be refused with a base::Error, never crash; an index that loads must answer
// look-ups of any k-mer within its own arrays.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "orvan/base/error.hpp"
#include "orvan/refhits/length_file.hpp"
#include "orvan/refhits/refhits_map.hpp"

namespace {

void look_up_everything(const orvan::refhits::HashMapRefhits& map, std::string_view bytes) {
  for (std::uint64_t key = 0; key < 512; ++key) {
    (void)map.find(key);
    (void)map.find_key_position(key);
  }
  // Keys taken from the input reach entries far from 0.
  for (std::size_t i = 0; i + 8 <= bytes.size() && i < 512; i += 8) {
    std::uint64_t key = 0;
    for (std::size_t b = 0; b < 8; ++b) key |= std::uint64_t{static_cast<unsigned char>(bytes[i + b])} << (8 * b);
    (void)map.find(key);
    (void)map.find_key_position(key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static orvan::fuzz::ScratchFolder folder("refhits-fuzz-");
  const std::string db = (folder.path() / "db").string();
  const unsigned choice = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if (choice % 2 == 0) {
      orvan::fuzz::write_file(db + ".comp.b", bytes);
      // Wide index elements are only reached from 2^32 entries on; a lowered bound reaches them here.
      const std::uint64_t wide_at = (choice & 2) ? 64 : orvan::refhits::kWideAt;
      try {
        look_up_everything(orvan::refhits::HashMapRefhits::load(db + ".comp.b", wide_at), bytes);
      } catch (const orvan::base::Error&) {
      }
      look_up_everything(orvan::refhits::map_index_file(db + ".comp.b", wide_at), bytes);
    } else {
      orvan::fuzz::write_file(db + ".length.b", bytes);
      const auto [kmer, lengths] = orvan::refhits::read_length_file(db);
      orvan::refhits::check_kmer_entry(db, kmer);
      (void)lengths;
    }
  } catch (const orvan::base::Error&) {
  }
  return 0;
}
