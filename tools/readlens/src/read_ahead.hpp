// Decompressed bytes of one input produced on a thread of their own, in large blocks.
#pragma once

#include <memory>

#include "orvan/base/stream.hpp"

namespace orvan::readlens {

// The same bytes, read a few blocks ahead of the caller; a failure reaches the caller after the
// bytes before it.
std::unique_ptr<base::InputStream> read_ahead_bytes(std::unique_ptr<base::InputStream> inner);

}  // namespace orvan::readlens
