// Raw little-endian reads shared by the readers of the temporary fragment streams.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "orvan/base/error.hpp"

namespace orvan::refhits::raw_read {

// Reads up to n bytes, repeating short and interrupted reads; returns the count read.
inline std::size_t read_some(std::FILE* f, void* dst, std::size_t n) {
  auto* p = static_cast<std::uint8_t*>(dst);
  std::size_t got = 0;
  while (got < n) {
    const std::size_t r = std::fread(p + got, 1, n - got, f);
    got += r;
    if (r == 0) {
      if (std::ferror(f) && errno == EINTR) {
        std::clearerr(f);
        continue;
      }
      if (std::ferror(f)) throw base::Error(std::string("read error: ") + std::strerror(errno));
      break;
    }
  }
  return got;
}

inline void read_exact(std::FILE* f, void* dst, std::size_t n) {
  if (read_some(f, dst, n) != n) throw base::Error("unexpected end of input");
}

inline std::int32_t le32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

}  // namespace orvan::refhits::raw_read
