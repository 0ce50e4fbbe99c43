// Writing the record as a value tree and reading it back under strict rules.

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/config.hpp"
#include "reportfold/config/json.hpp"

namespace orvan::reportfold::config {

// A value is allocated even for null. Together with the copying and moving constructors this keeps
// value_ non-null, which is why get and the dereferencing operators do not check it.
JsonValue::JsonValue() : value_(std::make_unique<Json>()) {}
JsonValue::JsonValue(const Json& value) : value_(std::make_unique<Json>(value)) {}
JsonValue::JsonValue(Json&& value) : value_(std::make_unique<Json>(std::move(value))) {}
JsonValue::JsonValue(const JsonValue& other) : value_(std::make_unique<Json>(*other.value_)) {}
// The source keeps a (moved-from) value, so that it stays readable.
JsonValue::JsonValue(JsonValue&& other) : value_(std::make_unique<Json>(std::move(*other.value_))) {}
// Assigns into the existing value and leaves the pointer alone, so a reference obtained from get()
// still refers to this holder's value afterwards.
JsonValue& JsonValue::operator=(const JsonValue& other) {
  *value_ = *other.value_;
  return *this;
}
// Moves the content, not the pointer; taking over the pointer would leave the source with nothing
// to dereference.
JsonValue& JsonValue::operator=(JsonValue&& other) {
  *value_ = std::move(*other.value_);
  return *this;
}
JsonValue& JsonValue::operator=(const Json& value) {
  *value_ = value;
  return *this;
}
JsonValue& JsonValue::operator=(Json&& value) {
  *value_ = std::move(value);
  return *this;
}
// Defaulted here because deleting the held value needs the complete Json type, which the header
// only declares.
JsonValue::~JsonValue() = default;
JsonValue JsonValue::of_bool(bool value) { return JsonValue(Json(value)); }
JsonValue JsonValue::of_text(const char* text) { return JsonValue(Json(text)); }
// Compares the held values, so two holders with separate allocations can be equal.
bool operator==(const JsonValue& a, const JsonValue& b) { return a.get() == b.get(); }

// The special members are defaulted memberwise, so a field added to the header is copied, moved
// and destroyed without a change here.
Config::Config() = default;
Config::Config(const Config& other) = default;
Config::Config(Config&& other) = default;
Config& Config::operator=(const Config& other) = default;
Config& Config::operator=(Config&& other) = default;
Config::~Config() = default;

namespace {

// ---- writing ----

Json write(const std::string& v) { return Json(v); }
Json write(bool v) { return Json(v); }
Json write(std::uint8_t v) { return Json(static_cast<std::uint64_t>(v)); }
// Non-negative numbers take the unsigned kind, as the library's own parser gives them: 30 becomes
// unsigned, -1 signed.
Json write(std::int32_t v) { return v >= 0 ? Json(static_cast<std::uint64_t>(v)) : Json(static_cast<std::int64_t>(v)); }
// JSON has no infinity or NaN. The null written instead cannot be read back into a plain double,
// which accepts numbers only.
Json write(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }
Json write(const Json& v) { return v; }
Json write(const JsonValue& v) { return v.get(); }
// The bytes are checked here because the library would otherwise refuse the text only later, when
// the tree is dumped.
Json write(const std::filesystem::path& p) {
  const std::string text = p.string();
  if (!base::utf8::is_valid(text)) throw std::runtime_error("path contains invalid UTF-8 characters");
  return Json(text);
}
// Declared ahead of the definitions because the templates call each other for nested types such as
// an optional list of maps. For standard containers, lookup would not find an overload that is
// declared further down.
template <class T>
Json write(const std::optional<T>& v);
template <class T>
Json write(const std::vector<T>& v);
template <class T>
Json write(const std::unordered_map<std::string, T>& v);
Json write(const FlagList& v);
Json write(const PathSet& v);

template <class T>
Json write(const std::optional<T>& v) {
  return v ? write(*v) : Json(nullptr);
}
template <class T>
Json write(const std::vector<T>& v) {
  Json out = Json::array();
  for (const auto& item : v) out.push_back(write(static_cast<const T&>(item)));
  return out;
}
// As a non-template this overload wins over the one for vectors, whose loop expects real elements
// and not the bit proxies of std::vector<bool>.
Json write(const FlagList& v) {
  Json out = Json::array();
  for (bool item : v) out.push_back(item);
  return out;
}
template <class T>
Json write(const std::unordered_map<std::string, T>& v) {
  Json out = Json::object();
  // Keys come out in the unordered map's own order, so equal records may write the entries of a
  // nested map in different orders.
  for (const auto& [key, item] : v) out[key] = write(item);
  return out;
}
Json write(const PathSet& v) {
  Json out = Json::array();
  // One path that is not valid UTF-8 throws and abandons the whole serialisation.
  for (const auto& p : v) out.push_back(write(p));
  return out;
}

// ---- reading ----

std::string describe(const Json& v) {
  // Scalars are shown with their value, arrays and objects by kind only, which keeps messages
  // short for large input.
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_float:
      // dump gives the shortest form, 1.5, where std::to_string would give 1.500000.
      return "floating point `" + v.dump() + "`";
    case Json::value_t::string:
      return "string " + v.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

ReadError type_error(const Json& found, std::string_view expected) {
  return {ReadErrorKind::Type, "invalid type: " + describe(found) + ", expected " + std::string(expected)};
}

using Status = std::optional<ReadError>;

// An empty Status means success. A failing read leaves out as it was, because containers are built
// aside and assigned at the end, but texts may already have been moved out of v.
template <class T>
Status read(Json& v, std::optional<T>& out);
template <class T>
Status read(Json& v, std::vector<T>& out);
template <class T>
Status read(Json& v, std::unordered_map<std::string, T>& out);
Status read(Json& v, FlagList& out);
Status read(Json& v, PathSet& out);

Status read(Json& v, std::string& out) {
  if (!v.is_string()) return type_error(v, "a text");
  // Takes the text out of the tree without copying, which is why the readers need a mutable Json.
  out = std::move(v.get_ref<std::string&>());
  return {};
}
Status read(Json& v, bool& out) {
  if (!v.is_boolean()) return type_error(v, "a boolean");
  out = v.get<bool>();
  return {};
}
template <class I>
Status read_integer(Json& v, I& out, std::string_view expected) {
  // True for signed and unsigned integers alike; a float such as 3.0 is refused as a Type error.
  if (!v.is_number_integer()) return type_error(v, expected);
  bool fits;
  // Unsigned values are compared as unsigned. Fetched as signed, 18446744073709551615 would turn
  // into -1 and seem to fit 32 bits.
  if (v.is_number_unsigned()) {
    fits = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<I>::max());
  } else {
    const auto n = v.get<std::int64_t>();
    // For the 8-bit field the bounds are 0 and 255, so -1 fails at the lower one.
    fits = n >= static_cast<std::int64_t>(std::numeric_limits<I>::min()) &&
           n <= static_cast<std::int64_t>(std::numeric_limits<I>::max());
  }
  if (!fits)
    return ReadError{ReadErrorKind::Range, "invalid value: " + describe(v) + ", expected " + std::string(expected)};
  out = v.is_number_unsigned() ? static_cast<I>(v.get<std::uint64_t>()) : static_cast<I>(v.get<std::int64_t>());
  return {};
}
Status read(Json& v, std::int32_t& out) { return read_integer(v, out, "a 32-bit integer"); }
Status read(Json& v, std::uint8_t& out) { return read_integer(v, out, "an 8-bit unsigned integer"); }
Status read(Json& v, double& out) {
  // Any number will do. Integers beyond 2 to the power 53 may be rounded by the conversion.
  if (!v.is_number()) return type_error(v, "a double");
  if (v.is_number_unsigned())
    out = static_cast<double>(v.get<std::uint64_t>());
  else if (v.is_number_integer())
    out = static_cast<double>(v.get<std::int64_t>());
  else
    out = v.get<double>();
  return {};
}
Status read(Json& v, Json& out) {
  out = std::move(v);
  return {};
}
Status read(Json& v, JsonValue& out) { return read(v, out.get()); }
template <class T>
Status read(Json& v, std::optional<T>& out) {
  // Tested before the inner type is tried, so an optional JsonValue ends up empty and not holding
  // null.
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  if (auto e = read(v, inner)) return e;
  out = std::move(inner);
  return {};
}
template <class T>
Status read(Json& v, std::vector<T>& out) {
  if (!v.is_array()) return type_error(v, "a list");
  std::vector<T> items;
  items.reserve(v.size());
  for (auto& element : v) {
    T item{};
    // The first bad element ends the read, and the items gathered so far are dropped.
    if (auto e = read(element, item)) return e;
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return {};
}
Status read(Json& v, FlagList& out) {
  if (!v.is_array()) return type_error(v, "a list");
  FlagList items;
  for (auto& element : v) {
    if (!element.is_boolean()) return type_error(element, "a boolean");
    items.push_back(element.get<bool>());
  }
  out = std::move(items);
  return {};
}
template <class T>
Status read(Json& v, std::unordered_map<std::string, T>& out) {
  if (!v.is_object()) return type_error(v, "a map");
  std::unordered_map<std::string, T> items;
  for (auto it = v.begin(); it != v.end(); ++it) {
    T item{};
    if (auto e = read(it.value(), item)) return e;
    // A repeated key would take its last value here, whereas from_value refuses a repeated field
    // at the top level.
    items.insert_or_assign(it.key(), std::move(item));
  }
  out = std::move(items);
  return {};
}
Status read(Json& v, PathSet& out) {
  if (!v.is_array()) return type_error(v, "a list");
  PathSet items;
  for (auto& element : v) {
    if (!element.is_string()) return type_error(element, "a path");
    items.insert(std::filesystem::path(element.get<std::string>()));
  }
  out = std::move(items);
  return {};
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// One row per setting. Plain function pointers of the same shape let the loops below handle fields
// of different types alike; optional tells from_value whether a key may be missing.
struct FieldOps {
  std::string_view name;
  bool optional;
  Json (*write)(const Config&);
  Status (*read)(Json&, Config&);
  void (*clear)(Config&);
};

// The member pointer is a template argument, so the lambdas capture nothing and convert to
// function pointers. The name is only viewed, not copied, and has to outlive the table.
template <auto M>
constexpr FieldOps ops(std::string_view name) {
  using T = std::remove_cvref_t<decltype(std::declval<Config&>().*M)>;
  return FieldOps{name, IsOptional<T>::value, [](const Config& c) { return write(c.*M); },
                  [](Json& v, Config& c) { return read(v, c.*M); },
                  [](Config& c) {
                    // Compiled only for optional members, as the other types need not have
                    // reset(). For those, clear does nothing.
                    if constexpr (IsOptional<T>::value) (c.*M).reset();
                  }};
}

// The order of lines in config_fields.def decides the field numbers, the key order of serialize
// and the positions of the array form. The table is built once, on first use.
const std::array<FieldOps, kFieldCount>& table() {
  static const std::array<FieldOps, kFieldCount> fields{{
#define X(member, key) ops<&Config::member>(key),
#include "config_fields.def"
#undef X
  }};
  return fields;
}

std::string backticked(std::string_view key) { return "`" + std::string(key) + "`"; }

}  // namespace

const std::vector<std::string_view>& field_names() {
  // The views point at the names in the static table, so they remain valid after this function
  // returns.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const auto& f : table()) out.push_back(f.name);
    return out;
  }();
  return names;
}

std::optional<std::size_t> Config::field_index(std::string_view key) {
  // Built once, turning each lookup into a hash search instead of a walk over 176 names.
  static const std::unordered_map<std::string_view, std::size_t> index = [] {
    std::unordered_map<std::string_view, std::size_t> out;
    for (std::size_t i = 0; i < kFieldCount; ++i) out.emplace(table()[i].name, i);
    return out;
  }();
  const auto it = index.find(key);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

Json Config::serialize() const {
  Json out = Json::object();
  for (const auto& f : table()) out[std::string(f.name)] = f.write(*this);
  return out;
}

// Takes the tree by value because reading moves texts and values out of it; a caller who still
// needs the tree passes a copy.
std::variant<Config, ReadError> Config::from_value(Json value) {
  Config record;
  if (value.is_object()) {
    std::array<bool, kFieldCount> seen{};
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string& key = it.key();
      Json& element = it.value();
      const auto index = field_index(key);
      // An unknown key is skipped without an error, so a misspelt optional key has no effect at
      // all.
      if (!index) continue;
      // Checked before the element is read, so a second occurrence is refused even if its value is
      // fine.
      if (seen[*index]) return ReadError{ReadErrorKind::DuplicateField, "duplicate field " + backticked(key)};
      if (auto e = table()[*index].read(element, record)) return *e;
      seen[*index] = true;
    }
    // Runs in declaration order, so with several required keys missing the lowest-numbered one is
    // reported.
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      if (seen[i]) continue;
      if (!table()[i].optional)
        return ReadError{ReadErrorKind::MissingField, "missing field " + backticked(table()[i].name)};
      // The record began with its initialisers, so an absent optional must be emptied:
      // data_dump_file_write_raw would otherwise stay true.
      table()[i].clear(record);
    }
    return record;
  }
  if (value.is_array()) {
    const std::size_t length = value.size();
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      // With 175 elements, fields 0 to 174 are read first and then length 175 is reported. A bad
      // element among them is reported in its place.
      if (i >= length)
        return ReadError{ReadErrorKind::Length,
                         "invalid length " + std::to_string(i) + ", expected struct Config with 176 elements"};
      if (auto e = table()[i].read(value[i], record)) return *e;
    }
    // Surplus elements are noticed only after all fields were read, so a wrong type among the
    // first 176 takes precedence.
    if (length > kFieldCount)
      return ReadError{ReadErrorKind::Length,
                       "invalid length " + std::to_string(length) + ", expected fewer elements in array"};
    return record;
  }
  return type_error(value, "struct Config");
}

}  // namespace orvan::reportfold::config
