// Record declarations turned into readers and writers. A record states its fields once, in
// a RecordInfo specialisation (key, member, presence); the templates here give it the stream
// and text readers, the content and tree readers, and the tree and direct writers, all with
// the same keys, shapes and error texts. Include only from .cpp files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <orvan/base/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/regular_file.hpp"
#include "platform/system_error.hpp"
#include "records/json.hpp"
#include "records/json_reader.hpp"
#include "records/json_writer.hpp"

namespace orvan::engine::json {

// How a field reacts to an absent key. `optional`: absent or null reads as none; in the array
// form a missing element is refused unless `seq_default`. `defaulted`: absent takes the
// default (an empty value), null is refused, a missing array element takes the default.
enum class Presence { required, optional, defaulted };

// One row of a record's table. The member pointer lets the same row serve for reading into a
// record and for writing from it, so keys cannot differ between the two directions.
template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  Presence presence = Presence::required;
  // Looked at only for optional fields when an array is too short; defaulted fields are let
  // through by their presence alone.
  bool seq_default = false;
  std::string_view word = {};  // replaces the kind's own word in type errors ("usize")
};

// Lets the compiler deduce the record and member types, so a table row names only the key and the
// member.
template <class R, class M>
constexpr Field<R, M> required(std::string_view key, M R::*member, std::string_view word = {}) {
  return {key, member, Presence::required, false, word};
}
// An absent key needs no action while reading: the member keeps the value it had when the record
// was created empty.
template <class R, class M>
constexpr Field<R, M> optional(std::string_view key, M R::*member, bool seq_default = false,
                               std::string_view word = {}) {
  return {key, member, Presence::optional, seq_default, word};
}
// Null is not treated specially here. It goes to the codec of the member's own type, which refuses
// it unless that type accepts null.
template <class R, class M>
constexpr Field<R, M> defaulted(std::string_view key, M R::*member, std::string_view word = {}) {
  return {key, member, Presence::defaulted, true, word};
}

// Specialised per record: `name`, `deny_unknown`, `fields` (a tuple of Field).
template <class T>
struct RecordInfo;

// Tells records from other types by asking whether RecordInfo<T>::name exists. The primary
// RecordInfo is only declared, so a type without a specialisation falls back to false. The
// specialisation must come before the first use of T's codec, because the answer is fixed at that
// point.
template <class T, class = void>
struct is_record : std::false_type {};
template <class T>
struct is_record<T, std::void_t<decltype(RecordInfo<T>::name)>> : std::true_type {};

// Left undefined, so a member whose type has no codec stops the build. Each codec offers two reads
// (from the reader and from Content), to_tree and write; the second parameter is there for
// enable_if in the number and record codecs.
template <class T, class = void>
struct Codec;

// Runs `body`; a fault without a position gets the reader's current one.
template <class F>
void positioned(JsonReader& r, F&& body) {
  try {
    body();
  } catch (JsonFault& f) {
    // The fault is caught by reference and rethrown with a bare throw, so the position added here
    // travels on with the same object.
    r.fix(f);
    throw;
  }
}

// Skips white space and returns the next byte without consuming it, so callers choose by that byte
// and then eat it themselves. A negative result means the input has ended, which is reported as a
// missing value.
inline int value_start(JsonReader& r) {
  int p = r.parse_whitespace();
  if (p < 0) throw r.peek_error(Code::eof_value);
  return p;
}

// Reads an object (`object`) or an array whose opening bracket comes next: `visit` reads the
// content, then the closing bracket. When `visit` fails, the closing bracket is still read
// where it can be (a fault of its own ignored) before the first fault travels on.
template <class F>
void read_bracketed(JsonReader& r, bool object, F&& visit) {
  // Each enter() is paired with one leave(), on the failing path as well as on the normal one, so
  // the nesting count stays balanced.
  r.enter();
  r.eat();
  try {
    visit();
  } catch (JsonFault&) {
    r.leave();
    try {
      object ? r.end_map() : r.end_seq();
    } catch (JsonFault&) {
    }
    // Rethrows the fault from visit, not the one swallowed just above: the inner handler has
    // finished, so the outer exception is the current one again.
    throw;
  }
  r.leave();
  object ? r.end_map() : r.end_seq();
}

