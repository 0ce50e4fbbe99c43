// The error value of the table loaders, the in-process searches and the GFF reader.
#pragma once

#include <cstdint>
#include <string>

#include "orvan/base/error.hpp"

namespace orvan::markerhunt {

enum class CoreErrorKind : std::uint8_t { Io, InvalidDb, MissingFile, Lsearch, Profeng, Csv, Other };

// The message chain holds the displayed text on top and, for Io and Csv, the inner error's
// own text as its cause, so that the program's entry prints it again under "Caused by:".
class CoreError : public base::Error {
 public:
  CoreError(CoreErrorKind kind, const std::string& text);
  static CoreError invalid_db(const std::string& path, const std::string& reason);
  CoreErrorKind kind() const { return kind_; }
  bool has_cause() const { return kind_ == CoreErrorKind::Io || kind_ == CoreErrorKind::Csv; }

 private:
  CoreError(CoreErrorKind kind, std::string display, bool);
  CoreErrorKind kind_;
};

}  // namespace orvan::markerhunt
