// The images written beside every report.
#pragma once

#include <array>
#include <string_view>

namespace orvan::readlens {

struct Icon {
  std::string_view file_name;
  std::string_view bytes;
};

// Logo, pass, warn and fail marks, in that order.
const std::array<Icon, 4>& icons();

}  // namespace orvan::readlens