// A word given in the field table wins over the codec's own: a 64-bit field declared with "usize"
// is reported as that instead of "u64".
inline std::string_view word_or(std::string_view word, std::string_view fallback) {
  return word.empty() ? fallback : word;
}

// Runs `body`; a type or value fault from inside gets the key, or the list position, in front
// of its field.
template <class F>
void within_key(std::string_view key, F&& body) {
  try {
    body();
  } catch (JsonFault& f) {
    f.within(key);
    throw;
  }
}
template <class F>
void within_index(std::size_t index, F&& body) {
  try {
    body();
  } catch (JsonFault& f) {
    // Positions count from zero, so a fault in the third element is put under "[2]". Enclosing
    // calls then add their own keys in front as the fault travels outwards.
    f.within("[" + std::to_string(index) + "]");
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// Scalars

template <>
struct Codec<std::string> {
  static constexpr std::string_view word = "a string";
  static void read(JsonReader& r, std::string& out, std::string_view w) {
    int p = value_start(r);
    positioned(r, [&] {
      if (p != '"') throw r.peek_invalid_type(word_or(w, word));
      // The opening quote is consumed here, so parse_str starts at the first character of the
      // content.
      r.eat();
      r.parse_str(out);
    });
  }
  // The last argument says whether the Content came from a value tree. Scalars ignore it,
  // containers hand it down, and records use it to choose the text for an array that is too long.
  static void read(const Content& c, std::string& out, std::string_view w, bool) {
    if (c.kind != Content::Kind::string) throw invalid_type(describe(c), word_or(w, word));
    out = c.string;
  }
  static nlohmann::json to_tree(const std::string& v) { return v; }
  static void write(JsonWriter& wr, const std::string& v) { wr.string_value(v); }
};

template <>
struct Codec<std::filesystem::path> {
  static constexpr std::string_view word = "path string";
  static void read(JsonReader& r, std::filesystem::path& out, std::string_view w) {
    std::string s;
    // The path's word is passed on as the field's word, so an error says "path string" where the
    // string codec would have said "a string".
    Codec<std::string>::read(r, s, word_or(w, word));
    out = std::move(s);
  }
  static void read(const Content& c, std::filesystem::path& out, std::string_view w, bool t) {
    std::string s;
    Codec<std::string>::read(c, s, word_or(w, word), t);
    out = std::move(s);
  }
  // File names on this platform may hold any bytes, while JSON text must be UTF-8. Both writers go
  // through this check, so the tree and direct forms refuse the same paths with the same text.
  static const std::string& checked(const std::filesystem::path& v) {
    if (!base::utf8::is_valid(v.native())) throw base::Error(kInvalidPathText);
    return v.native();
  }
  static nlohmann::json to_tree(const std::filesystem::path& v) { return checked(v); }
  static void write(JsonWriter& wr, const std::filesystem::path& v) { wr.string_value(checked(v)); }
};

template <>
struct Codec<bool> {
  static constexpr std::string_view word = "a boolean";
  static void read(JsonReader& r, bool& out, std::string_view w) {
    int p = value_start(r);
    positioned(r, [&] {
      if (p == 't') {
        r.eat();
        // The first letter has been eaten, so only the rest of the word is matched. A text such as
        // "tru" is therefore a fault of the word, not of the type.
        r.parse_ident("rue");
        out = true;
      } else if (p == 'f') {
        r.eat();
        r.parse_ident("alse");
        out = false;
      } else {
        throw r.peek_invalid_type(word_or(w, word));
      }
    });
  }
  static void read(const Content& c, bool& out, std::string_view w, bool) {
    if (c.kind != Content::Kind::boolean) throw invalid_type(describe(c), word_or(w, word));
    out = c.boolean;
  }
  static nlohmann::json to_tree(bool v) { return v; }
  static void write(JsonWriter& wr, bool v) { wr.bool_value(v); }
};

// Picks the word by exact type for use in error texts: std::uint16_t gives "u16", double gives
// "f64".
template <class T>
constexpr std::string_view integer_word() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  if constexpr (std::is_same_v<T, double>) return "f64";
  return "";
}

// Numbers: integers of a fixed width and doubles.
template <class T>
struct Codec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr std::string_view word = integer_word<T>();

  // Turns the three-way Number into T without wrapping. For std::uint8_t, 300 arrives as u64,
  // exceeds 255 and is an invalid value; a number held as f64 is an invalid type for every
  // integer, even when it is whole.
  static T convert(const Number& n, std::string_view w) {
    if constexpr (std::is_floating_point_v<T>) {
      switch (n.kind) {
        // Whole numbers are accepted for a double, and large ones are rounded: 9007199254740993
        // becomes 9007199254740992.
        case Number::Kind::u64: return static_cast<T>(n.u);
        case Number::Kind::i64: return static_cast<T>(n.i);
        case Number::Kind::f64: return static_cast<T>(n.f);
      }
      return T{};
    } else {
      if (n.kind == Number::Kind::f64) throw invalid_type(describe_number(n), w);
      if (n.kind == Number::Kind::u64) {
        // The limit is widened to 64 bits before comparing, so nothing is cut off first. For
        // std::int32_t, 2147483648 is refused here and 2147483647 passes.
        if (n.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
          throw invalid_value(describe_number(n), w);
        }
        return static_cast<T>(n.u);
      }
      // The i64 kind is taken to mean a negative number: unsigned types refuse it outright, and
      // signed types test only their lower limit. For std::int32_t, -2147483649 is refused.
      if constexpr (std::is_unsigned_v<T>) {
        throw invalid_value(describe_number(n), w);
      } else {
        if (n.i < static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
          throw invalid_value(describe_number(n), w);
        }
        return static_cast<T>(n.i);
      }
    }
  }

  static void read(JsonReader& r, T& out, std::string_view w) {
    int p = value_start(r);
    positioned(r, [&] {
      Number n;
      if (p == '-') {
        // The sign is eaten before parse_number and passed on as false. A leading digit is left in
        // place for parse_number to read.
        r.eat();
        n = r.parse_number(false);
      } else if (p >= '0' && p <= '9') {
        n = r.parse_number(true);
      } else {
        throw r.peek_invalid_type(word_or(w, word));
      }
      // Conversion happens inside positioned, so a number out of range also gets a position. out
      // is assigned only when convert succeeds.
      out = convert(n, word_or(w, word));
    });
  }
  static void read(const Content& c, T& out, std::string_view w, bool) {
    if (c.kind != Content::Kind::number) throw invalid_type(describe(c), word_or(w, word));
    out = convert(c.number, word_or(w, word));
  }
  static nlohmann::json to_tree(T v) { return v; }
  static void write(JsonWriter& wr, T v) {
    // Every width is widened to one of three writer calls, so the writer needs no overload per
    // type.
    if constexpr (std::is_floating_point_v<T>) {
      wr.f64_value(v);
    } else if constexpr (std::is_unsigned_v<T>) {
      wr.u64_value(v);
    } else {
      wr.i64_value(v);
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Containers

template <class T>
struct Codec<std::vector<T>> {
  static constexpr std::string_view word = "a sequence";
  static void read(JsonReader& r, std::vector<T>& out, std::string_view w) {
    int p = value_start(r);
    positioned(r, [&] {
      if (p != '[') throw r.peek_invalid_type(word_or(w, word));
      r.enter();
      r.eat();
      // Old elements are dropped first, so the result holds only what the document lists.
      out.clear();
      bool first = true;
      while (r.next_element(first)) {
        // A new value for each element, so a field left out of one record does not inherit what
        // the previous element held.
        T v{};
        // The element is appended only after it has been read, so out.size() is the index of the
        // one being read.
        within_index(out.size(), [&] { Codec<T>::read(r, v, {}); });
        out.push_back(std::move(v));
      }
      r.leave();
      r.end_seq();
    });
  }
  static void read(const Content& c, std::vector<T>& out, std::string_view w, bool tree) {
    if (c.kind != Content::Kind::seq) throw invalid_type(describe(c), word_or(w, word));
    out.clear();
    for (const auto& e : c.seq) {
      T v{};
      // The Content form mirrors the stream form; the tree flag goes down so that records nested
      // in the list word their faults alike.
      within_index(out.size(), [&] { Codec<T>::read(e, v, {}, tree); });
      out.push_back(std::move(v));
    }
  }
  static nlohmann::json to_tree(const std::vector<T>& v) {
    // Made an array explicitly, because a default json value is null and an empty vector must come
    // out as [].
    auto out = nlohmann::json::array();
    for (const auto& e : v) out.push_back(Codec<T>::to_tree(e));
    return out;
  }
  static void write(JsonWriter& wr, const std::vector<T>& v) {
    wr.begin_array();
    for (const auto& e : v) Codec<T>::write(wr, e);
    wr.end_array();
  }
};

// Text-keyed maps: ascending byte order, a repeated key keeps the value read last.
template <class T>
struct Codec<std::map<std::string, T>> {
  static constexpr std::string_view word = "a map";
  static void read(JsonReader& r, std::map<std::string, T>& out, std::string_view w) {
    int p = value_start(r);
    positioned(r, [&] {
      if (p != '{') throw r.peek_invalid_type(word_or(w, word));
      r.enter();
      r.eat();
      out.clear();
      bool first = true;
      std::string key;
      // next_key fills key and returns false at the end of the object. The colon and the value are
      // left to this loop, which must consume both before asking for another key.
      while (r.next_key(first, key)) {
        r.parse_object_colon();
        T v{};
        within_key(key, [&] { Codec<T>::read(r, v, {}); });
        // For {"a":1,"a":2} the map ends with 2. The earlier value is still read in full, so a
        // fault in it is raised even though it would have been replaced. Records differ: they
        // refuse a repeated key.
        out.insert_or_assign(key, std::move(v));
      }
      r.leave();
      r.end_map();
    });
  }
  static void read(const Content& c, std::map<std::string, T>& out, std::string_view w, bool tree) {
    if (c.kind != Content::Kind::map) throw invalid_type(describe(c), word_or(w, word));
    out.clear();
    for (const auto& [k, e] : c.map) {
      T v{};
      within_key(k, [&] { Codec<T>::read(e, v, {}, tree); });
      // c.map may list a key twice, so assignment is used here too and the last one wins, as in
      // the stream form.
      out.insert_or_assign(k, std::move(v));
    }
  }
  static nlohmann::json to_tree(const std::map<std::string, T>& v) {
    // Made an object explicitly, so an empty map comes out as {} and not as null.
    auto out = nlohmann::json::object();
    for (const auto& [k, e] : v) out[k] = Codec<T>::to_tree(e);
    return out;
  }
  static void write(JsonWriter& wr, const std::map<std::string, T>& v) {
    wr.begin_object();
    for (const auto& [k, e] : v) {
      wr.key(k);
      Codec<T>::write(wr, e);
    }
    wr.end_object();
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static void read(JsonReader& r, std::optional<T>& out, std::string_view w) {
    // Looks at the next byte without testing for the end of input; in that case the inner codec
    // runs and reports the missing value.
    int p = r.parse_whitespace();
    // An n settles it as null, since no other JSON value starts with that letter. Anything else is
    // read as a plain T, and its errors use T's word, with no hint that null was allowed.
    if (p == 'n') {
      r.eat();
      r.parse_ident("ull");
      out.reset();
      return;
    }
    // Read into a local first, so out keeps its old value if the inner read fails.
    T v{};
    Codec<T>::read(r, v, w);
    out = std::move(v);
  }
  static void read(const Content& c, std::optional<T>& out, std::string_view w, bool tree) {
    if (c.kind == Content::Kind::null) {
      out.reset();
      return;
    }
    T v{};
    Codec<T>::read(c, v, w, tree);
    out = std::move(v);
  }
  static nlohmann::json to_tree(const std::optional<T>& v) {
    // None is written as null, which the readers above turn back into none, so the value survives
    // a round trip.
    if (!v) return nullptr;
    return Codec<T>::to_tree(*v);
  }
  static void write(JsonWriter& wr, const std::optional<T>& v) {
    if (!v) {
      wr.null_value();
    } else {
      Codec<T>::write(wr, *v);
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Records

template <class R>
struct Codec<R, std::enable_if_t<is_record<R>::value>> {
  using Info = RecordInfo<R>;
  // Number of rows in the table. It sizes the seen arrays and is the number of elements allowed in
  // the array form.
  static constexpr std::size_t N = std::tuple_size_v<std::decay_t<decltype(Info::fields)>>;

  static std::string expecting() { return "struct " + std::string(Info::name); }
  // Used when an array is too short; for Pack the text is "struct Pack with 5 elements".
  static std::string expecting_length() {
    return expecting() + " with " + std::to_string(N) + " elements";
  }
  // Lists the keys in table order, for the error about an unknown field.
  static std::vector<std::string_view> keys() {
    std::vector<std::string_view> out;
    std::apply([&](const auto&... f) { (out.push_back(f.key), ...); }, Info::fields);
    return out;
  }
  // Returns the row number of a key, or -1 when the table has none. The counter advances for every
  // row, matched or not; in Pack's table "databases" gives 2.
  static int find(std::string_view key) {
    int idx = -1;
    int i = 0;
    std::apply([&](const auto&... f) { ((idx < 0 && f.key == key ? (idx = i) : 0, ++i), ...); },
               Info::fields);
    return idx;
  }
  // Bridges a row number known at run time to a row whose type is known only at compile time. fn
  // is compiled for every row, so it must be generic, but it runs only for the row at idx.
  template <class Fn>
  static void at(int idx, Fn&& fn) {
    int i = 0;
    std::apply([&](const auto&... f) { ((i++ == idx ? fn(f) : void()), ...); }, Info::fields);
  }
  // The first missing field; a request written by hand is told every one (named_text).
  static void check_missing(const std::array<bool, N>& seen) {
    std::size_t i = 0;
    std::vector<std::string_view> missing;
    // seen[i++] is evaluated first for each row, so the counter stays in step with the table
    // whatever the presence of the field. Optional and defaulted rows are passed over and keep
    // their initial value.
    std::apply(
        [&](const auto&... f) {
          ((!seen[i++] && f.presence == Presence::required ? missing.push_back(f.key) : void()), ...);
        },
        Info::fields);
    if (!missing.empty()) throw missing_fields(missing);
  }
  // Called for each row that an array is too short to fill. It returns quietly when the row can go
  // without an element. For a Pack given three elements, row 3 is required, so the length reported
  // is 3.
  template <class F>
  static void missing_element(const F& f, std::size_t index) {
    if (f.presence == Presence::required || (f.presence == Presence::optional && !f.seq_default)) {
      throw invalid_length(index, expecting_length());
    }
  }

  // Stream and text forms.
  static void read(JsonReader& r, R& out, std::string_view = {}) {
    int p = value_start(r);
    positioned(r, [&] {
      // A record may be written as an object, matched by key, or as an array, matched by position.
      // Anything else is a type fault.
      if (p == '{') {
        read_bracketed(r, true, [&] { visit_map(r, out); });
      } else if (p == '[') {
        read_bracketed(r, false, [&] { visit_seq(r, out); });
      } else {
        throw r.peek_invalid_type(expecting());
      }
    });
  }

  static void visit_map(JsonReader& r, R& out) {
    std::array<bool, N> seen{};
    bool first = true;
    std::string key;
    while (r.next_key(first, key)) {
      int idx = find(key);
      if (idx < 0) {
        // Refused before the colon and the value are read, so an unknown key is reported even when
        // its value is malformed.
        if (Info::deny_unknown) throw unknown_field(key, keys());
        r.parse_object_colon();
        // The value must still be consumed, or the next call to next_key would start in the middle
        // of it.
        r.ignore_value();
        continue;
      }
      // Checked before the value is read, so the first value is not overwritten.
      if (seen[static_cast<std::size_t>(idx)]) throw duplicate_field(key);
      r.parse_object_colon();
      at(idx, [&](const auto& f) {
        using M = std::decay_t<decltype(out.*(f.member))>;
        // The member's own type selects the codec, and the row's word goes with it; this is where
        // nested records, lists and maps recurse.
        within_key(f.key, [&] { Codec<M>::read(r, out.*(f.member), f.word); });
      });
      seen[static_cast<std::size_t>(idx)] = true;
    }
    // Reached only when next_key has found the end of the object, so a faulty value is reported
    // ahead of a missing field.
    check_missing(seen);
  }

  // Elements are matched to rows by position, so moving a row in the table changes what an
  // existing array means.
  static void visit_seq(JsonReader& r, R& out) {
    bool first = true;
    bool ended = false;
    std::size_t i = 0;
    std::apply(
        [&](const auto&... f) {
          (
              [&](const auto& fld) {
                // Once the array has ended, the flag stops next_element from being called again,
                // and every remaining row goes to missing_element. Surplus elements are not read
                // here; they are left for the end_seq call in read_bracketed.
                if (!ended && r.next_element(first)) {
                  using M = std::decay_t<decltype(out.*(fld.member))>;
                  within_key(fld.key, [&] { Codec<M>::read(r, out.*(fld.member), fld.word); });
                } else {
                  ended = true;
                  missing_element(fld, i);
                }
                ++i;
              }(f),
              ...);
        },
        Info::fields);
  }

  // Content and tree forms.
  static void read(const Content& c, R& out, std::string_view, bool tree) {
    if (c.kind == Content::Kind::map) {
      std::array<bool, N> seen{};
      for (const auto& [key, value] : c.map) {
        int idx = find(key);
        if (idx < 0) {
          // Same rules and order as visit_map: unknown, then duplicate, then the value, then the
          // missing fields. Skipping an unknown key needs no further step, as its value is already
          // parsed.
          if (Info::deny_unknown) throw unknown_field(key, keys());
          continue;
        }
        if (seen[static_cast<std::size_t>(idx)]) throw duplicate_field(key);
        at(idx, [&](const auto& f) {
          using M = std::decay_t<decltype(out.*(f.member))>;
          within_key(f.key, [&] { Codec<M>::read(value, out.*(f.member), f.word, tree); });
        });
        seen[static_cast<std::size_t>(idx)] = true;
      }
      check_missing(seen);
    } else if (c.kind == Content::Kind::seq) {
      std::size_t i = 0;
      std::apply(
          [&](const auto&... f) {
            (
                [&](const auto& fld) {
                  // The row counter also indexes the sequence, so it advances even when a row has
                  // no element.
                  if (i < c.seq.size()) {
                    using M = std::decay_t<decltype(out.*(fld.member))>;
                    within_key(fld.key, [&] { Codec<M>::read(c.seq[i], out.*(fld.member), fld.word, tree); });
                  } else {
                    missing_element(fld, i);
                  }
                  ++i;
                }(f),
                ...);
          },
          Info::fields);
      // Runs after all rows are read, so a fault inside an element is raised before a wrong
      // length. A Pack given six elements reports length 6 against "5 elements in sequence"; from
      // a value tree the expectation reads "fewer elements in array".
      if (c.seq.size() > N) {
        if (tree) throw invalid_length(c.seq.size(), "fewer elements in array");
        throw invalid_length(c.seq.size(), N == 1 ? std::string("1 element in sequence")
                                                  : std::to_string(N) + " elements in sequence");
      }
    } else {
      throw invalid_type(describe(c), expecting());
    }
  }

  // Every row is written, an empty optional as null. The tree sorts its keys, so the table order
  // is lost here, whereas write below keeps it.
  static nlohmann::json to_tree(const R& v) {
    auto out = nlohmann::json::object();
    std::apply(
        [&](const auto&... f) {
          ((out[std::string(f.key)] =
                Codec<std::decay_t<decltype(v.*(f.member))>>::to_tree(v.*(f.member))),
           ...);
        },
        Info::fields);
    return out;
  }

  // Writes keys in table order straight to the output. A path that is not valid UTF-8 throws
  // midway, leaving the text unfinished; direct_text keeps such a partial text from its caller.
  static void write(JsonWriter& wr, const R& v) {
    wr.begin_object();
    std::apply(
        [&](const auto&... f) {
          ((wr.key(f.key), Codec<std::decay_t<decltype(v.*(f.member))>>::write(wr, v.*(f.member))),
           ...);
        },
        Info::fields);
    wr.end_object();
  }
};

// ---------------------------------------------------------------------------------------------
// Whole documents

// Closes a descriptor on every path out of a reader.
struct FdCloser {
  // Keep one closer per descriptor, since a copy would close it a second time. A negative value is
  // left alone.
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

template <class T>
T read_document(JsonReader& r, bool naming_fields = false) {
  // Starts from an empty value, which is what absent optional and defaulted fields keep.
  T out{};
  try {
    Codec<T>::read(r, out, {});
    // Inside the try, so text left after the document is reported in the same way as a fault
    // within it.
    r.end_document();
  } catch (JsonFault& f) {
    // Catches faults raised outside any positioned call, such as those from end_document, before
    // the text is built. JsonFault stays internal: callers see only base::Error.
    r.fix(f);
    throw base::Error(naming_fields ? f.named_text() : f.text());
  }
  return out;
}

template <class T>
T read_file_document(const std::filesystem::path& path, bool naming_fields = false) {
  int fd = platform::open_for_reading(path);
  // Declared before the reader, so it is destroyed after it and the descriptor stays open for the
  // reader's whole life.
  FdCloser closer{fd};
  auto r = JsonReader::over_fd(fd);
  return read_document<T>(r, naming_fields);
}

template <class T>
T from_tree(const nlohmann::json& value) {
  T out{};
  try {
    // The tree is converted to Content so that the same codecs serve it; true marks its origin for
    // the wording of length faults.
    Codec<T>::read(content_from_tree(value), out, {}, true);
  } catch (JsonFault& f) {
    // Uses the bare message, because a value tree has no line or column to report.
    throw base::Error(f.message);
  }
  return out;
}

template <class T>
std::string direct_text(const T& value, Layout layout) {
  // The text is built in a local, so when a path is refused nothing partial reaches the caller.
  // The appending to_json depends on this to leave its target unchanged.
  std::string out;
  JsonWriter w(out, layout);
  Codec<T>::write(w, value);
  return out;
}

}  // namespace orvan::engine::json

namespace orvan::engine::json {
// json.hpp only declares these three templates. The bodies are here, and ORVAN_JSON_RECORD_DEFINE
// creates the file and text readers for each record it is used on.
template <class T>
T read_json_file(const std::filesystem::path& path) {
  return read_file_document<T>(path);
}
// Not covered by ORVAN_JSON_RECORD_DEFINE, so a type read this way needs its own explicit
// instantiation.
template <class T>
T read_json_file_naming_fields(const std::filesystem::path& path) {
  return read_file_document<T>(path, true);
}
template <class T>
T read_json_text(std::string_view text) {
  // The reader works on the caller's text and lives only for this call; the result is a separate
  // record.
  auto r = JsonReader::over_text(text);
  return read_document<T>(r);
}
}  // namespace orvan::engine::json

// Defines, at global scope, the members that ORVAN_JSON_RECORD declares for the fully
// qualified record type T, and instantiates the whole-document readers for it.
#define ORVAN_JSON_RECORD_DEFINE(T)                                                           \
  T T::from_value(const nlohmann::json& value) { return ::orvan::engine::json::from_tree<T>(value); } \
  nlohmann::json T::to_value() const { return ::orvan::engine::json::Codec<T>::to_tree(*this); } \
  std::string T::to_json(::orvan::engine::json::Layout layout) const {                        \
    return ::orvan::engine::json::direct_text(*this, layout);                                 \
  }                                                                                            \
  void T::to_json(std::string& out, ::orvan::engine::json::Layout layout) const {             \
    out += ::orvan::engine::json::direct_text(*this, layout);                                 \
  }                                                                                            \
  template T orvan::engine::json::read_json_file<T>(const std::filesystem::path&);             \
  template T orvan::engine::json::read_json_text<T>(std::string_view);
