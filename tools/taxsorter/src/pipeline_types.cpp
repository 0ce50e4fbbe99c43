/*
 * Builds pipeline errors from hash table errors and renders errors in a debug form, on one line or
 * spread over several. A hash error keeps the kind of its source, which debug nests inside its
 * own.
 */
#include "orvan/taxsorter/pipeline_types.hpp"

#include <fmt/format.h>

#include "orvan/base/quoted.hpp"

namespace orvan::taxsorter {
namespace {

const char* kind_name(PipelineError::Kind k) {
  switch (k) {
    case PipelineError::Kind::Io:
      return "Io";
    case PipelineError::Kind::Hash:
      return "Hash";
    case PipelineError::Kind::Limit:
      return "Limit";
    case PipelineError::Kind::State:
      return "State";
    case PipelineError::Kind::Cancelled:
      return "Cancelled";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace

PipelineError PipelineError::hash(const HashError& e) {
  PipelineError p(Kind::Hash, e.what());
  p.hash_kind_ = e.kind() == HashError::Kind::Io ? "Io" : "InvalidFormat";
  return p;
}

std::string PipelineError::debug(bool alternate) const {
  if (kind_ == Kind::Cancelled) return "Cancelled";
  std::string payload;
  if (kind_ == Kind::Hash) {
    // The table error's own form: its kind, then its detail (the text after the user prefix).
    const auto colon = text_.find(": ");
    // A text "table: bad size" of kind InvalidFormat yields InvalidFormat around the quoted "bad
    // size"; without a colon and space the whole text is used.
    payload = hash_kind_ + "(" + base::quoted_text(colon == std::string::npos ? text_ : text_.substr(colon + 2)) + ")";
  } else {
    payload = base::quoted_text(text_);
  }
  if (alternate) return std::string(kind_name(kind_)) + "(\n    " + payload + ",\n)";
  return std::string(kind_name(kind_)) + "(" + payload + ")";
}

}  // namespace orvan::taxsorter
