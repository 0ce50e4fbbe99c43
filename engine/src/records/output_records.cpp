// Tree writers of the records the engine only writes: resources, resource plan, prediction.
#include <tuple>

#include "records/json_codec.hpp"
#include "records/prediction.hpp"
#include "records/resources.hpp"

namespace orvan::engine::json {

// Each entry pairs a JSON key with a pointer to the member that holds its value, so renaming a
// member leaves the written key alone, while editing the string changes the output.
template <>
struct RecordInfo<Resources> {
  static constexpr std::string_view name = "Resources";
  static constexpr bool deny_unknown = false;
  static constexpr auto fields = std::make_tuple(
      required("total_memory_bytes", &Resources::total_memory_bytes),
      required("available_memory_bytes", &Resources::available_memory_bytes),
      required("logical_cpus", &Resources::logical_cpus),
      required("recommended_memory_gib", &Resources::recommended_memory_gib),
      required("recommended_threads", &Resources::recommended_threads));
};

template <>
struct RecordInfo<ResourcePlan> {
  static constexpr std::string_view name = "ResourcePlan";
  static constexpr bool deny_unknown = false;
  // The two entries made with optional are the skip reason and the blocking message;
  // skip_taxsorter itself is required, so the decision is stated even where no reason is held.
  static constexpr auto fields = std::make_tuple(
      required("resources", &ResourcePlan::resources), required("input_bytes", &ResourcePlan::input_bytes),
      required("estimated_memory_gib", &ResourcePlan::estimated_memory_gib),
      required("taxsorter_index_bytes", &ResourcePlan::taxsorter_index_bytes),
      required("readscrub_estimated_memory_gib", &ResourcePlan::readscrub_estimated_memory_gib),
      required("skip_taxsorter", &ResourcePlan::skip_taxsorter),
      optional("taxsorter_skip_reason", &ResourcePlan::taxsorter_skip_reason),
      optional("blocking_message", &ResourcePlan::blocking_message), required("note", &ResourcePlan::note));
};

template <>
struct RecordInfo<Prediction> {
  static constexpr std::string_view name = "Prediction";
  static constexpr bool deny_unknown = false;
  // rule_id is the one std::optional member. rule_version is a plain string and stays required,
  // also for a prediction that has no rule_id.
  static constexpr auto fields = std::make_tuple(
      required("drug", &Prediction::drug), required("category", &Prediction::category),
      required("mode", &Prediction::mode), optional("rule_id", &Prediction::rule_id),
      required("rule_version", &Prediction::rule_version), required("confidence", &Prediction::confidence),
      required("evidence_ids", &Prediction::evidence_ids), required("reason", &Prediction::reason));
};

}  // namespace orvan::engine::json

namespace orvan::engine {

// These definitions stand below the tables because a specialisation of RecordInfo must be declared
// before any use that would instantiate it for the same type.
nlohmann::json Resources::to_value() const { return json::Codec<Resources>::to_tree(*this); }
nlohmann::json ResourcePlan::to_value() const { return json::Codec<ResourcePlan>::to_tree(*this); }
nlohmann::json Prediction::to_value() const { return json::Codec<Prediction>::to_tree(*this); }

// Hands the whole vector to its codec instead of looping over Prediction::to_value, so the form of
// the array is decided there.
nlohmann::json predictions_to_value(const std::vector<Prediction>& predictions) {
  return json::Codec<std::vector<Prediction>>::to_tree(predictions);
}

}  // namespace orvan::engine
