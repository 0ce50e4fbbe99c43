#pragma once

// The configuration's value type, declared only, and the holder the record keeps its whole-value
// fields in, so that the record's header (read by nearly every source of the program) does not
// bring the JSON library's templates with it. Sources that work on values include
// <nlohmann/json.hpp> themselves.

#include <memory>
#include <nlohmann/json_fwd.hpp>

namespace orvan::reportfold::config {

// Objects keep their keys in insertion order; numbers are unsigned, signed or double.
using Json = nlohmann::ordered_json;

// One value, copied deeply; null unless given. Reads and writes as the value it holds.
class JsonValue {
 public:
  JsonValue();
  JsonValue(const Json& value);
  JsonValue(Json&& value);
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other);
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other);
  JsonValue& operator=(const Json& value);
  JsonValue& operator=(Json&& value);
  ~JsonValue();

  static JsonValue of_bool(bool value);
  static JsonValue of_text(const char* text);

  Json& get() { return *value_; }
  const Json& get() const { return *value_; }
  operator Json&() & { return *value_; }
  operator const Json&() const& { return *value_; }
  Json& operator*() { return *value_; }
  const Json& operator*() const { return *value_; }
  Json* operator->() { return value_.get(); }
  const Json* operator->() const { return value_.get(); }

 private:
  std::unique_ptr<Json> value_;
};

bool operator==(const JsonValue& a, const JsonValue& b);
// Compared as the held value (needs <nlohmann/json.hpp> where used).
template <class T>
bool operator==(const JsonValue& a, const T& b) {
  return a.get() == b;
}

}  // namespace orvan::reportfold::config
