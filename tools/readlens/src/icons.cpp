// The four report images: 32 x 32 RGBA marks for the logo and the three verdicts.
#include "icons.hpp"

namespace orvan::readlens {
namespace {
// Keeps the report images inside the program as constant byte arrays, so no image file has to be
// found at run time. icons() pairs them with their file names in one table of views. The views own
// nothing and stay valid because the arrays have static storage.
constexpr unsigned char kLogoBytes[] = {
    137, 80,  78,  71,  13, 10,  26, 10, 0,   0,   0,   13,  73,  72,  68, 82,  0,   0,  0,  32,  0,
    0,   0,   32,  8,   6,  0,   0,  0,  115, 122, 122, 244, 0,   0,   0,  47,  73,  68, 65, 84,  120,
    218, 237, 206, 33,  1,  0,   0,  8,  3,   48,  226, 144, 137, 116, 52, 133, 24,  55, 19, 243, 171,
    158, 189, 164, 18,  16, 16,  16, 16, 16,  16,  16,  16,  16,  16,  16, 16,  16,  16, 72, 7,   30,
    191, 218, 132, 121, 87, 107, 90, 45, 0,   0,   0,   0,   73,  69,  78, 68,  174, 66, 96, 130,
};
// The element type has to be unsigned: values above 127 do not fit a signed char, and a braced
// list rejects such narrowing.
constexpr unsigned char kTickBytes[] = {
    137, 80,  78,  71,  13, 10,  26,  10,  0,   0,   0,   13,  73,  72,  68, 82,  0,   0,  0,  32,  0,
    0,   0,   32,  8,   6,  0,   0,   0,   115, 122, 122, 244, 0,   0,   0,  47,  73,  68, 65, 84,  120,
    218, 237, 206, 33,  1,  0,   0,   8,   3,   48,  226, 16,  130, 176, 52, 133, 24,  55, 19, 243, 171,
    222, 185, 164, 18,  16, 16,  16,  16,  16,  16,  16,  16,  16,  16,  16, 16,  16,  16, 72, 7,   30,
    91,  64,  12,  121, 45, 206, 177, 226, 0,   0,   0,   0,   73,  69,  78, 68,  174, 66, 96, 130,
};
constexpr unsigned char kWarningBytes[] = {
    137, 80,  78,  71,  13,  10,  26, 10, 0,   0,   0,   13,  73,  72, 68,  82, 0,   0,   0,  32,  0,
    0,   0,   32,  8,   6,   0,   0,  0,  115, 122, 122, 244, 0,   0,  0,   48, 73,  68,  65, 84,  120,
    218, 237, 206, 49,  17,  0,   0,  8,  4,   32,  67,  216, 255, 76, 103, 13, 141, 241, 11, 3,   59,
    181, 211, 151, 84,  2,   2,   2,  2,  2,   2,   2,   2,   2,   2,  2,   2,  2,   2,   2,  233, 192,
    3,   187, 5,   100, 151, 164, 39, 46, 194, 0,   0,   0,   0,   73, 69,  78, 68,  174, 66, 96,  130,
};
// The length is deduced from the list, so replacing the bytes needs no separate size constant.
constexpr unsigned char kErrorBytes[] = {
    137, 80,  78,  71,  13,  10,  26, 10, 0,   0,   0,   13,  73,  72, 68,  82,  0,   0,   0,   32,  0,
    0,   0,   32,  8,   6,   0,   0,  0,  115, 122, 122, 244, 0,   0,  0,   47,  73,  68,  65,  84,  120,
    218, 237, 206, 33,  1,   0,   0,  8,  3,   176, 199, 121, 255, 20, 180, 130, 24,  152, 137, 249, 101,
    218, 253, 20,  1,   1,   1,   1,  1,  1,   1,   1,   1,   1,   1,  1,   1,   1,   129, 239, 192, 1,
    121, 56,  92,  121, 146, 240, 83, 65, 0,   0,   0,   0,   73,  69, 78,  68,  174, 66,  96,  130,
};
}  // namespace

// The returned reference stays valid until the program ends. The count of 4 is part of the type,
// so a further image means changing the declaration as well.
const std::array<Icon, 4>& icons() {
  // Built once, on the first call. The explicit sizeof matters because the data holds zero bytes,
  // and a view made from the pointer alone would end at the first of them.
  static const std::array<Icon, 4> kIcons = {{
      {"readlens_icon.png", std::string_view(reinterpret_cast<const char*>(kLogoBytes), sizeof kLogoBytes)},
      {"tick.png", std::string_view(reinterpret_cast<const char*>(kTickBytes), sizeof kTickBytes)},
      {"warning.png", std::string_view(reinterpret_cast<const char*>(kWarningBytes), sizeof kWarningBytes)},
      {"error.png", std::string_view(reinterpret_cast<const char*>(kErrorBytes), sizeof kErrorBytes)},
  }};
  return kIcons;
}

}  // namespace orvan::readlens
