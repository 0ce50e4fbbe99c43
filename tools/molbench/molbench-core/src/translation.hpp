// Translation of nucleotides with the standard genetic code.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace orvan::molbench {

// Frames 1-3 read forward from offset 0-2; frames 4-6 read the reverse complement from offset
// 0-2; any other frame reads like frame 1. With `stop` the text ends before the first stop.
std::string translate_dna(std::string_view seq, std::uint8_t frame, bool stop);
bool has_dna(std::string_view seq);

}  // namespace orvan::molbench
