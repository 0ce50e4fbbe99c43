// The standard mapping run: query conversion, template selection, alignment, assignment of
// fragments to templates, local assembly and the result files.
#pragma once

#include <filesystem>
#include <iosfwd>

#include "orvan/refhits/mapping_options.hpp"
#include "orvan/refhits/vozarevo.hpp"

namespace orvan::refhits {

// Runs the mapping described by `options`; progress on `err`. Throws on failure.
void run_mapping(const MappingOptions& options, std::ostream& err);

// The folder of a mapping run's scratch files: the one "-tmp" names, else the system's temporary
// folder (TMPDIR's). One that cannot be used is refused naming it: throws base::Error "temporary
// folder <folder> (-tmp) cannot be used: <reason>" (TMPDIR's as base::temp_folder says it).
std::filesystem::path scratch_folder(const MappingOptions& options);

// A new scratch file in `folder` for the stages to hand data on through: no name, gone once
// closed. Throws base::Error naming the folder.
vozarevo::File scratch_file(const std::filesystem::path& folder);

// The single-template run ("-Mt1"): every read assembled on one template of the first database.
void run_single_template(const MappingOptions& options, std::ostream& err);

}  // namespace orvan::refhits
