// The error of every database operation: reading index, sequence, header, alias and
// metadata files and writing volumes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "orvan/base/error.hpp"
#include "orvan/search/db/result.hpp"

namespace orvan::search::db {

class DbError {
 public:
  enum class Kind { Io, Json, Format, OidOutOfRange, WrongSeqType };

  DbError() = default;

  // An operating-system I/O failure; `text` is the system's own description.
  static DbError io(std::error_code code);
  // An I/O failure that has no system code (for example a file that is not UTF-8).
  static DbError io_text(std::string text);
  // A JSON reader failure with the reader's message.
  static DbError json(std::string reader_message);
  // A malformed file; `text` says what is wrong.
  static DbError format(std::string text);
  static DbError oid_out_of_range(std::uint32_t oid, std::uint32_t max);
  // `expected` and `found` are the static type texts "nucleotide" or "protein".
  static DbError wrong_seq_type(const char* expected, const char* found);

  Kind kind() const { return kind_; }
  // The text carried by Format, or the cause text of Io and Json.
  const std::string& text() const { return text_; }
  // The system error code of Io (empty when the failure had none).
  std::error_code io_code() const { return code_; }
  std::uint32_t oid() const { return oid_; }
  std::uint32_t max() const { return max_; }
  const char* expected() const { return expected_; }
  const char* found() const { return found_; }

  // The display text, for example "OID hors limites : 7 (max 4)".
  std::string message() const;
  // The wrapped error of Io and Json; nothing for the other kinds.
  std::optional<std::string> cause() const;
  // The same failure as a base::Error, for callers that report through the error chain.
  base::Error to_error() const { return base::Error(message()); }

 private:
  Kind kind_ = Kind::Format;
  std::string text_;
  std::error_code code_;
  std::uint32_t oid_ = 0;
  std::uint32_t max_ = 0;
  const char* expected_ = "";
  const char* found_ = "";
};

inline constexpr const char* kNucleotideText = "nucleotide";
inline constexpr const char* kProteinText = "protein";

template <class T>
using DbResult = Result<T, DbError>;

}  // namespace orvan::search::db
