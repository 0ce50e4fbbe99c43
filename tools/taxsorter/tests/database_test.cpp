#include "orvan/taxsorter/database.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "orvan/taxsorter/db_writer.hpp"
#include "temp_dir.hpp"

namespace orvan::taxsorter {
namespace {

using testing::TempDir;

std::vector<std::uint8_t> le64s(std::initializer_list<std::uint64_t> words) {
  std::vector<std::uint8_t> out;
  for (auto w : words)
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  return out;
}

TEST(Opts, FieldsByFileLength) {
  // k, l, seed mask, toggle mask, flag byte 2 + padding, minimum hash, revcom -3, then junk.
  auto full = le64s({35, 31, 0x55, 0x1234, 2, 777});
  for (std::uint8_t b : {0xfd, 0xff, 0xff, 0xff, 9, 9}) full.push_back(b);

  const auto at = [&](std::size_t n) { return decode_opts(std::span(full.data(), n)); };
  const DatabaseOptions o16 = at(16);
  EXPECT_EQ(o16.k, 35u);
  EXPECT_EQ(o16.l, 31u);
  EXPECT_EQ(o16.spaced_seed_mask, 0u);
  EXPECT_EQ(o16.toggle_mask, 0xe37e28c4271b5a2dULL);
  EXPECT_TRUE(o16.dna_database);
  EXPECT_EQ(o16.minimum_hash_value, 0u);
  EXPECT_EQ(o16.revcom_version, 1);
  // Partly present optional fields still take their defaults.
  EXPECT_EQ(at(47).toggle_mask, 0xe37e28c4271b5a2dULL);

  const DatabaseOptions o48 = at(48);
  EXPECT_EQ(o48.spaced_seed_mask, 0x55u);
  EXPECT_EQ(o48.toggle_mask, 0x1234u);
  EXPECT_TRUE(o48.dna_database);  // any nonzero flag byte
  EXPECT_EQ(o48.minimum_hash_value, 777u);
  EXPECT_EQ(o48.revcom_version, 1);

  const DatabaseOptions o52 = at(full.size());
  EXPECT_EQ(o52.revcom_version, -3);
  EXPECT_EQ(o52.scanner_revcom_version(), 0);

  full[32] = 0;
  EXPECT_FALSE(at(48).dna_database);
}

TEST(Opts, TooSmallAndMissing) {
  std::vector<std::uint8_t> b(15, 0);
  for (std::size_t n : {15u, 0u}) {
    try {
      decode_opts(std::span(b.data(), n));
      ADD_FAILURE() << n;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "opts.tsd trop petit (" + std::to_string(n) + " bytes)");
    }
  }
  TempDir dir("opts_missing");
  EXPECT_THROW(read_opts(dir.str()), std::system_error);
}

TEST(Opts, WriterRoundTripThroughFile) {
  TempDir dir("opts_rt");
  DatabaseOptions o;
  o.k = 31;
  o.l = 15;
  o.spaced_seed_mask = 0xf0f0;
  o.minimum_hash_value = 99;
  o.revcom_version = 0;
  dbwriter::write_file(dir.file("opts.tsd"), dbwriter::encode_opts(o));
  const auto r = read_opts(dir.str());
  EXPECT_EQ(r.k, 31u);
  EXPECT_EQ(r.l, 15u);
  EXPECT_EQ(r.spaced_seed_mask, 0xf0f0u);
  EXPECT_EQ(r.toggle_mask, o.toggle_mask);
  EXPECT_EQ(r.minimum_hash_value, 99u);
  EXPECT_EQ(r.revcom_version, 0);
}

std::string load_error(const std::vector<std::uint8_t>& bytes) {
  TempDir dir("taxo_err");
  dbwriter::write_file(dir.file("taxo.tsd"), bytes);
  try {
    Taxonomy::load(dir.file("taxo.tsd"));
  } catch (const TaxonomyError& e) {
    return e.what();
  }
  return "loaded";
}

TEST(TaxonomyFile, RefusedHeaders) {
  auto header = [](std::uint64_t n, std::uint64_t names, std::uint64_t ranks) {
    std::vector<std::uint8_t> out{'T', 'S', 'T', 'A', 'X', 'D', 'A', 'T'};
    auto rest = le64s({n, names, ranks});
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  };
  auto bad_magic = header(0, 0, 0);
  bad_magic[0] = 'X';
  auto short_file = header(0, 0, 0);
  short_file.pop_back();
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {short_file, "Invalid taxonomy file: file too small : 31 bytes"},
      {{}, "Invalid taxonomy file: file too small : 0 bytes"},
      {bad_magic, "Invalid taxonomy file: bad magic (expected TSTAXDAT)"},
      {header(1, 0, 0), "Invalid taxonomy file: file truncated : have 32 bytes, need 88"},
      {header(0, 1, 2), "Invalid taxonomy file: file truncated : have 32 bytes, need 35"},
      // Sizes that wrap past 2^64 must not pass as small.
      {header(0, ~std::uint64_t(0), 40),
       "Invalid taxonomy file: file truncated : have 32 bytes, need 18446744073709551687"},
      {header(0, 0, 0), "loaded"},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(load_error(bytes), want);

  TempDir dir("taxo_missing");
  try {
    Taxonomy::load(dir.file("none.tsd"));
    ADD_FAILURE();
  } catch (const TaxonomyError& e) {
    EXPECT_EQ(e.kind(), TaxonomyError::Kind::Io);
    EXPECT_EQ(std::string(e.what()).rfind("I/O error: ", 0), 0u);
  }
}

TEST(TaxonomyFile, NodesNamesAndRanks) {
  TempDir dir("taxo_nodes");
  const std::vector<dbwriter::Node> nodes = {
      {0, 0, "", ""},
      {0, 1, "root", "no rank"},
      {1, 2, "Bacteria", "superkingdom"},
      {1, 10239, "Viruses", "superkingdom"},
      {2, 573, "Klebsiella pneumoniae", "species"},
  };
  auto bytes = dbwriter::encode_taxonomy(nodes);
  dbwriter::write_file(dir.file("taxo.tsd"), bytes);
  const Taxonomy t = Taxonomy::load(dir.file("taxo.tsd"));
  ASSERT_EQ(t.node_count(), 5u);
  EXPECT_EQ(t.name(4), "Klebsiella pneumoniae");
  EXPECT_EQ(t.rank(4), "species");
  EXPECT_EQ(t.external_id(4), 573u);
  EXPECT_EQ(t.parent(4), 2u);
  EXPECT_EQ(t.first_child(1), 2u);
  EXPECT_EQ(t.child_count(1), 2u);
  EXPECT_EQ(t.first_child(2), 4u);
  EXPECT_EQ(t.child_count(2), 1u);
  EXPECT_EQ(t.name(5), "");
  EXPECT_EQ(t.rank(99), "");

  // A name running to the block's end without NUL comes back whole; invalid UTF-8 is empty;
  // an offset past the block is empty.
  const std::size_t names_at = 32 + 56 * 5;
  const std::size_t names_len = std::string("\0root\0Bacteria\0Viruses\0Klebsiella pneumoniae\0", 45).size();
  auto edited = bytes;
  edited[names_at + names_len - 1] = 'X';  // drop the last NUL
  edited[names_at + 6] = 0xff;             // "Bacteria" -> invalid byte
  edited[32 + 56 * 3 + 24] = 200;          // Viruses' name offset outside the block
  dbwriter::write_file(dir.file("edited.tsd"), edited);
  const Taxonomy e = Taxonomy::load(dir.file("edited.tsd"));
  EXPECT_EQ(e.name(4), "Klebsiella pneumoniaeX");
  EXPECT_EQ(e.name(2), "");
  EXPECT_EQ(e.name(3), "");
  EXPECT_EQ(e.rank(3), "superkingdom");
}

}  // namespace
}  // namespace orvan::taxsorter
