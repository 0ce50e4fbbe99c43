/*
 * Takes a UMI from the index in the read names or from the first bases of the reads, and adds it
 * to the name of read 1. process picks the source by location; for the read sources take_from_read
 * also removes the bases, so a read can be shortened even when an empty UMI leaves the name as it
 * was.
 */
#include "orvan/readscrub/umi.hpp"

#include <algorithm>

#include "orvan/base/utf8.hpp"
#include "orvan/readscrub/filter.hpp"

namespace orvan::readscrub {

namespace umiprocessor {

std::string extract_umi_from_read(std::string_view seq, std::int32_t length) {
  std::size_t n = std::min<std::size_t>(seq.size(), static_cast<std::size_t>(std::max(length, 0)));
  // The UMI goes into a read name, which is UTF-8 text: other bytes become U+FFFD.
  return base::utf8::decode_lossy(seq.substr(0, n));
}

}  // namespace umiprocessor

std::string UmiProcessor::take_from_read(Read& r) const {
  std::string umi = umiprocessor::extract_umi_from_read(r.seq, o_.umi.umi_len);
  std::int64_t want = static_cast<std::int64_t>(o_.umi.umi_len) + o_.umi.umi_skip;
  // Clamped so that a short read is cut to nothing and not past its end: length 8 and skip 2 on a
  // read of 6 bases cuts 6.
  std::size_t cut = static_cast<std::size_t>(std::clamp<std::int64_t>(want, 0, static_cast<std::int64_t>(r.seq.size())));
  r.cut_front(cut);
  return umi;
}

void UmiProcessor::process(Read& r1, Read& r2) const {
  if (!o_.umi.enabled) return;
  std::string umi;
  switch (o_.umi.location) {
    case UmiLocation::index1:
      umi = std::string(first_index(r1.name));
      break;
    case UmiLocation::index2:
      umi = std::string(last_index(r2.name));
      break;
    case UmiLocation::read1:
      umi = take_from_read(r1);
      break;
    case UmiLocation::read2:
      umi = take_from_read(r2);
      break;
    case UmiLocation::per_index: {
      umi = std::string(first_index(r1.name));
      std::string_view second = last_index(r2.name);
      if (!second.empty()) umi += "_" + std::string(second);
      break;
    }
    case UmiLocation::per_read: {
      umi = take_from_read(r1);
      std::string u2 = take_from_read(r2);
      if (!u2.empty()) umi += "_" + u2;
      break;
    }
    default:
      return;
  }
  if (umi.empty()) return;
  // With delimiter ":", prefix "UMI" and UMI ACGT the tag is ":UMI_ACGT". It goes before the first
  // space, so "@r1 1:N" becomes "@r1:UMI_ACGT 1:N".
  std::string tag = o_.umi.umi_delim;
  if (!o_.umi.umi_prefix.empty()) tag += o_.umi.umi_prefix + "_";
  tag += umi;
  std::size_t space = r1.name.find(' ');
  if (space == std::string::npos) {
    r1.name += tag;
  } else {
    r1.name.insert(space, tag);
  }
}

}  // namespace orvan::readscrub
