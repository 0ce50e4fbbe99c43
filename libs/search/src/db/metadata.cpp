/*
 * Reads a database's JSON metadata into a DbMetadata. The text passes through a Schema first,
 * whose optional fields keep a missing or null value apart from a real one until from_njs_str
 * fills in the result. Both an object with named keys and an array of the same values in kKeys
 * order are accepted. The helpers report bad input by throwing, and from_njs_str turns those
 * exceptions into a DbError.
 */
#include "orvan/search/db/metadata.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <optional>
#include <orvan/base/json.hpp>
#include <set>

namespace orvan::search::db {
namespace {

using nlohmann::json;

// The outermost value opens at depth 0, so 128 nested levels pass and the 129th is refused.
constexpr int kMaxDepth = 128;

// The keys of the metadata, in the order of the array form.
constexpr std::array<const char*, 7> kKeys = {"dbname",           "dbtype",              "db-version",
                                              "description",      "number-of-letters",   "number-of-sequences",
                                              "number-of-volumes"};

// Thrown from inside the parser callback too, whose bool result has no room for an error text.
struct Refused {
  std::string message;
};

struct Schema {
  std::optional<std::string> dbname, dbtype, description;
  std::optional<std::uint32_t> db_version, number_of_volumes;
  std::optional<std::uint64_t> number_of_letters, number_of_sequences;
};

std::optional<std::string> as_string(const json& v, const char* key) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) throw Refused{fmt::format("invalid type for \"{}\": {}, expected a string", key, v.type_name())};
  return v.get<std::string>();
}

std::optional<std::uint64_t> as_unsigned(const json& v, const char* key, std::uint64_t max, int bits) {
  if (v.is_null()) return std::nullopt;
  // Non-negative integers read as unsigned; negative, fractional and too large numbers do not.
  if (!v.is_number_unsigned() || v.get<std::uint64_t>() > max) {
    throw Refused{fmt::format("invalid value for \"{}\": {}, expected an unsigned {}-bit integer", key, v.dump(), bits)};
  }
  return v.get<std::uint64_t>();
}

// `field` indexes kKeys, so the cases must stay in the order of that table.
void assign(Schema& s, std::size_t field, const json& v) {
  constexpr auto u32 = std::numeric_limits<std::uint32_t>::max();
  constexpr auto u64 = std::numeric_limits<std::uint64_t>::max();
  const char* key = kKeys[field];
  switch (field) {
    case 0: s.dbname = as_string(v, key); break;
    case 1: s.dbtype = as_string(v, key); break;
    // as_unsigned has already held the value to 32 bits, so the cast loses nothing.
    case 2: if (auto n = as_unsigned(v, key, u32, 32)) s.db_version = static_cast<std::uint32_t>(*n); break;
    case 3: s.description = as_string(v, key); break;
    case 4: s.number_of_letters = as_unsigned(v, key, u64, 64); break;
    case 5: s.number_of_sequences = as_unsigned(v, key, u64, 64); break;
    case 6: if (auto n = as_unsigned(v, key, u32, 32)) s.number_of_volumes = static_cast<std::uint32_t>(*n); break;
    default: break;
  }
}

Schema read_schema(std::string_view text) {
  // The callback refuses deep nesting and a listed key given twice in the top-level object.
  bool top_is_object = false;
  // Only the first opening event belongs to the outermost value; later ones must not change
  // top_is_object.
  bool seen_top = false;
  std::set<std::string> seen_keys;
  const json::parser_callback_t guard = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
      if (!seen_top) {
        seen_top = true;
        top_is_object = event == json::parse_event_t::object_start;
      }
      if (depth >= kMaxDepth) throw Refused{"recursion limit exceeded"};
    } else if (event == json::parse_event_t::key && depth == 1 && top_is_object) {
      const auto key = parsed.get<std::string>();
      for (const char* k : kKeys) {
        // The parsed object keeps one value per key, so a repeat can only be caught during
        // parsing. insert reports false the second time; keys outside kKeys may repeat, as may
        // those of nested objects.
        if (key == k && !seen_keys.insert(key).second) throw Refused{fmt::format("duplicate field `{}`", key)};
      }
    }
    return true;
  };
  const json doc = json::parse(text.begin(), text.end(), guard);

  Schema s;
  if (doc.is_object()) {
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (const auto it = doc.find(kKeys[i]); it != doc.end()) assign(s, i, *it);
    }
  } else if (doc.is_array()) {
    // Position is the only link between value and key here, so the length must match exactly; null
    // marks a value left out.
    if (doc.size() != kKeys.size()) {
      throw Refused{fmt::format("invalid length {}, expected an array of {} elements", doc.size(), kKeys.size())};
    }
    for (std::size_t i = 0; i < kKeys.size(); ++i) assign(s, i, doc[i]);
  } else {
    throw Refused{fmt::format("invalid type: {}, expected a metadata object", doc.type_name())};
  }
  return s;
}

}  // namespace

DbResult<DbMetadata> DbMetadata::from_njs_str(std::string_view text) {
  Schema s;
  try {
    s = read_schema(text);
  } catch (const Refused& r) {
    return DbError::json(r.message);
  } catch (const json::exception& e) {
    return DbError::json(e.what());
  }
  DbMetadata m;
  // The description wins over dbname; with neither, the title keeps its default.
  if (s.description) {
    m.title = *s.description;
  } else if (s.dbname) {
    m.title = *s.dbname;
  }
  // Just these two spellings count as protein; a missing or other dbtype gives false without an
  // error.
  m.is_protein = s.dbtype && (*s.dbtype == "Protein" || *s.dbtype == "protein");
  if (s.db_version) m.version = *s.db_version;
  if (s.number_of_volumes) m.number_of_volumes = *s.number_of_volumes;
  if (s.number_of_sequences) m.number_of_sequences = *s.number_of_sequences;
  if (s.number_of_letters) m.number_of_letters = *s.number_of_letters;
  return m;
}

}  // namespace orvan::search::db
