// SAM and BAM readers (private to the reader choice).
#pragma once

#include <filesystem>
#include <memory>

#include "orvan/readlens/sequence.hpp"

namespace orvan::readlens {

std::unique_ptr<SequenceReader> open_sam(const std::filesystem::path& path);
std::unique_ptr<SequenceReader> open_bam(const std::filesystem::path& path);

}  // namespace orvan::readlens
