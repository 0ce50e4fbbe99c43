// Coverage-guided fuzzing of taxsorter's database readers. The first byte picks the file that
// the other bytes stand for: the minimizer table hash.tsd, the taxonomy taxo.tsd or the
// options opts.tsd. A damaged file must be refused with its error, never crash; a table that
// loads must answer any look-up within its cells, and a taxonomy that loads must give every
// node's fields within its records.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "orvan/taxsorter/database.hpp"
#include "orvan/taxsorter/hash_table.hpp"

namespace ts = orvan::taxsorter;
using orvan::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static orvan::fuzz::ScratchFolder folder("taxsorter-fuzz-");
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  try {
    switch (data[0] % 3) {
      case 0: {
        const std::string path = (folder.path() / "hash.tsd").string();
        orvan::fuzz::write_file(path, bytes);
        const auto table = ts::CompactHashTable::load(path);
        for (std::uint64_t minimizer = 0; minimizer < 2048; ++minimizer) {
          (void)table.lookup(minimizer * 0x9e3779b97f4a7c15ULL);
        }
        break;
      }
      case 1: {
        const std::string path = (folder.path() / "taxo.tsd").string();
        orvan::fuzz::write_file(path, bytes);
        const auto taxonomy = ts::Taxonomy::load(path);
        for (std::uint64_t id = 0; id < taxonomy.node_count() && id < 100000; ++id) {
          // Node 0 stands for "unclassified": only its place is read.
          if (id > 0) require(taxonomy.parent(id) < taxonomy.node_count());
          (void)taxonomy.first_child(id);
          (void)taxonomy.child_count(id);
          (void)taxonomy.external_id(id);
          (void)taxonomy.name(id);
          (void)taxonomy.rank(id);
        }
        break;
      }
      default:
        (void)ts::decode_opts(bytes);
        break;
    }
  } catch (const std::runtime_error&) {
    // HashError, TaxonomyError and the options' errors: the file is refused.
  }
  return 0;
}
