// The input file of asmqual's fuzz targets: the first byte picks its form, the others are its bytes.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"

namespace orvan::asmqual::fuzz {

// One gzip member holding `data`.
inline std::string gzip_member(std::string_view data) {
  std::string out(compressBound(static_cast<uLong>(data.size())) + 64, '\0');
  z_stream zs{};
  orvan::fuzz::require(deflateInit2(&zs, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  orvan::fuzz::require(deflate(&zs, Z_FINISH) == Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Writes the input under `folder`: pick % 3 = 0 plain text, 1 the bytes as a ".gz" file (the
// decoder on anything), 2 the text compressed as members of (pick / 3 + 1) * 7 bytes each,
// as block-compressing tools cut files anywhere.
inline std::filesystem::path write_input(const std::filesystem::path& folder, std::uint8_t pick,
                                         std::string_view bytes) {
  switch (pick % 3) {
    case 0: {
      const auto path = folder / "input.fa";
      orvan::fuzz::write_file(path, bytes);
      return path;
    }
    case 1: {
      const auto path = folder / "input.fa.gz";
      orvan::fuzz::write_file(path, bytes);
      return path;
    }
    default: {
      const std::size_t step = (pick / 3 + 1) * 7u;
      std::string members;
      for (std::size_t at = 0; at < bytes.size(); at += step) members += gzip_member(bytes.substr(at, step));
      const auto path = folder / "members.fa.gz";
      orvan::fuzz::write_file(path, members);
      return path;
    }
  }
}

}  // namespace orvan::asmqual::fuzz
