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
  // Partly present optional fields still take their defaults; bytes from 52 on are not read.
  for (const std::size_t n : {17u, 30u, 47u}) {
    SCOPED_TRACE(n);
    const DatabaseOptions o = at(n);
    EXPECT_EQ(o.spaced_seed_mask, 0u);
    EXPECT_EQ(o.toggle_mask, 0xe37e28c4271b5a2dULL);
    EXPECT_EQ(o.minimum_hash_value, 0u);
    EXPECT_EQ(o.revcom_version, 1);
  }
  for (const std::size_t n : {49u, 50u, 51u}) EXPECT_EQ(at(n).revcom_version, 1) << n;
  for (const std::size_t n : {52u, 53u}) EXPECT_EQ(at(n).revcom_version, -3) << n;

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
      // Bytes past the rank block are not the taxonomy's.
      {[&] {
         auto longer = header(0, 0, 0);
         longer.push_back(0);
         return longer;
       }(),
       "loaded"},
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

  // A name running to the block's end without NUL comes back whole; invalid UTF-8 is empty, and
  // so is a text whose offset lies past its block; bytes past the rank block change nothing.
  const std::size_t names_at = 32 + 56 * 5;
  const std::size_t names_len = std::string("\0root\0Bacteria\0Viruses\0Klebsiella pneumoniae\0", 45).size();
  auto edited = bytes;
  edited[names_at + names_len - 1] = 'X';  // drop the last NUL
  edited[names_at + 6] = 0xff;             // "Bacteria" -> invalid byte
  dbwriter::write_file(dir.file("edited.tsd"), edited);
  const Taxonomy e = Taxonomy::load(dir.file("edited.tsd"));
  EXPECT_EQ(e.name(4), "Klebsiella pneumoniaeX");
  EXPECT_EQ(e.name(2), "");
  EXPECT_EQ(e.name(3), "Viruses");
  EXPECT_EQ(e.rank(3), "superkingdom");
  edited[32 + 56 * 3 + 24] = 200;  // Viruses' name offset outside the block
  edited[32 + 56 * 4 + 32] = 100;  // pneumoniae's rank offset outside the block
  edited.insert(edited.end(), {'x', 0, 'y'});
  dbwriter::write_file(dir.file("edited.tsd"), edited);
  const Taxonomy far = Taxonomy::load(dir.file("edited.tsd"));
  EXPECT_EQ(far.name(3), "");
  EXPECT_EQ(far.rank(3), "superkingdom");
  EXPECT_EQ(far.rank(4), "");
  EXPECT_EQ(far.name(4), "Klebsiella pneumoniaeX");
  EXPECT_EQ(far.name(1), "root");
}

// One byte of a node record changed: the load refuses every change that breaks the tree, so no walk
// up the parents or down the children runs for ever or past the records. A text offset is no part
// of the tree: one inside another text reads that text from there on, as the file lays it.
TEST(TaxonomyFile, DamagedRecordsAreRefused) {
  const std::vector<dbwriter::Node> nodes = {
      {0, 0, "", ""},
      {0, 1, "root", "no rank"},
      {1, 2, "Bacteria", "superkingdom"},
      {2, 543, "Enterobacteriaceae", "family"},
      {3, 570, "Klebsiella", "genus"},
      {4, 573, "Klebsiella pneumoniae", "species"},
  };
  const auto bytes = dbwriter::encode_taxonomy(nodes);
  ASSERT_EQ(load_error(bytes), "loaded");
  auto record = [](std::size_t id, std::size_t word) { return 32 + 56 * id + 8 * word; };
  const struct {
    std::size_t at;
    std::uint8_t value;
    std::string message;
  } cases[] = {
      // Klebsiella's parent made pneumoniae: a cycle of the two.
      {record(4, 0), 5, "node 3: child 4 names node 5 as its parent"},
      {record(4, 0), 200, "node 4: parent 200 is not below the node count 6"},
      {record(3, 1), 9, "node 3: children 9 + 1 run past the node count 6"},
      {record(3, 1), 3, "node 3: child 3 names node 2 as its parent"},
      {record(5, 2), 1, "node 5: child 0 names node 0 as its parent"},
      {record(4, 2), 3, "node 4: children 5 + 3 run past the node count 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto edited = bytes;
    edited[c.at] = c.value;
    EXPECT_EQ(load_error(edited), "Invalid taxonomy file: " + c.message);
  }
  // A cycle whose members name each other as children too never reaches the root: 4 and 5 as
  // each other's parent and only child.
  auto cycle = bytes;
  cycle[record(4, 0)] = 5;
  cycle[record(3, 2)] = 0;  // Enterobacteriaceae loses its child
  cycle[record(5, 1)] = 4;
  cycle[record(5, 2)] = 1;
  EXPECT_EQ(load_error(cycle), "Invalid taxonomy file: node 4: its parent links never reach the root");

  TempDir dir("taxo_inner");
  // Offsets inside texts: "pneumoniae" of "Klebsiella pneumoniae", " rank" of "no rank".
  const std::string file(bytes.begin(), bytes.end());
  const std::size_t names_at = 32 + 56 * nodes.size(), ranks_at = names_at + static_cast<std::uint8_t>(file[16]);
  auto inner = bytes;
  inner[record(5, 3)] = static_cast<std::uint8_t>(file.find("pneumoniae") - names_at);
  inner[record(5, 4)] = static_cast<std::uint8_t>(file.find(" rank", ranks_at) - ranks_at);
  dbwriter::write_file(dir.file("taxo.tsd"), inner);
  const Taxonomy t = Taxonomy::load(dir.file("taxo.tsd"));
  EXPECT_EQ(t.name(5), "pneumoniae");
  EXPECT_EQ(t.rank(5), " rank");
}

}  // namespace
}  // namespace orvan::taxsorter
