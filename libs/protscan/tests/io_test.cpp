/*
 * Exercises the file layer below the readers: plain and gzip input and output, the kinds and texts
 * of its errors, and a reader of length-prefixed records on top. Input tests write exact bytes to
 * a temporary folder, read them through InputFile and compare the bytes, the position or the error
 * raised. Damaged input has to end in an IoError, since a silent end would pass for a complete
 * file. Output tests close the file before reading it back.
 */
#include "orvan/protscan/io.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <tuple>

#include "test_files.hpp"

namespace orvan::protscan {
namespace {

using Bytes = std::vector<std::uint8_t>;
class IoTest : public testing::TempDir {};

Bytes read_everything(InputFile& in) {
  Bytes out;
  in.read_to(out, 0xFF);  // no 0xFF in the fixtures: reads to the end
  return out;
}

// Runs f and returns the kind of the IoError it throws. Without one, the Kind::Io returned is only
// a filler: the recorded failure fails the test even where Io was expected. Other exceptions pass
// through.
IoError::Kind kind_of(auto&& f) {
  try {
    f();
  } catch (const IoError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no IoError";
  return IoError::Kind::Io;
}

TEST_F(IoTest, GzipIsDetectedByItsMagicUnlessSwitchedOff) {
  const Bytes text = {'h', 'e', 'l', 'l', 'o'};
  const Bytes packed = gzip(text);
  write_bytes(path("a.gz"), packed);
  // One byte is too short for the two-byte gzip magic (0x1F 0x8B), so this file must come back as
  // plain data even though its only byte matches the first half.
  write_bytes(path("one"), {0x1F});
  auto gz = InputFile::open(path("a.gz"));
  EXPECT_EQ(read_everything(gz), text);
  auto raw = InputFile::open(path("a.gz"), InputFileFlags::NO_AUTODETECT);
  EXPECT_EQ(read_everything(raw), packed);
  auto one = InputFile::open(path("one"));
  EXPECT_EQ(read_everything(one), Bytes{0x1F});
}

// A FIFO is read once, as a stream: its first two bytes are looked at in that stream and served
// again (seeking back, as for a file, failed with "Illegal seek").
TEST_F(IoTest, FifoIsReadOnceGzipDetectedInTheStream) {
  const Bytes text = {'>', 'p', '\n', 'M', 'K', 'V', '\n'};
  const Bytes packed = gzip(text);
  // Opening a FIFO normally blocks until its other end is opened too, so the writer needs a thread
  // of its own. The alarm ends the process after 60 seconds if the two ends never meet.
  ASSERT_EQ(::mkfifo(path("in.fifo").c_str(), 0600), 0);
  ::alarm(60);
  for (const auto& [bytes, flags, want] : {std::tuple{text, 0u, text}, std::tuple{packed, 0u, text},
                                           std::tuple{packed, InputFileFlags::NO_AUTODETECT, packed}}) {
    // The explicit capture is there because bytes is a structured binding, which a default capture
    // cannot take before C++20.
    std::thread writer([&, &bytes = bytes] { write_bytes(path("in.fifo"), bytes); });
    InputFile in = InputFile::open(path("in.fifo"), flags);
    EXPECT_EQ(read_everything(in), want);
    // Joined within the loop body: destroying a thread that is still joinable terminates the
    // program, and the next writer uses the same FIFO.
    writer.join();
  }
  ::alarm(0);
}

TEST_F(IoTest, ConsecutiveGzipMembersReadAsOneStream) {
  Bytes both = gzip({'a', 'b'});
  const Bytes second = gzip({'c'});
  both.insert(both.end(), second.begin(), second.end());
  write_bytes(path("two.gz"), both);
  auto in = InputFile::open(path("two.gz"));
  EXPECT_EQ(read_everything(in), (Bytes{'a', 'b', 'c'}));
}

// After the last member, zero bytes (a padded copy) are no data; any other byte, after them or
// not, is an error naming the file (it was read as the end of the input).
TEST_F(IoTest, GzipZeroPaddingIsNoDataOtherTrailingBytesAreAnError) {
  const Bytes whole = gzip(Bytes(5000, 'q'));
  Bytes padded = whole;
  padded.resize(padded.size() + 4096, 0);
  write_bytes(path("padded.gz"), padded);
  auto in = InputFile::open(path("padded.gz"));
  EXPECT_EQ(read_everything(in), Bytes(5000, 'q'));
  // The second tail starts like padding, so the reader must go on checking past the zeros to find
  // the 'x'.
  for (const Bytes& tail : {Bytes{'j', 'u', 'n', 'k'}, Bytes{0, 0, 0, 'x'}}) {
    Bytes trailing = whole;
    trailing.insert(trailing.end(), tail.begin(), tail.end());
    write_bytes(path("trailing.gz"), trailing);
    auto t = InputFile::open(path("trailing.gz"));
    try {
      read_everything(t);
      ADD_FAILURE() << "read to a silent end";
    } catch (const IoError& e) {
      EXPECT_EQ(std::string(e.what()),
                "I/O error: " + path("trailing.gz") + ": trailing data after gzip member is not gzip");
    }
  }
}

TEST_F(IoTest, CutGzipIsAnIoErrorNotASilentEnd) {
  const Bytes whole = gzip(Bytes(5000, 'q'));
  // Cut in its trailer and in its data: the error names the file (the decoder knows it only as
  // "<fd:3>") and the cut.
  for (const std::size_t cut : {std::size_t{6}, whole.size() / 2}) {
    // Cutting 6 bytes leaves 2 of the 8 trailer bytes (checksum and length). The compressed data
    // is then complete, yet the read must still fail.
    Bytes packed = whole;
    packed.resize(packed.size() - cut);
    write_bytes(path("cut.gz"), packed);
    auto in = InputFile::open(path("cut.gz"));
    try {
      read_everything(in);
      ADD_FAILURE() << "cut by " << cut << ": read to a silent end";
    } catch (const IoError& e) {
      EXPECT_EQ(e.kind(), IoError::Kind::Io);
      EXPECT_EQ(std::string(e.what()),
                "I/O error: " + path("cut.gz") + ": truncated gzip stream (unexpected end of file)");
    }
  }
}

TEST_F(IoTest, FixedReadsDecodeLittleEndianAndShortFilesEndTheStream) {
  // Four bytes give 1 and the next eight give -2 in two's complement. Three bytes remain, one too
  // few for another u32, so that read must fail rather than return a partial value.
  write_bytes(path("n"), {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9, 9, 9});
  auto in = InputFile::open(path("n"));
  EXPECT_EQ(in.read_u32(), 1u);
  EXPECT_EQ(in.read_i64(), -2);
  EXPECT_EQ(kind_of([&] { in.read_u32(); }), IoError::Kind::EndOfStream);
}

TEST_F(IoTest, ReadToAndCStrings) {
  write_bytes(path("lines"), {0x78, 0x0A, 0x79});
  auto in = InputFile::open(path("lines"));
  Bytes got;
  // True means the delimiter was found; it is consumed but not stored. At the end of the file the
  // result is false, yet the last bytes are still delivered, so a caller must not drop them.
  EXPECT_TRUE(in.read_to(got, 0x0A));
  EXPECT_EQ(got, Bytes{0x78});
  got.clear();
  EXPECT_FALSE(in.read_to(got, 0x0A));
  EXPECT_EQ(got, Bytes{0x79});

  write_bytes(path("abc"), {'a', 'b', 'c'});
  auto abc = InputFile::open(path("abc"));
  // The end of the file ends a string as well as a NUL does.
  EXPECT_EQ(abc.read_c_str(), "abc");

  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte.
  write_bytes(path("bad"), {0xC3, 0x28, 0x00});
  auto bad = InputFile::open(path("bad"));
  try {
    bad.read_c_str();
    FAIL() << "invalid UTF-8 accepted";
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::Format);
    // Only the start of the message is compared; the detail after it is left open.
    EXPECT_EQ(std::string(e.what()).rfind("File format error: invalid utf-8: ", 0), 0u) << e.what();
  }
}

TEST_F(IoTest, ReadToCrossesBufferRefills) {
  Bytes big(20000, 'x');
  big[17000] = '\n';
  write_bytes(path("big"), big);
  auto in = InputFile::open(path("big"));
  Bytes got;
  EXPECT_TRUE(in.read_to(got, '\n'));
  EXPECT_EQ(got.size(), 17000u);
  // The position counts the consumed delimiter: 17000 letters plus 1. Of the 20000 bytes 2999 are
  // left, so skipping 2000 works and leaves 999, and skipping 1000 more runs past the end.
  EXPECT_EQ(in.position(), 17001u);
  in.seek_forward(2000);
  EXPECT_EQ(kind_of([&] { in.seek_forward(1000); }), IoError::Kind::EndOfStream);
}

TEST_F(IoTest, WritesCountPositionAndPlainFilesSeek) {
  {
    auto out = OutputFile::create(path("w"));
    out.write_i32(1);
    out.write_c_str("ab");
    // Four bytes for the integer, two letters and the closing NUL.
    EXPECT_EQ(out.position(), 7u);
    out.seek(1);
    out.write_all(std::string_view("Z"));
    // After a seek the position is the offset in the file, not the number of bytes written: 1 plus
    // the one byte of "Z". The write replaces a single byte and the file keeps its length of 7.
    EXPECT_EQ(out.position(), 2u);
    out.close();
  }
  EXPECT_EQ(read_bytes(path("w")), (Bytes{1, 'Z', 0, 0, 'a', 'b', 0}));
}

TEST_F(IoTest, GzipOutputRoundTripsAndRefusesSeek) {
  Bytes big(30000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 % 251);
  {
    auto out = OutputFile::create(path("w.gz"), Compressor::Gzip);
    out.write_all(big);
    EXPECT_EQ(kind_of([&] { out.seek(0); }), IoError::Kind::NotSupported);
    // For gzip output the position counts bytes before compression, and the refused seek has not
    // moved it.
    EXPECT_EQ(out.position(), big.size());
    out.close();
  }
  auto in = InputFile::open(path("w.gz"));
  Bytes back(big.size());
  in.read_exact(back);
  EXPECT_EQ(back, big);
  // read_exact is satisfied once its buffer is full, so one more read has to show that nothing
  // follows the 30000 bytes.
  std::uint8_t extra;
  EXPECT_EQ(in.read(std::span(&extra, 1)), 0u);
}

TEST_F(IoTest, OpenFailuresAndUnknownCompressor) {
  try {
    InputFile::open(path("missing"));
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::FileOpen);
    EXPECT_EQ(std::string(e.what()), "File open error: " + path("missing") + ": No such file or directory");
  }
  // A device is refused unopened: it may never end.
  try {
    InputFile::open("/dev/zero");
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.kind(), IoError::Kind::FileOpen);
    EXPECT_EQ(std::string(e.what()),
              "File open error: /dev/zero: a character device, not a file (a device may never end)");
  }
  EXPECT_EQ(kind_of([&] { OutputFile::create(path("x"), 2); }), IoError::Kind::NotSupported);
  // Without a message the text is the description of the kind alone, with no colon after it.
  EXPECT_EQ(IoError(IoError::Kind::NotSupported).what(), std::string("Operation not supported"));
  EXPECT_EQ(IoError(IoError::Kind::Format, "t").debug(), "Format(t)");
}

