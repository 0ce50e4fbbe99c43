// The annotation browser: one self-contained French page whose script draws everything from
// the annotation page data placed in its "annotation-data" element.
#pragma once

#include <string_view>

namespace orvan::engine {

inline constexpr std::string_view kAnnotationDataPlaceholder = "__DATA__";

// The page template; the placeholder occurs exactly once, as the whole content of the
// "annotation-data" script element.
std::string_view annotation_page_template();

}  // namespace orvan::engine
