/*
 * Checks how database metadata is read from JSON text given as strings, with no file involved. The
 * tests cover the values used for absent keys, the choice of title, the spellings of the type and
 * the texts that must be refused. Refusals come back as error results, so ok() is tested before
 * any field is read.
 */
#include "orvan/search/db/metadata.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvan::search::db {
namespace {

TEST(Metadata, DefaultsAndTitle) {
  auto empty = DbMetadata::from_njs_str("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->title, "");
  EXPECT_FALSE(empty->is_protein);
  EXPECT_EQ(empty->version, 5u);
  EXPECT_EQ(empty->number_of_volumes, 1u);
  EXPECT_EQ(empty->number_of_sequences, 0u);
  EXPECT_EQ(empty->number_of_letters, 0u);

  // description wins over dbname for the title, the unknown key extra is skipped with its nested
  // value, and 5000000000 letters need more than 32 bits.
  auto full = DbMetadata::from_njs_str(
      R"({"dbname":"core","description":"Core set","dbtype":"Protein","db-version":4,"number-of-letters":5000000000,
          "number-of-sequences":12,"number-of-volumes":2,"extra":{"nested":[1,{"a":null}]}} )");
  ASSERT_TRUE(full.ok()) << full.error().message();
  EXPECT_EQ(full->title, "Core set");
  EXPECT_TRUE(full->is_protein);
  EXPECT_EQ(full->version, 4u);
  EXPECT_EQ(full->number_of_letters, 5000000000u);
  EXPECT_EQ(full->number_of_sequences, 12u);
  EXPECT_EQ(full->number_of_volumes, 2u);

  auto null_desc = DbMetadata::from_njs_str(R"({"dbname":"core","description":null})");
  ASSERT_TRUE(null_desc.ok());
  EXPECT_EQ(null_desc->title, "core");

  // An array is read by position: second the type, fourth the title, seventh the volume count. The
  // version 5 is nowhere in it, so it is the default.
  auto array = DbMetadata::from_njs_str(R"(["n","protein",null,"d",1,2,3])");
  ASSERT_TRUE(array.ok()) << array.error().message();
  EXPECT_EQ(array->title, "d");
  EXPECT_TRUE(array->is_protein);
  EXPECT_EQ(array->version, 5u);
  EXPECT_EQ(array->number_of_volumes, 3u);
}

TEST(Metadata, DbTypeIsExact) {
  const std::pair<const char*, bool> cases[] = {{"Protein", true},     {"protein", true},   {"Nucleotide", false},
                                                {"PROTEIN", false},    {"Prot", false},     {"protein ", false}};
  for (const auto& [type, protein] : cases) {
    auto m = DbMetadata::from_njs_str(std::string(R"({"dbtype":")") + type + "\"}");
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->is_protein, protein) << type;
  }
}

TEST(Metadata, Refusals) {
  // 5000000000 is past 32 bits for the version, and 18446744073709551616 is one past the largest
  // 64-bit value for the letters.
  const char* cases[] = {
      "",
      "not json",
      R"({"db-version":"5"})",
      R"({"db-version":-1})",
      R"({"db-version":1.5})",
      R"({"db-version":5000000000})",
      R"({"number-of-letters":18446744073709551616})",
      R"({"dbname":"a","dbname":"b"})",
      R"(["a","b"])",
      R"({} {})",
      R"({}x)",
      R"("text")",
  };
  for (const char* text : cases) {
    auto m = DbMetadata::from_njs_str(text);
    ASSERT_FALSE(m.ok()) << text;
    EXPECT_EQ(m.error().kind(), DbError::Kind::Json) << text;
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(m.error().message().rfind("JSON : ", 0), 0u);
  }
  // An unknown key given twice is ignored; deep nesting is refused, not crashed on.
  EXPECT_TRUE(DbMetadata::from_njs_str(R"({"x":1,"x":2})").ok());
  // With the outer object the nesting is 201 levels here and 101 in the accepted text below, so
  // the limit lies between them.
  std::string deep = R"({"x":)" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_FALSE(DbMetadata::from_njs_str(deep).ok());
  std::string fine = R"({"x":)" + std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_TRUE(DbMetadata::from_njs_str(fine).ok());
  EXPECT_TRUE(DbMetadata::from_njs_str(" {}\n\t ").ok());
}

}  // namespace
}  // namespace orvan::search::db
