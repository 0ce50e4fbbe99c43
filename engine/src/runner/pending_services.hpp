// Services that belong to the readiness, resource and phenotype wings of the engine, held
// here in their least form until those wings provide them. Each says what it stands in for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "diagnostic/determinants.hpp"

namespace orvan::engine {

struct Request;

// The six research-only predictions (value form) evaluated without a species: category and
// confidence "UN", no rule, no evidence. Stands in for the phenotype rules' species-less
// answer, which is fixed.
nlohmann::json apply_phenotype_rules(const std::vector<std::string>& drugs, const std::vector<Determinant>& determinants);

// The error every command and road answers while its wing is missing.
[[noreturn]] void missing_capability(const std::string& what);

}  // namespace orvan::engine
