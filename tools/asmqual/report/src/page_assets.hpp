// The page assets built into the program: (name, bytes) in page order.
#pragma once

#include <cstddef>
#include <vector>

namespace orvan::asmqual::report {

struct PageAsset {
  const char* name;
  const char* data;
  std::size_t size;
};
const std::vector<PageAsset>& page_assets();
const std::vector<PageAsset>& contigview_assets();
// The static files of the browser with a reference, named by their paths below its folder.
const std::vector<PageAsset>& contigview_static_files();

}  // namespace orvan::asmqual::report
