// One gzip member at a time over input the caller feeds, in the calling shape of zlib's inflate in
// gzip mode (next/avail in and out), with a faster deflate decoder: the readers' decompression of
// large FASTQ files was most of their serial reading.
#pragma once

#include <cstddef>
#include <memory>

namespace orvan::base {

class GzipInflater {
 public:
  enum class Result {
    progress,    // input taken or output made; call again
    member_end,  // the member and its trailer are complete; reset() before the next member
    stalled,     // nothing could be done: more input or more output room is needed
    failed,      // a malformed header, corrupt data or a trailer mismatch: see message()
  };

  GzipInflater();
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  const unsigned char* next_in = nullptr;
  std::size_t avail_in = 0;
  unsigned char* next_out = nullptr;
  std::size_t avail_out = 0;

  Result run();
  // Ready for the next member's header.
  void reset();
  // What failed, in zlib's words where zlib has them (e.g. "incorrect header check").
  const char* message() const { return message_; }
  // A failure in the member's header (its magic bytes, method, flags or header CRC).
  bool header_failure() const { return header_failure_; }

 private:
  struct Decoder;
  Result header_step();
  std::unique_ptr<Decoder> d_;
  const char* message_ = "";
  bool header_failure_ = false;
  // The header parse: bytes seen, flags, the extra field's length left, the header's running CRC.
  bool in_header_ = true;
  unsigned header_pos_ = 0;
  unsigned flags_ = 0;
  unsigned extra_left_ = 0;
  unsigned long header_crc_ = 0;
  unsigned hcrc_ = 0;
  enum class Part { fixed, extra_len, extra, name, comment, hcrc } part_ = Part::fixed;
};

}  // namespace orvan::base
