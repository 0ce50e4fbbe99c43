#include "orvan/taxsorter/pipeline_types.hpp"

#include <fmt/format.h>

namespace orvan::taxsorter {
namespace {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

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
    payload = hash_kind_ + "(" + quoted(colon == std::string::npos ? text_ : text_.substr(colon + 2)) + ")";
  } else {
    payload = quoted(text_);
  }
  if (alternate) return std::string(kind_name(kind_)) + "(\n    " + payload + ",\n)";
  return std::string(kind_name(kind_)) + "(" + payload + ")";
}

}  // namespace orvan::taxsorter
