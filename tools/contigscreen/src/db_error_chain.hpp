// A database-layer error as the program's error chain: its display text over its cause.
#pragma once

#include "orvan/base/error.hpp"
#include "orvan/search/db/db_error.hpp"

namespace orvan::contigscreen {

inline base::Error db_error_chain(const search::db::DbError& e) {
  if (auto cause = e.cause()) return std::move(base::Error(*cause).context(e.message()));
  return base::Error(e.message());
}

}  // namespace orvan::contigscreen
