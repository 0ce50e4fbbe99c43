// Readers of the database recipe, the terms records and the database build record.
#include "records/build_manifest.hpp"
#include "records/recipe.hpp"
#include "records/record_fields.hpp"

namespace orvan::engine::json {

namespace {
// Passed along with the refused name when archive_named fails. A new kind of archive has to be
// added to the enumeration, this list, archive_named and Codec<Archive>::name together.
const std::vector<std::string_view> kArchiveNames = {"file", "tar_gz", "tar_bz2"};

// The match is exact and case-sensitive: tar_gz is accepted, TAR_GZ and tar.gz throw.
Archive archive_named(std::string_view name) {
  if (name == "file") return Archive::file;
  if (name == "tar_gz") return Archive::tar_gz;
  if (name == "tar_bz2") return Archive::tar_bz2;
  throw unknown_variant(name, kArchiveNames);
}
}  // namespace

// A unit enumeration: its name as a string, or an object holding only the name with null.
template <>
struct Codec<Archive> {
  // Shared by both spellings: it reads the bare string and also the key of the object form. out is
  // assigned last, so a wrong type or an unknown name throws with out unchanged.
  static void read_name(JsonReader& r, Archive& out) {
    int p = value_start(r);
    positioned(r, [&] {
      if (p != '"') throw r.peek_invalid_type("variant identifier");
      r.eat();
      std::string name;
      r.parse_str(name);
      out = archive_named(name);
    });
  }
  // Reads straight from the input. For {"tar_gz": null} the brace is consumed, read_name sets out
  // to Archive::tar_gz, the colon is passed, null is checked and the closing brace is consumed.
  // The string_view parameter is accepted but not used.
  static void read(JsonReader& r, Archive& out, std::string_view = {}) {
    int p = value_start(r);
    if (p == '"') {
      read_name(r, out);
      return;
    }
    // Anything that starts with neither a quote nor a brace, such as a number or an array, is
    // refused here.
    if (p != '{') throw r.peek_error(Code::expected_value);
    r.enter();
    r.eat();
    read_name(r, out);
    r.parse_object_colon();
    int q = value_start(r);
    positioned(r, [&] {
      // The first letter was only looked at, so n is consumed here and parse_ident checks the
      // remaining ull. Any other value is reported as not being a unit.
      if (q != 'n') throw r.peek_invalid_type("unit");
      r.eat();
      r.parse_ident("ull");
    });
    r.leave();
    // Only one entry is allowed. In {"file": null, "tar_gz": null} the comma is found here and
    // gives expected_value; a negative result means the input ended inside the object and gives
    // eof_object.
    int end = r.parse_whitespace();
    if (end == '}') {
      r.eat();
    } else if (end >= 0) {
      throw r.error(Code::expected_value);
    } else {
      throw r.error(Code::eof_object);
    }
  }
  // The same two spellings taken from an already parsed Content. The size test comes before
  // c.map[0] is touched, so an empty map falls through to the type error, as does a map with two
  // entries or a value other than null.
  static void read(const Content& c, Archive& out, std::string_view, bool) {
    if (c.kind == Content::Kind::string) {
      out = archive_named(c.string);
    } else if (c.kind == Content::Kind::map && c.map.size() == 1 && c.map[0].second.kind == Content::Kind::null) {
      out = archive_named(c.map[0].first);
    } else {
      throw invalid_type(describe(c), "enum Archive");
    }
  }
  // The inverse of archive_named; the two must agree for written text to read back.
  static const char* name(Archive a) {
    switch (a) {
      case Archive::file: return "file";
      case Archive::tar_gz: return "tar_gz";
      case Archive::tar_bz2: return "tar_bz2";
    }
    return "";
  }
  // Output uses the plain string in both the tree and the direct writer, so a value read from the
  // object form is written back as a string.
  static nlohmann::json to_tree(Archive a) { return name(a); }
  static void write(JsonWriter& w, Archive a) { w.string_value(name(a)); }
};

template <>
struct RecordInfo<Licence> {
  static constexpr std::string_view name = "Licence";
  static constexpr bool deny_unknown = true;
  static constexpr auto fields =
      std::make_tuple(required("id", &Licence::id), required("title", &Licence::title),
                      required("url", &Licence::url), required("text_version", &Licence::text_version));
};

template <>
struct RecordInfo<Acceptance> {
  static constexpr std::string_view name = "Acceptance";
  static constexpr bool deny_unknown = true;
  // accepted_at is held as a plain string, and this table does not check that it is a date.
  static constexpr auto fields = std::make_tuple(required("id", &Acceptance::id),
                                                 required("text_version", &Acceptance::text_version),
                                                 required("accepted_at", &Acceptance::accepted_at));
};

template <>
struct RecordInfo<Source> {
  static constexpr std::string_view name = "Source";
  static constexpr bool deny_unknown = true;
  // archive is required although the member starts as Archive::file, so leaving the key out is an
  // error and not a way to say file. select is a std::optional, which keeps an absent key apart
  // from an empty path; for destination, absent and empty read the same.
  static constexpr auto fields = std::make_tuple(
      required("id", &Source::id), required("url", &Source::url), defaulted("mirrors", &Source::mirrors),
      required("sha256", &Source::sha256), required("size", &Source::size), required("archive", &Source::archive),
      defaulted("strip_components", &Source::strip_components, "usize"),
      optional("select", &Source::select, true), defaulted("destination", &Source::destination));
};

template <>
struct RecordInfo<Step> {
  static constexpr std::string_view name = "Step";
  static constexpr bool deny_unknown = true;
  // Only tool has to be given: {"tool": "x"} reads as a step with no arguments and no workdir.
  static constexpr auto fields = std::make_tuple(required("tool", &Step::tool), defaulted("args", &Step::args),
                                                 optional("workdir", &Step::workdir, true));
};

template <>
struct RecordInfo<DatabaseRecipe> {
  static constexpr std::string_view name = "DatabaseRecipe";
  static constexpr bool deny_unknown = true;
  // licences holds strings here, while the field of the same key in Recipe holds full Licence
  // records; this table does not tie one to the other. estimated_bytes must be present even though
  // its member starts at 0.
  static constexpr auto fields = std::make_tuple(
      required("name", &DatabaseRecipe::name), required("version", &DatabaseRecipe::version),
      defaulted("licences", &DatabaseRecipe::licences), required("sources", &DatabaseRecipe::sources),
      defaulted("steps", &DatabaseRecipe::steps), defaulted("expected", &DatabaseRecipe::expected),
      defaulted("remove", &DatabaseRecipe::remove), required("estimated_bytes", &DatabaseRecipe::estimated_bytes));
};

template <>
struct RecordInfo<Recipe> {
  static constexpr std::string_view name = "Recipe";
  static constexpr bool deny_unknown = true;
  // Without a licences key a recipe reads with an empty list, but a missing databases key is an
  // error.
  static constexpr auto fields =
      std::make_tuple(required("format_version", &Recipe::format_version),
                      required("recipe_id", &Recipe::recipe_id), defaulted("licences", &Recipe::licences),
                      required("databases", &Recipe::databases));
};

template <>
struct RecordInfo<SourceRecord> {
  static constexpr std::string_view name = "SourceRecord";
  static constexpr bool deny_unknown = true;
  // Four of the keys have the same names as in Source; database is added, so an entry in a flat
  // list still says which database it belongs to.
  static constexpr auto fields = std::make_tuple(
      required("database", &SourceRecord::database), required("id", &SourceRecord::id),
      required("url", &SourceRecord::url), required("sha256", &SourceRecord::sha256),
      required("size", &SourceRecord::size));
};

template <>
struct RecordInfo<BuildManifest> {
  static constexpr std::string_view name = "BuildManifest";
  static constexpr bool deny_unknown = true;
  // No field is optional or defaulted, so a manifest that lacks one of its lists is refused and
  // not read as having an empty one.
  static constexpr auto fields = std::make_tuple(
      required("format_version", &BuildManifest::format_version), required("recipe_id", &BuildManifest::recipe_id),
      required("created_at", &BuildManifest::created_at),
      required("accepted_licences", &BuildManifest::accepted_licences),
      required("sources", &BuildManifest::sources), required("tools", &BuildManifest::tools),
      required("databases", &BuildManifest::databases));
};

}  // namespace orvan::engine::json

