// Resolution of the input paths (positional and from a list file) and opening of each one.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "../molbench-core/src/io.hpp"

namespace orvan::molbench {

std::vector<std::string> resolve_inputs(const std::vector<std::string>& positional);
// Opens one input and checks that it looks like FASTA/FASTQ (or is empty).
std::unique_ptr<LineReader> open_one(const std::string& path);

}  // namespace orvan::molbench
