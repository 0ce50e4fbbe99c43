// The two stream steps of a mapping run cut into processes: query conversion ("-s1") and
// k-mer anchoring ("-s2"), each writing its stream to `out`.
#pragma once

#include <cstdio>
#include <iosfwd>

#include "orvan/refhits/mapping_options.hpp"

namespace orvan::refhits {

struct StepSettings;

// The k-mer step's settings taken from a run's options.
StepSettings step_settings(const MappingOptions& options);

// Each throws on failure; records already written stay in `out`.
void run_conversion_step(const MappingOptions& options, std::FILE* out, std::ostream& err);
void run_anchoring_step(const MappingOptions& options, std::FILE* out, std::ostream& err);

}  // namespace orvan::refhits
