/*
 * Builds the database errors and renders them as text. Each named constructor sets the kind and
 * just the fields that kind needs, and message() chooses its wording by that kind, so a new kind
 * needs a constructor and a case there.
 */
#include "orvan/search/db/db_error.hpp"

#include <fmt/format.h>

namespace orvan::search::db {

DbError DbError::io(std::error_code code) {
  DbError e;
  e.kind_ = Kind::Io;
  e.code_ = code;
  // The system's text with its number, as system errors read everywhere in this project; a code
  // of another kind (a special file refused as an input) has no system number to show.
  const bool system = code.category() == std::system_category() || code.category() == std::generic_category();
  // On Linux a missing file reads "No such file or directory (os error 2)".
  e.text_ = system ? fmt::format("{} (os error {})", code.message(), code.value()) : code.message();
  return e;
}

// For failures with no system code: `code_` keeps its default, and only the text tells the reason.
DbError DbError::io_text(std::string text) {
  DbError e;
  e.kind_ = Kind::Io;
  e.text_ = std::move(text);
  return e;
}

DbError DbError::json(std::string reader_message) {
  DbError e;
  e.kind_ = Kind::Json;
  e.text_ = std::move(reader_message);
  return e;
}

DbError DbError::format(std::string text) {
  DbError e;
  e.kind_ = Kind::Format;
  e.text_ = std::move(text);
  return e;
}

// The numbers are kept as fields and put into words only by message(); `text_` stays empty.
DbError DbError::oid_out_of_range(std::uint32_t oid, std::uint32_t max) {
  DbError e;
  e.kind_ = Kind::OidOutOfRange;
  e.oid_ = oid;
  e.max_ = max;
  return e;
}

DbError DbError::wrong_seq_type(const char* expected, const char* found) {
  DbError e;
  e.kind_ = Kind::WrongSeqType;
  e.expected_ = expected;
  e.found_ = found;
  return e;
}

std::string DbError::message() const {
  switch (kind_) {
    case Kind::Io:
      return fmt::format("I/O : {}", text_);
    case Kind::Json:
      return fmt::format("JSON : {}", text_);
    case Kind::Format:
      return fmt::format("Format de fichier invalide : {}", text_);
    case Kind::OidOutOfRange:
      return fmt::format("OID hors limites : {} (max {})", oid_, max_);
    case Kind::WrongSeqType:
      return fmt::format("Type de séquence incorrect : attendu {}, trouvé {}", expected_, found_);
  }
  // Reached only if `kind_` holds none of the values above.
  return text_;
}

std::optional<std::string> DbError::cause() const {
  // These two kinds wrap a reason from a lower layer, returned here without the prefix message()
  // adds. The others have no separate cause.
  if (kind_ == Kind::Io || kind_ == Kind::Json) return text_;
  return std::nullopt;
}

}  // namespace orvan::search::db
