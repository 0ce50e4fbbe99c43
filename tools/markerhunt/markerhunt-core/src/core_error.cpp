/*
 * Composes the text of a CoreError from its kind and a detail, most kinds adding a fixed prefix.
 * The public constructor takes the raw detail, while invalid_db builds a finished sentence and
 * passes it through the private constructor unchanged.
 */
#include "core_error.hpp"

namespace orvan::markerhunt {
namespace {

std::string display_of(CoreErrorKind kind, const std::string& text) {
  switch (kind) {
    case CoreErrorKind::Io:
      return "I/O error: " + text;
    case CoreErrorKind::InvalidDb:
      return text;
    case CoreErrorKind::MissingFile:
      return "Missing required file: " + text;
    case CoreErrorKind::Lsearch:
      return "LSEARCH wrapper error: " + text;
    case CoreErrorKind::Profeng:
      return "PROFENG wrapper error: " + text;
    case CoreErrorKind::Csv:
      return "CSV parse error: " + text;
    case CoreErrorKind::Other:
      break;
  }
  return "Other: " + text;
}

}  // namespace

// The base class is built before kind_ is set, so the initialiser tests the parameter;
// has_cause(), which reads kind_, can be used only in the body.
CoreError::CoreError(CoreErrorKind kind, const std::string& text)
    : base::Error(kind == CoreErrorKind::Io || kind == CoreErrorKind::Csv ? text : display_of(kind, text)),
      kind_(kind) {
  if (has_cause()) context(display_of(kind, text));
}

// The unnamed bool only tells this overload from the public one.
CoreError::CoreError(CoreErrorKind kind, std::string display, bool) : base::Error(std::move(display)), kind_(kind) {}

CoreError CoreError::invalid_db(const std::string& path, const std::string& reason) {
  return CoreError(CoreErrorKind::InvalidDb, "Invalid database file `" + path + "`: " + reason, true);
}

}  // namespace orvan::markerhunt
