/*
 * Turns a taxonomy, labelled genomes and scanner options into the files of a classification
 * database. The encoders build each file in memory, with numbers laid down least significant byte
 * first whatever the machine. build_database drives them: it stages the taxonomy and loads it
 * back, uses it to merge the taxa of shared minimizers, then stages the options, the table and a
 * record of digests. The switch to the new set comes last, so an exception on the way leaves it
 * undone.
 */
#include "orvan/taxsorter/db_writer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/digest.hpp"
#include "orvan/base/set_record.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/taxsorter/hash_table.hpp"

namespace orvan::taxsorter::dbwriter {
namespace {

void put64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes that must already exist: the caller sizes the vector first, since nothing
// here grows it.
void put32_at(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// Fixed layout of 52 bytes: k at 0, l at 8, the two masks at 16 and 24, the DNA flag at 32, zeros
// up to 40, the minimum hash at 40 and the revcom version at 48. The resizes place the later
// fields, so their order matters.
std::vector<std::uint8_t> encode_opts(const DatabaseOptions& o) {
  std::vector<std::uint8_t> out;
  put64(out, o.k);
  put64(out, o.l);
  put64(out, o.spaced_seed_mask);
  put64(out, o.toggle_mask);
  out.push_back(o.dna_database ? 1 : 0);
  out.resize(40, 0);
  put64(out, o.minimum_hash_value);
  out.resize(52, 0);
  put32_at(out, 48, static_cast<std::uint32_t>(o.revcom_version));
  return out;
}

// Writes 8 magic bytes, three sizes, 56 bytes per node, then names and ranks as NUL-terminated
// strings that nodes address by byte offset. Children are stored as a first index and a count,
// hence the demand that siblings be adjacent. Node 0 is exempt from the parent check.
std::vector<std::uint8_t> encode_taxonomy(const std::vector<Node>& nodes) {
  std::string names, ranks;
  std::vector<std::uint64_t> name_at, rank_at, first(nodes.size(), 0), count(nodes.size(), 0);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    name_at.push_back(names.size());
    names += nodes[i].name;
    names.push_back('\0');
    rank_at.push_back(ranks.size());
    ranks += nodes[i].rank;
    ranks.push_back('\0');
    if (i > 0) {
      const auto p = nodes[i].parent;
      if (p >= i) throw std::invalid_argument("taxonomy: a parent must come before its children");
      // With children at 3 and 4, the first sets first = 3; the second raises count to 2, and 3 +
      // 2 - 1 = 4 matches. A next child at 6 would be expected at 5 and throws.
      if (count[p]++ == 0)
        first[p] = i;
      else if (first[p] + count[p] - 1 != i)
        throw std::invalid_argument("taxonomy: children must be consecutive");
    }
  }
  std::vector<std::uint8_t> out{'T', 'S', 'T', 'A', 'X', 'D', 'A', 'T'};
  put64(out, nodes.size());
  put64(out, names.size());
  put64(out, ranks.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    put64(out, nodes[i].parent);
    put64(out, first[i]);
    put64(out, count[i]);
    put64(out, name_at[i]);
    put64(out, rank_at[i]);
    put64(out, nodes[i].external_id);
    put64(out, 0);
  }
  out.insert(out.end(), names.begin(), names.end());
  out.insert(out.end(), ranks.begin(), ranks.end());
  return out;
}

// Open addressing with linear probing over 32-bit cells: the low value_bits hold the taxon, the
// rest the top bits of the hash. With value_bits = 17 the key keeps 15 bits, so different
// minimizers can share a key.
std::vector<std::uint8_t> encode_hash(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& entries,
                                      std::uint64_t capacity, std::uint64_t value_bits) {
  if (value_bits == 0 || value_bits >= 32) throw std::invalid_argument("hash: value_bits must be 1..31");
  std::vector<std::uint8_t> out;
  put64(out, capacity);
  // Holds the place of the number of filled cells, known only after the insertions.
  put64(out, 0);
  put64(out, 32 - value_bits);
  put64(out, value_bits);
  out.resize(CompactHashTable::kHeaderBytes + 4 * capacity, 0);
  const std::uint32_t mask = static_cast<std::uint32_t>((std::uint64_t(1) << value_bits) - 1);
  std::uint64_t size = 0;
  for (const auto& [minimizer, value] : entries) {
    // A zero value marks an empty cell, so it cannot be stored as a taxon.
    if (value == 0 || value > mask) throw std::invalid_argument("hash: value out of range");
    // Tested before the modulo below, which is undefined for a capacity of 0.
    if (capacity == 0) throw std::invalid_argument("hash: table full");
    const std::uint64_t h = fmix64(minimizer);
    const std::uint32_t key = static_cast<std::uint32_t>(h >> (32 + value_bits));
    std::uint64_t i = h % capacity;
    for (std::uint64_t step = 0;; ++step) {
      // After capacity steps every cell has been looked at once; without this stop a full table
      // would loop forever.
      if (step == capacity) throw std::invalid_argument("hash: table full");
      const std::size_t at = CompactHashTable::kHeaderBytes + 4 * i;
      const std::uint32_t cell = read_le32(out.data() + at);
      if ((cell & mask) == 0) {
        put32_at(out, at, (key << value_bits) | value);
        ++size;
        break;
      }
      // An equal key met on the probe path ends the insertion: the earlier entry keeps its value
      // and size does not grow, so the order of entries can matter.
      if ((cell >> value_bits) == key) break;
      if (++i == capacity) i = 0;
    }
  }
  for (int b = 0; b < 8; ++b) out[8 + b] = static_cast<std::uint8_t>(size >> (8 * b));
  return out;
}

std::string set_record_text(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
  std::vector<base::SetRecord::Entry> entries;
  for (const auto& [name, bytes] : files)
    entries.push_back({name, base::sha256_hex({reinterpret_cast<const char*>(bytes.data()), bytes.size()})});
  return base::SetRecord(std::move(entries)).text();
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test after it also catches a write that fails only then.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace orvan::taxsorter::dbwriter

#include <filesystem>

#include "minimizer_taxa.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/taxsorter/classify.hpp"
#include "orvan/taxsorter/database_set.hpp"

namespace orvan::taxsorter::dbwriter {

void build_database(const std::string& directory, const DatabaseOptions& options, const std::vector<Node>& nodes,
                    const std::vector<Genome>& genomes, std::uint64_t value_bits) {
  std::filesystem::create_directories(directory);
  const std::filesystem::path dir(directory);
  const auto taxo_path = dir / "taxo.tsd", opts_path = dir / "opts.tsd", hash_path = dir / "hash.tsd";
  const auto record_path = dir / kSetRecordName;
  // Checked as outputs of the run; written for the database's switch.
  base::OutputSet outputs;
  for (const auto& p : {taxo_path, opts_path, hash_path, record_path}) outputs.add_own_output(p);
  StagedDatabase staged(dir);
  const std::vector<std::uint8_t> taxo = encode_taxonomy(nodes);
  // The common ancestors come from the taxonomy as written, read through the file it was staged in.
  const Taxonomy taxonomy = Taxonomy::load(staged.stage("taxo.tsd", bytes_text(taxo)), taxo_path.string());
  MinimizerTaxa taxa;
  for (const Genome& g : genomes) {
    auto s = MinimizerScanner::with_params(static_cast<std::int64_t>(options.k), static_cast<std::int64_t>(options.l),
                                           options.spaced_seed_mask, options.toggle_mask,
                                           options.scanner_revcom_version() != 0);
    s.load_sequence({reinterpret_cast<const std::uint8_t*>(g.sequence.data()), g.sequence.size()});
    while (auto m = s.next_minimizer()) {
      if (s.is_ambiguous()) continue;
      // A minimum of 0 turns this filter off; otherwise minimizers with a smaller hash stay out of
      // the table.
      if (options.minimum_hash_value != 0 && fmix64(*m) < options.minimum_hash_value) continue;
      auto [taxon, fresh] = taxa.emplace(*m, g.taxon);
      // A minimizer found under several taxa moves up to their common ancestor: shared by two
      // species of one genus, it ends at the genus.
      if (!fresh) *taxon = lca(*taxon, g.taxon, taxonomy);
    }
  }
  const auto entries = taxa.sorted_entries();  // same file for the same input
  // Fills about 70% of the cells: 100 entries give 1000 / 7 + 1 = 143. The + 1 leaves a free cell
  // even for small sets, and gives an empty one a capacity of 1.
  const std::uint64_t capacity = entries.size() * 10 / 7 + 1;
  const std::vector<std::uint8_t> opts = encode_opts(options), hash = encode_hash(entries, capacity, value_bits);
  staged.stage("opts.tsd", bytes_text(opts));
  staged.stage("hash.tsd", bytes_text(hash));
  // The record of the set last, made from the files it ties together.
  staged.stage(kSetRecordName, set_record_text({{"opts.tsd", opts}, {"taxo.tsd", taxo}, {"hash.tsd", hash}}));
  staged.switch_in();
}

}  // namespace orvan::taxsorter::dbwriter