namespace orvan::engine {
nlohmann::json Licence::to_value() const { return json::Codec<Licence>::to_tree(*this); }
}  // namespace orvan::engine

// The tables above are visible in this .cpp file only, so the readers that need them are
// instantiated here for other files to link against. These lines must stay below the
// specialisations they use.
template orvan::engine::Recipe orvan::engine::json::read_json_text<orvan::engine::Recipe>(std::string_view);
template orvan::engine::DatabaseRecipe orvan::engine::json::read_json_text<orvan::engine::DatabaseRecipe>(
    std::string_view);
template orvan::engine::Source orvan::engine::json::read_json_text<orvan::engine::Source>(std::string_view);
template orvan::engine::Step orvan::engine::json::read_json_text<orvan::engine::Step>(std::string_view);
template orvan::engine::Licence orvan::engine::json::read_json_text<orvan::engine::Licence>(std::string_view);
template orvan::engine::Acceptance orvan::engine::json::read_json_text<orvan::engine::Acceptance>(std::string_view);
// BuildManifest is the one type here instantiated for reading from a file as well as from text.
template orvan::engine::BuildManifest orvan::engine::json::read_json_file<orvan::engine::BuildManifest>(
    const std::filesystem::path&);
template orvan::engine::BuildManifest orvan::engine::json::read_json_text<orvan::engine::BuildManifest>(
    std::string_view);
template orvan::engine::SourceRecord orvan::engine::json::read_json_text<orvan::engine::SourceRecord>(
    std::string_view);