TEST_F(IoTest, DynamicRecordReaderSkipsUnreadFields) {
  struct Case {
    std::uint64_t size;
    int u64_reads;
    std::uint64_t next;  // the value that follows the record
  };
  // The first record holds 20 bytes, of which one u64 takes 8, so finish has 12 to skip. The
  // second holds 24, which three reads use up, so finish must skip nothing.
  for (const Case c : {Case{20, 1, 0xAB}, Case{24, 3, 0xCD}}) {
    {
      auto out = OutputFile::create(path("rec"));
      out.write_i64(static_cast<std::int64_t>(c.size));
      // Sizes must be multiples of 4, as the record is filled with four-byte integers.
      for (std::uint64_t i = 0; i < c.size / 4; ++i) out.write_i32(static_cast<std::int32_t>(i));
      out.write_i64(static_cast<std::int64_t>(c.next));
      out.close();
    }
    auto in = InputFile::open(path("rec"));
    Deserializer d(in);
    // Both readers draw on the same input, so finish must run before d reads again; in the first
    // case d would otherwise get the integers 2 and 3 instead of 0xAB.
    DynamicRecordReader r(d);
    for (int i = 0; i < c.u64_reads; ++i) r.read_u64();
    r.finish();
    EXPECT_EQ(d.read_u64(), c.next) << c.size;
  }
}

}  // namespace
}  // namespace orvan::protscan
