// The database and query-reader errors as base::Error chains: the display text, with the
// inner system or JSON error below it where there is one.
#pragma once

#include "orvan/base/error.hpp"
#include "orvan/search/db/db_error.hpp"
#include "orvan/search/input/fasta.hpp"

namespace orvan::search::cli {

inline base::Error to_error(const db::DbError& e) {
  if (auto cause = e.cause()) return std::move(base::Error(*cause).context(e.message()));
  return base::Error(e.message());
}

inline base::Error to_error(const input::InputError& e) { return base::Error(e.display()); }

}  // namespace orvan::search::cli
