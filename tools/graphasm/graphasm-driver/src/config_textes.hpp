// The built-in configuration set: (relative path, text) pairs in the order they are written.
#pragma once

#include <utility>
#include <vector>

namespace orvan::graphasm::driver::configs {

const std::vector<std::pair<const char*, const char*>>& textes();

}  // namespace orvan::graphasm::driver::configs
