/*
 * Passes HSP lists from producing threads to consuming ones through a shared queue guarded by one
 * mutex. Senders and receivers are counted handles: when the last sender goes, receivers drain the
 * queue and then get nothing more; when the last receiver goes, sends fail. The capacity selects
 * an unbounded queue, a bounded one, or a direct handover at 0.
 */
#include "orvan/search/core/hsp_stream.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "orvan/base/error.hpp"

namespace orvan::search {
namespace detail {

struct HspChannel {
  std::mutex mu;
  std::condition_variable readable;  // a list arrived or the senders are gone
  std::condition_variable writable;  // room appeared, a list was taken, or receivers left
  std::deque<HspList> queue;
  std::optional<std::size_t> capacity;  // none: unbounded
  // Live handles, counted by the constructors that take a channel and by the destructors. Moves
  // leave the counts alone.
  std::size_t senders = 0;
  std::size_t receivers = 0;
  std::uint64_t sent = 0;   // lists put in the queue
  std::uint64_t taken = 0;  // lists taken out
};

}  // namespace detail

using detail::HspChannel;

HspSender::HspSender(std::shared_ptr<HspChannel> ch) : ch_(std::move(ch)) {
  std::lock_guard lock(ch_->mu);
  ++ch_->senders;
}
HspSender::HspSender(HspSender&& o) noexcept : ch_(std::move(o.ch_)) {}
HspSender& HspSender::operator=(HspSender&& o) noexcept {
  if (this != &o) {
    // The old handle moves into a local whose destructor signs it off, so its channel sees the
    // sender leave.
    HspSender old(std::move(*this));
    ch_ = std::move(o.ch_);
  }
  return *this;
}
HspSender::~HspSender() {
  if (!ch_) return;
  // The lock is released before the member ch_ is destroyed, so the mutex outlives it even when
  // this is the last handle.
  std::lock_guard lock(ch_->mu);
  if (--ch_->senders == 0) ch_->readable.notify_all();
}
HspSender HspSender::clone() const { return HspSender(ch_); }

// Returns false once all receivers are gone. A moved-from sender has no channel and must not be
// used.
bool HspSender::send(HspList list) const {
  HspChannel& c = *ch_;
  std::unique_lock lock(c.mu);
  if (c.receivers == 0) return false;
  if (c.capacity && *c.capacity > 0) {
    c.writable.wait(lock, [&] { return c.receivers == 0 || c.queue.size() < *c.capacity; });
    if (c.receivers == 0) return false;
  }
  c.queue.push_back(std::move(list));
  // The ticket is this list's place in the queue order: the third list gets 2 and has been taken
  // once taken reaches 3.
  const std::uint64_t ticket = c.sent++;
  c.readable.notify_one();
  if (c.capacity && *c.capacity == 0) {
    // Rendezvous: return only once a receiver has taken this list.
    c.writable.wait(lock, [&] { return c.taken > ticket || c.receivers == 0; });
    if (c.taken <= ticket) return false;
  }
  return true;
}

HspReceiver::HspReceiver(std::shared_ptr<HspChannel> ch) : ch_(std::move(ch)) {
  std::lock_guard lock(ch_->mu);
  ++ch_->receivers;
}
HspReceiver::HspReceiver(HspReceiver&& o) noexcept : ch_(std::move(o.ch_)) {}
HspReceiver& HspReceiver::operator=(HspReceiver&& o) noexcept {
  if (this != &o) {
    HspReceiver old(std::move(*this));
    ch_ = std::move(o.ch_);
  }
  return *this;
}
HspReceiver::~HspReceiver() {
  if (!ch_) return;
  std::lock_guard lock(ch_->mu);
  if (--ch_->receivers == 0) {
    ch_->queue.clear();  // nobody can read them any more
    ch_->writable.notify_all();
  }
}
HspReceiver HspReceiver::clone() const { return HspReceiver(ch_); }

std::optional<HspList> HspReceiver::recv() const {
  HspChannel& c = *ch_;
  std::unique_lock lock(c.mu);
  c.readable.wait(lock, [&] { return !c.queue.empty() || c.senders == 0; });
  // Empty after the wait means that no sender is left, so this is the end of the stream; lists
  // still queued are delivered first.
  if (c.queue.empty()) return std::nullopt;
  HspList list = std::move(c.queue.front());
  c.queue.pop_front();
  ++c.taken;
  // Wakes all waiting senders, because in a handover each waits for its own ticket and a single
  // wake-up could reach the wrong one.
  c.writable.notify_all();
  return list;
}

HspStream HspStream::create() {
  auto ch = std::make_shared<HspChannel>();
  return HspStream(HspSender(ch), HspReceiver(ch));
}

HspStream HspStream::create_bounded(std::size_t capacity) {
  auto ch = std::make_shared<HspChannel>();
  ch->capacity = capacity;
  return HspStream(HspSender(ch), HspReceiver(ch));
}

HspSender HspStream::sender() const {
  if (!sender_) throw base::Error(kSenderClosed);
  return sender_->clone();
}

bool HspStream::send(const HspSender* sender, HspList list) {
  if (sender == nullptr) return false;
  return sender->send(std::move(list));
}

// The stream's own sender must go, or recv would wait forever after the last clone is gone.
HspReceiver HspStream::close_sender() && {
  sender_.reset();
  return std::move(receiver_);
}

}  // namespace orvan::search
