/*
 * Decompresses gzip data piece by piece, from input and output windows that the caller refills
 * between calls. GzipInflater handles one member: header_step checks the header byte by byte, then
 * run hands the deflate body to ISA-L and reports member_end once the trailer has been checked.
 * GzipMembers drives it along a chain of members, copying the windows in and out around each call,
 * resetting it for the next member and judging what stands between two of them. Its failures
 * stick: a later run returns failed at once.
 */
#include "orvan/base/gzip_inflate.hpp"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>

namespace orvan::base {

namespace {

constexpr unsigned kFhcrc = 2, kFextra = 4, kFname = 8, kFcomment = 16, kReserved = 0xe0;
// The decoder's counts are 32-bit.
constexpr std::size_t kStep = std::size_t{1} << 30;

}  // namespace

struct GzipInflater::Decoder {
  inflate_state state;
};

GzipInflater::GzipInflater() : d_(std::make_unique<Decoder>()) { reset(); }

// Defaulted where Decoder is complete, which deleting it requires.
GzipInflater::~GzipInflater() = default;

// Readies the object for a new member. The windows are left alone, so input already waiting is
// read next.
void GzipInflater::reset() {
  isal_inflate_init(&d_->state);
  // The header is parsed here (the decoder would let reserved flag bits pass); the decoder takes
  // the raw deflate body and checks the CRC-32 and length trailer.
  d_->state.crc_flag = ISAL_GZIP_NO_HDR_VER;
  in_header_ = true;
  header_pos_ = 0;
  flags_ = 0;
  extra_left_ = 0;
  header_crc_ = crc32(0L, Z_NULL, 0);
  hcrc_ = 0;
  part_ = Part::fixed;
  header_failure_ = false;
  message_ = "";
}

// Takes header bytes one at a time (a header is some ten to a few dozen bytes).
GzipInflater::Result GzipInflater::header_step() {
  const std::size_t before = avail_in;
  const auto fail = [&](const char* what) {
    message_ = what;
    header_failure_ = true;
    return Result::failed;
  };
  while (in_header_ && avail_in > 0) {
    const unsigned c = *next_in;
    // The header's own CRC covers the bytes before it, not its own two.
    if (part_ != Part::hcrc) header_crc_ = crc32(header_crc_, next_in, 1);
    ++next_in;
    --avail_in;
    switch (part_) {
      case Part::fixed:
        if ((header_pos_ == 0 && c != 0x1f) || (header_pos_ == 1 && c != 0x8b)) return fail("incorrect header check");
        if (header_pos_ == 2 && c != 8) return fail("unknown compression method");
        if (header_pos_ == 3) {
          if (c & kReserved) return fail("unknown header flags set");
          flags_ = c;
        }
        // Bytes 4 to 9 (time, extra flags, system) count towards the ten but are not checked.
        if (++header_pos_ == 10) {
          header_pos_ = 0;
          part_ = Part::extra_len;
        }
        break;
      case Part::extra_len:
        // Low byte first: 0x34 then 0x12 gives 0x1234, that is 4660 bytes to pass over.
        extra_left_ |= c << (8 * header_pos_);
        if (++header_pos_ == 2) {
          header_pos_ = 0;
          part_ = Part::extra;
        }
        break;
      case Part::extra:
        --extra_left_;
        break;
      case Part::name:
      case Part::comment:
        if (c == 0) part_ = part_ == Part::name ? Part::comment : Part::hcrc;
        break;
      case Part::hcrc:
        hcrc_ |= c << (8 * header_pos_);
        // The header stores only the low 16 bits of the CRC-32.
        if (++header_pos_ == 2 && hcrc_ != (static_cast<unsigned>(header_crc_) & 0xffffu))
          return fail("header crc mismatch");
        break;
    }
    // Skip the parts the flags leave out.
    for (bool moved = true; moved;) {
      // One byte can end several parts: with no flags set, the tenth byte leads from extra_len
      // through name and comment to hcrc and ends the header, without waiting for another byte.
      moved = false;
      if (part_ == Part::extra_len && !(flags_ & kFextra)) part_ = Part::name, moved = true;
      // An extra field of length 0 must end before a byte is taken for it, or the decrement above
      // would wrap around.
      if (part_ == Part::extra && extra_left_ == 0) part_ = Part::name, moved = true;
      if (part_ == Part::name && !(flags_ & kFname)) part_ = Part::comment, moved = true;
      if (part_ == Part::comment && !(flags_ & kFcomment)) part_ = Part::hcrc, moved = true;
      if (part_ == Part::hcrc && (!(flags_ & kFhcrc) || header_pos_ == 2)) in_header_ = false;
    }
  }
  return avail_in != before ? Result::progress : Result::stalled;
}

GzipInflater::Result GzipInflater::run() {
  if (in_header_) {
    const Result r = header_step();
    if (r == Result::failed || in_header_) return r;
    // The header ended exactly with the input; the body starts at the next call.
    if (avail_in == 0) return Result::progress;
  }
  inflate_state& s = d_->state;
  // A window above 1 GiB is handed over in part, and the rest waits for the next call.
  const std::uint32_t in = static_cast<std::uint32_t>(std::min(avail_in, kStep));
  const std::uint32_t out = static_cast<std::uint32_t>(std::min(avail_out, kStep));
  s.next_in = const_cast<std::uint8_t*>(next_in);
  s.avail_in = in;
  s.next_out = next_out;
  s.avail_out = out;
  const int rc = isal_inflate(&s);
  const std::size_t took = in - s.avail_in, made = out - s.avail_out;
  next_in += took;
  avail_in -= took;
  next_out += made;
  avail_out -= made;
  switch (rc) {
    case ISAL_DECOMP_OK:
    case ISAL_END_INPUT:
    case ISAL_OUT_OVERFLOW:
      break;
    case ISAL_INVALID_BLOCK:
      message_ = "invalid block type";
      return Result::failed;
    case ISAL_INVALID_SYMBOL:
      message_ = "invalid code";
      return Result::failed;
    case ISAL_INVALID_LOOKBACK:
      message_ = "invalid distance too far back";
      return Result::failed;
    case ISAL_INCORRECT_CHECKSUM:
      message_ = "incorrect data check";
      return Result::failed;
    default:
      message_ = "inflate error";
      return Result::failed;
  }
  // Asked before the progress test, since the call that ends a member usually moves bytes too.
  // Input past the trailer stays in the window.
  if (s.block_state == ISAL_BLOCK_FINISH) return Result::member_end;
  return took > 0 || made > 0 ? Result::progress : Result::stalled;
}

GzipMembers::Result GzipMembers::fail(Failure f, const char* what) {
  failure_ = f;
  message_ = what;
  return Result::failed;
}

GzipMembers::Result GzipMembers::run(bool input_ended) {
  if (failure_ != Failure::none) return Result::failed;
  for (;;) {
    if (where_ != Where::member) {
      // Zero bytes after a member are padding. where_ remembers them across calls, and after them
      // only more zeros or the end of the input are accepted.
      while (avail_in > 0 && *next_in == 0) {
        ++next_in;
        --avail_in;
        where_ = Where::padding;
      }
      if (avail_in == 0) return input_ended ? Result::end : Result::more;
      // Only the first byte is judged here; 0x1f followed by a wrong second byte is reported by
      // header_step, as a header failure.
      if (where_ == Where::padding || *next_in != 0x1f)
        return fail(Failure::trailing, "trailing data after gzip member is not gzip");
      z_.reset();
      where_ = Where::member;
    }
    // Without room the decoder could stall with input left, which below counts as bad data. The
    // caller must offer room even after the last byte of data, as the trailer may still be unread.
    if (avail_out == 0) return Result::more;
    z_.next_in = next_in;
    z_.avail_in = avail_in;
    z_.next_out = next_out;
    z_.avail_out = avail_out;
    const GzipInflater::Result r = z_.run();
    next_in = z_.next_in;
    avail_in = z_.avail_in;
    next_out = z_.next_out;
    avail_out = z_.avail_out;
    switch (r) {
      case GzipInflater::Result::member_end:
        where_ = Where::between;
        break;
      case GzipInflater::Result::failed:
        return fail(z_.header_failure() ? Failure::header : Failure::data, z_.message());
      case GzipInflater::Result::progress:
        break;
      case GzipInflater::Result::stalled:
        // Inside a member the end of the input is a failure; between members it is the normal end.
        if (avail_in == 0 && input_ended) return fail(Failure::truncated, "unexpected end of file");
        // With input and room the decoder always moves; a stall there would never end.
        if (avail_in > 0) return fail(Failure::data, "inflate error");
        return Result::more;
    }
  }
}

}  // namespace orvan::base
