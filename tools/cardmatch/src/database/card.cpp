// card.json loading and the model lookups.
#include "orvan/cardmatch/card.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "orvan/base/error.hpp"

namespace orvan::cardmatch {

// Holds a parsed card as a JSON tree and answers lookups by returning pointers into it, null when
// a step is missing or has the wrong type. Loading runs from load to from_value, which checks the
// root, moves it in and calls reindex; model and sequence_of then go through index_, while len,
// is_empty and models walk the root's keys. The returned pointers stay owned by the tree, so they
// are good only while that tree lives unchanged.
const Json* obj_get(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// An empty key list gives the value itself. The last value may be of any JSON type; get_str and
// get_obj add the type check.
const Json* str_path(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* cur = &value;
  for (auto k : keys) {
    cur = obj_get(*cur, k);
    if (!cur) return nullptr;
  }
  return cur;
}

std::optional<std::string> get_str(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* v = str_path(value, keys);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

const Json* get_obj(const Json& value, std::initializer_list<std::string_view> keys) {
  const Json* v = str_path(value, keys);
  return v && v->is_object() ? v : nullptr;
}

bool is_digit_str(std::string_view text) {
  // Without this test the loop would accept an empty key as a number.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

const Json* model_sequences(const Json& model) { return get_obj(model, {"model_sequences", "sequence"}); }

std::optional<std::string> model_param_value(const Json& model, std::string_view name) {
  return get_str(model, {"model_param", name, "param_value"});
}

std::vector<std::string> snp_list(const Json& model) {
  std::vector<std::string> out;
  const Json* o = get_obj(model, {"model_param", "snp", "param_value"});
  if (!o) return out;
  // Values that are not strings are skipped and repeated ones are kept, so the list can be shorter
  // than the object but never holds a placeholder.
  for (const auto& [k, v] : o->items())
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

const Json* CardJsonRef::sequence(std::string_view model_id, std::string_view sequence_id) const {
  const Json* m = model(model_id);
  return m ? str_path(*m, {"model_sequences", "sequence", sequence_id}) : nullptr;
}

InMemoryCard::InMemoryCard() : root_(std::make_unique<Json>(Json::object())) {}
InMemoryCard::InMemoryCard(InMemoryCard&&) noexcept = default;
InMemoryCard::~InMemoryCard() = default;

InMemoryCard InMemoryCard::from_json(std::string_view text) {
  InMemoryCard card;
  Json v = Json::parse(text);
  // Malformed text throws from the parser, but a well-formed root that is not an object leaves the
  // card empty, where CardJson::from_value throws.
  if (v.is_object()) *card.root_ = std::move(v);
  return card;
}

const Json* InMemoryCard::model(std::string_view id) const { return obj_get(*root_, id); }

CardJson::CardJson() : root_(std::make_unique<Json>(Json::object())) {}
// The tree sits on the heap and a move hands over its pointer, so the addresses held in index_
// still point to the same elements afterwards.
CardJson::CardJson(CardJson&&) noexcept = default;
CardJson& CardJson::operator=(CardJson&&) noexcept = default;
CardJson::~CardJson() = default;

void CardJson::reindex() {
  index_.clear();
  // Every root key is indexed, numeric or not, so model can return entries that len and models
  // leave out.
  for (auto& [k, v] : root_->items()) index_.emplace(k, &v);
}

CardJson CardJson::from_value(Json value) {
  if (!value.is_object()) throw base::Error("card.json : la racine doit être un objet");
  CardJson card;
  *card.root_ = std::move(value);
  // Must follow the move into root_, since the index stores addresses of elements inside that
  // tree.
  card.reindex();
  return card;
}

CardJson CardJson::load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw base::Error(std::strerror(errno)).context("ouverture de " + path.string());
  std::vector<char> buffer(8192);
  in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  Json value;
  try {
    value = Json::parse(in);
  } catch (const std::exception& e) {
    throw base::Error(e.what()).context("parsing de " + path.string());
  }
  return from_value(std::move(value));
}

std::size_t CardJson::len() const {
  std::size_t n = 0;
  // Only all-digit keys count as models: a root with keys "1", "22" and "note" has length 2.
  for (const auto& [k, v] : root_->items()) n += is_digit_str(k) ? 1 : 0;
  return n;
}

bool CardJson::is_empty() const {
  for (const auto& [k, v] : root_->items())
    if (is_digit_str(k)) return false;
  return true;
}

const Json* CardJson::model(std::string_view id) const {
  auto it = index_.find(std::string(id));
  return it == index_.end() ? nullptr : it->second;
}

const Json* CardJson::sequence_of(std::string_view model_id, std::string_view sequence_key) const {
  const Json* m = model(model_id);
  if (!m) return nullptr;
  const Json* seqs = model_sequences(*m);
  return seqs ? obj_get(*seqs, sequence_key) : nullptr;
}

// Keys are copied but values are borrowed from this card. Only the key is tested, so a value need
// not be an object.
std::vector<std::pair<std::string, const Json*>> CardJson::models() const {
  std::vector<std::pair<std::string, const Json*>> out;
  for (const auto& [k, v] : root_->items())
    if (is_digit_str(k)) out.emplace_back(k, &v);
  return out;
}

}  // namespace orvan::cardmatch
