// The resistance database document (card.json) and the narrow lookup interface the detection
// models read it through.
#pragma once

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvan::cardmatch {

using Json = nlohmann::ordered_json;

// Member lookups along a key path; arrays are never indexed. Nothing when a step is missing.
const Json* str_path(const Json& value, std::initializer_list<std::string_view> keys);
// The text at the path when it is a JSON string.
std::optional<std::string> get_str(const Json& value, std::initializer_list<std::string_view> keys);
// The object at the path (the value itself for no keys) when it is an object.
const Json* get_obj(const Json& value, std::initializer_list<std::string_view> keys);
const Json* obj_get(const Json& value, std::string_view key);
bool is_digit_str(std::string_view text);
// "model_sequences" -> "sequence" object of a model.
const Json* model_sequences(const Json& model);
// "model_param" -> name -> "param_value" when it is a string.
std::optional<std::string> model_param_value(const Json& model, std::string_view name);
// String values of "model_param" -> "snp" -> "param_value", in key order.
std::vector<std::string> snp_list(const Json& model);

class CardJsonRef {
 public:
  virtual ~CardJsonRef() = default;
  virtual const Json* model(std::string_view id) const = 0;
  // "model_sequences" -> "sequence" -> sequence id of the model.
  const Json* sequence(std::string_view model_id, std::string_view sequence_id) const;
};

// A document held directly in memory (callers that build a small document themselves).
class InMemoryCard : public CardJsonRef {
 public:
  InMemoryCard();
  InMemoryCard(InMemoryCard&&) noexcept;
  ~InMemoryCard() override;
  static InMemoryCard empty() { return InMemoryCard(); }
  static InMemoryCard from_json(std::string_view text);
  const Json* model(std::string_view id) const override;

 private:
  std::unique_ptr<Json> root_;
};

// The loaded card.json: root object in file order with a hashed index of its top-level keys.
class CardJson : public CardJsonRef {
 public:
  CardJson();
  CardJson(CardJson&&) noexcept;
  CardJson& operator=(CardJson&&) noexcept;
  ~CardJson() override;

  static CardJson load(const std::filesystem::path& path);
  static CardJson from_value(Json value);

  std::size_t len() const;
  bool is_empty() const;
  const Json* model(std::string_view id) const override;
  const Json* sequence_of(std::string_view model_id, std::string_view sequence_key) const;
  // (key, value) of the entries whose key is a model id, in document order.
  std::vector<std::pair<std::string, const Json*>> models() const;

 private:
  void reindex();
  std::unique_ptr<Json> root_;
  std::unordered_map<std::string, const Json*> index_;
};

}  // namespace orvan::cardmatch
