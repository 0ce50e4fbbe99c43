// The annotation browser's data: the annotation program's GFF3 file checked line by line
// and turned into contigs, per-type counts and features.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

inline constexpr std::uint64_t kGffSizeLimit = 268435456;  // 256 MiB
inline constexpr std::size_t kGffFeatureLimit = 1000000;

// The annotation page data ("contigs", "coordinate_system", "counts", "features", "sha256",
// "source"). Throws base::Error with the first fault's text, e.g.
// "GFF : neuf colonnes attendues, ligne 12".
nlohmann::json render_annotation_page(const std::filesystem::path& gff_path);

// Percent escapes decoded; the result must be UTF-8. Throws base::Error
// "Attribut GFF échappé invalide" or the UTF-8 decoder's text.
std::string decode_gff_escapes(std::string_view text);

// The UTF-8 decoder's text for invalid bytes ("invalid utf-8 sequence of N bytes from
// index I" or "incomplete utf-8 byte sequence from index I"); empty when `bytes` is valid.
std::string utf8_error_text(std::string_view bytes);

}  // namespace orvan::engine
