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

// A whole gzip file over input the caller feeds: its members in turn (a multi-member file, BGZF
// with its empty last block), then its end. The one rule of every reader for what follows the
// last member: zero bytes up to the end of the file (a copy padded to a block size) are no data,
// and the file ends as its last member did; any other byte there is refused (`trailing`), as is a
// member after the padding.
class GzipMembers {
 public:
  enum class Result {
    more,    // the input is used up or the output room filled: feed or take, then call again
    end,     // the file ended where it may (after a whole member, or in its padding)
    failed,  // see failure() and message()
  };
  enum class Failure {
    none,
    header,     // a member's header: its magic bytes, method, flags or header CRC
    data,       // corrupt deflate data, or a trailer (CRC-32, length) that does not match
    truncated,  // the file ends inside a member
    trailing,   // bytes after the last member that are neither zero padding nor a member
  };

  const unsigned char* next_in = nullptr;
  std::size_t avail_in = 0;
  unsigned char* next_out = nullptr;
  std::size_t avail_out = 0;

  // Decodes while there is input and output room. `input_ended`: no byte of the file follows
  // those at next_in.
  Result run(bool input_ended);
  Failure failure() const { return failure_; }
  // What failed: the inflater's words (in zlib's where it has them), "unexpected end of file" or
  // "trailing data after gzip member is not gzip".
  const char* message() const { return message_; }

 private:
  Result fail(Failure f, const char* what);
  GzipInflater z_;
  enum class Where { member, between, padding } where_ = Where::member;
  Failure failure_ = Failure::none;
  const char* message_ = "";
};

}  // namespace orvan::base
