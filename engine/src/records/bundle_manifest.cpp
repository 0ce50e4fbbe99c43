#include "records/bundle_manifest.hpp"

#include "records/record_fields.hpp"

namespace orvan::engine::json {

// The document has no array form and no key list of its own: `assets` is read at once and
// everything else is buffered, then the configuration is read from the buffer.
template <>
struct Codec<Manifest> {
  static void read(JsonReader& r, Manifest& out, std::string_view = {}) {
    int p = value_start(r);
    positioned(r, [&] {
      if (p != '{') throw r.peek_invalid_type("struct Manifest");
      read_bracketed(r, true, [&] { visit(r, out); });
    });
  }

  static void visit(JsonReader& r, Manifest& out) {
    Content rest;
    rest.kind = Content::Kind::map;
    bool seen_assets = false;
    bool first = true;
    std::string key;
    while (r.next_key(first, key)) {
      if (key == "assets") {
        if (seen_assets) throw duplicate_field("assets");
        r.parse_object_colon();
        Codec<std::vector<DatabaseFile>>::read(r, out.assets, {});
        seen_assets = true;
        continue;
      }
      r.parse_object_colon();
      Content value = r.parse_content();
      rest.map.emplace_back(std::move(key), std::move(value));
    }
    Codec<Configuration>::read(rest, out.configuration, {}, false);
  }
};

}  // namespace orvan::engine::json

namespace orvan::engine {

Manifest read_native_bundle(const std::filesystem::path& path) { return json::read_file_document<Manifest>(path); }

Manifest read_native_bundle_text(std::string_view text) {
  auto r = json::JsonReader::over_text(text);
  return json::read_document<Manifest>(r);
}

}  // namespace orvan::engine
