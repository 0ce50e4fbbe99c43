/*
 * Passes hit lists from senders to a receiver through a stream and checks order, ending and
 * blocking. Lists queued before a seal still arrive, then recv comes back empty. The blocking
 * tests run the sender on its own thread, since a send that waits would otherwise hang the test.
 */
#include "orvan/search/core/hsp_stream.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "orvan/base/error.hpp"

namespace orvan::search {
namespace {

HspList list_of(std::uint32_t oid) { return HspList{{InitHSP{0, 0, 1, 1, 0, 0, 0}}, oid}; }

TEST(HspStream, OrderSealAndEnd) {
  auto s = HspStream::create();
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(s.send(list_of(i)));
  s.seal();
  s.seal();
  for (std::uint32_t i = 0; i < 5; ++i) {
    auto l = s.recv();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->oid, i);
  }
  EXPECT_FALSE(s.recv());
  EXPECT_FALSE(s.send(list_of(9)));  // sealed: no handle

  auto empty = HspStream::create();
  empty.seal();
  EXPECT_FALSE(empty.recv());
}

TEST(HspStream, SenderOnSealedStreamStops) {
  auto s = HspStream::create();
  s.seal();
  try {
    (void)s.sender();
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.root(), "sender déjà fermé");
  }
}

TEST(HspStream, SendWithoutReceiverFails) {
  auto s = HspStream::create();
  // Taken before close_sender consumes the stream; the receiver then dies with its block, leaving
  // this sender nobody to send to.
  HspSender extra = s.sender();
  { HspReceiver r = std::move(s).close_sender(); }
  EXPECT_FALSE(extra.send(list_of(1)));
}

TEST(HspStream, ManySendersOneEnd) {
  auto s = HspStream::create();
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([snd = s.sender(), t] {
      for (std::uint32_t i = 0; i < 100; ++i) snd.send(list_of(static_cast<std::uint32_t>(t * 1000) + i));
    });
  // Gives up the stream's own sender, so the loop below ends once the four producers' senders are
  // gone.
  HspReceiver r = std::move(s).close_sender();
  std::size_t n = 0;
  while (r.recv()) ++n;
  for (auto& p : producers) p.join();
  EXPECT_EQ(n, 400u);
}

TEST(HspStream, RendezvousWaitsForReceiver) {
  auto s = HspStream::create_bounded(0);
  std::atomic<bool> sent{false};
  std::thread producer([&, snd = s.sender()] {
    snd.send(list_of(7));
    sent = true;
  });
  // Gives the producer time to reach its send; a late start cannot make the check below fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sent.load());
  auto l = s.recv();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->oid, 7u);
  producer.join();
  // Read after the join, since recv may return before the producer stores the flag.
  EXPECT_TRUE(sent.load());
}

TEST(HspStream, BoundedWaitsWhileFull) {
  auto s = HspStream::create_bounded(2);
  EXPECT_TRUE(s.send(list_of(1)));
  EXPECT_TRUE(s.send(list_of(2)));
  std::atomic<bool> third{false};
  std::thread producer([&, snd = s.sender()] {
    snd.send(list_of(3));
    third = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(third.load());
  // Taking list 1 frees one of the two places; without it the join would wait forever.
  EXPECT_EQ(s.recv()->oid, 1u);
  producer.join();
  EXPECT_TRUE(third.load());
}

}  // namespace
}  // namespace orvan::search
