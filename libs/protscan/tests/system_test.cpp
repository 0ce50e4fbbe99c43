// System figures and the memory helpers.
#include "orvan/protscan/system.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>

namespace orvan::protscan {
namespace {

TEST(SystemFigures, ReadTheirFieldsAndFallBack) {
  const std::string status =
      "Name:\tx\r\nVmPeak:\t  900 kB\nVmRSS:\t  +12 kB\nBad:\tx12 kB\nHuge:\t99999999999999999999 kB\n";
  // A leading plus sign and padding before the number are accepted; 12 kB comes back as 12288
  // bytes.
  EXPECT_EQ(system::kilobytes_field(status, "VmRSS:"), 12u * 1024);
  EXPECT_EQ(system::kilobytes_field(status, "VmPeak:"), 900u * 1024);
  EXPECT_EQ(system::kilobytes_field(status, "Bad:"), 0u);
  // The number does not fit in 64 bits, and that gives 0, just as a malformed value or a missing
  // key does.
  EXPECT_EQ(system::kilobytes_field(status, "Huge:"), 0u);
  EXPECT_EQ(system::kilobytes_field(status, "Missing:"), 0u);
  // Blanks and the newline around the figure are ignored, and K multiplies by 1024: 8192 * 1024 =
  // 8388608.
  EXPECT_EQ(system::size_with_suffix(" 8192K\n"), 8388608u);
  EXPECT_EQ(system::size_with_suffix("2M"), 2u * 1024 * 1024);
  EXPECT_FALSE(system::size_with_suffix("x").has_value());
  // The peak is read after the current figure: reading either can grow the resident set.
  const std::uint64_t now = system::current_rss();
  EXPECT_GT(now, 0u);
  EXPECT_GE(system::peak_rss(), now);
  // The peak is the status file's VmPeak line, read between two readings of that line (it only
  // grows), and not the resident high-water mark of the VmHWM line, which lies far below it.
  auto status_field = [](const char* key) {
    // The file is reopened on each call, so each reading shows the process as it is at that
    // moment.
    std::ifstream in("/proc/self/status");
    std::stringstream text;
    text << in.rdbuf();
    return system::kilobytes_field(text.str(), key);
  };
  const std::uint64_t peak_before = status_field("VmPeak:");
  const std::uint64_t peak = system::peak_rss();
  EXPECT_GT(peak_before, status_field("VmHWM:"));
  EXPECT_GE(peak, peak_before);
  EXPECT_LE(peak, status_field("VmPeak:"));
  EXPECT_GT(system::total_ram(), 0u);
  EXPECT_GT(system::l3_cache_size(), 0u);
  EXPECT_GE(system::hardware_concurrency(), 1u);
  SimpleThreadPool pool(2);
  EXPECT_EQ(pool.pool().threads(), 2);
}

TEST(SystemFigures, LogRssWritesOneInformationRecordWhenEnabled) {
  std::ostringstream text;
  // The logger carries the target name that the record must show and writes into a local stream,
  // so the test can read back exactly what was logged.
  auto logger = std::make_shared<spdlog::logger>(system::kSystemLogTarget,
                                                 std::make_shared<spdlog::sinks::ostream_sink_mt>(text));
  logger->set_pattern("%l|%n|%v");
  spdlog::register_logger(logger);
  struct Case {
    spdlog::level::level_enum level;
    bool written;
  };
  // The record has level info, so a threshold of info or debug lets it through, while warn and off
  // hold it back.
  for (const Case c : {Case{spdlog::level::info, true}, Case{spdlog::level::debug, true},
                       Case{spdlog::level::warn, false}, Case{spdlog::level::off, false}}) {
    text.str("");
    logger->set_level(c.level);
    // The resident set can change while the record is written, so the logged figure is checked
    // against readings taken on both sides. Either one may be the larger, hence the min and max
    // below.
    const std::uint64_t before = system::current_rss() / 1'048'576;
    system::log_rss();
    const std::uint64_t after = system::current_rss() / 1'048'576;
    if (!c.written) {
      EXPECT_EQ(text.str(), "");
      continue;
    }
    const std::string line = text.str();
    const std::string head = "info|protscan_util::system|Current RSS: ";
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test.
    ASSERT_EQ(line.rfind(head, 0), 0u) << line;
    // Guards the substr calls below: the line must have room for the head and the four characters
    // of the unit.
    ASSERT_GE(line.size(), head.size() + 4);
    EXPECT_EQ(line.substr(line.size() - 4), " MB\n") << line;
    const auto mib = std::stoull(line.substr(head.size()));
    EXPECT_GE(mib, std::min(before, after));
    EXPECT_LE(mib, std::max(before, after));
  }
  // The registry would otherwise keep a logger whose sink refers to the local stream, and
  // registering the same name again would throw.
  spdlog::drop(system::kSystemLogTarget);
}

TEST(MemoryHelpers, MonotonicBufferAndAlignedAllocation) {
  auto b = MonotonicBuffer::with_capacity(4);
  std::uint8_t* base = b.allocate(5, 1);
  EXPECT_EQ(b.cursor(), 5u);
  std::uint8_t* second = b.allocate(3, 8);
  base = second - 8;
  EXPECT_EQ(second - base, 8);
  // The second block needs 8-byte alignment, so the cursor moves from 5 up to 8 before its 3 bytes
  // are added, giving 11.
  EXPECT_EQ(b.cursor(), 11u);
  // An empty request with alignment 1 leaves the cursor where it is, so two in a row return the
  // same address.
  EXPECT_EQ(b.allocate(0, 1), b.allocate(0, 1));
  for (std::size_t i = 0; i < b.size(); ++i) EXPECT_EQ(base[i], 0);

  void* p = memory::aligned_alloc(100, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
  memory::aligned_dealloc(p, 100, 64);
  // A request for zero bytes still yields a non-null pointer, which is given back with the same
  // size and alignment.
  void* none = memory::aligned_alloc(0, 16);
  EXPECT_NE(none, nullptr);
  memory::aligned_dealloc(none, 0, 16);
  // An alignment of 3 is not a power of two. The death test runs the call in a child process, so
  // the abort does not end the test run.
  EXPECT_DEATH(memory::aligned_alloc(8, 3), "invalid layout");
}

}  // namespace
}  // namespace orvan::protscan
