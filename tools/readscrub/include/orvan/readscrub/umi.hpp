// Unique molecular identifiers: taken from a read name index or the first bases, put into read 1's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvan/readscrub/options.hpp"
#include "orvan/readscrub/read.hpp"

namespace orvan::readscrub {

class UmiProcessor {
 public:
  explicit UmiProcessor(const Options& options) : o_(options) {}
  void process(Read& r1, Read& r2) const;

 private:
  std::string take_from_read(Read& r) const;
  const Options& o_;
};

namespace umiprocessor {
// The first min(len, length) bytes of the sequence as text.
std::string extract_umi_from_read(std::string_view seq, std::int32_t length);
}  // namespace umiprocessor

}  // namespace orvan::readscrub
