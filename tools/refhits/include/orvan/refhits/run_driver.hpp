// The standard mapping run: query conversion, template selection, alignment, assignment of
// fragments to templates, local assembly and the result files.
#pragma once

#include <iosfwd>

#include "orvan/refhits/mapping_options.hpp"

namespace orvan::refhits {

// Runs the mapping described by `options`; progress on `err`. Throws on failure.
void run_mapping(const MappingOptions& options, std::ostream& err);

// The single-template run ("-Mt1"): every read assembled on one template of the first database.
void run_single_template(const MappingOptions& options, std::ostream& err);

}  // namespace orvan::refhits
