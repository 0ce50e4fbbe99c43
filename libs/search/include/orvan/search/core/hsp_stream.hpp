// The queue between the preliminary search and the traceback of one query: a
// multi-producer, multi-consumer FIFO channel of per-subject initial-HSP lists with an
// explicit end of stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "orvan/search/core/extend.hpp"

namespace orvan::search {

// The initial HSPs of one subject; never empty when sent.
struct HspList {
  std::vector<InitHSP> hsps;
  std::uint32_t oid = 0;
};

namespace detail {
struct HspChannel;
}

// A sending handle; the channel ends for receivers once every handle is gone.
class HspSender {
 public:
  HspSender(const HspSender&) = delete;
  HspSender& operator=(const HspSender&) = delete;
  HspSender(HspSender&& o) noexcept;
  HspSender& operator=(HspSender&& o) noexcept;
  ~HspSender();
  // False, the list dropped, when every receiver is gone.
  bool send(HspList list) const;
  // A further handle on the same channel.
  HspSender clone() const;

 private:
  friend class HspStream;
  explicit HspSender(std::shared_ptr<detail::HspChannel> ch);
  std::shared_ptr<detail::HspChannel> ch_;
};

class HspReceiver {
 public:
  HspReceiver(const HspReceiver&) = delete;
  HspReceiver& operator=(const HspReceiver&) = delete;
  HspReceiver(HspReceiver&& o) noexcept;
  HspReceiver& operator=(HspReceiver&& o) noexcept;
  ~HspReceiver();
  // The next list; none once the channel is empty and no sender remains.
  std::optional<HspList> recv() const;
  HspReceiver clone() const;

 private:
  friend class HspStream;
  explicit HspReceiver(std::shared_ptr<detail::HspChannel> ch);
  std::shared_ptr<detail::HspChannel> ch_;
};

class HspStream {
 public:
  // Unbounded: send never waits.
  static HspStream create();
  // Bounded: send waits while full; capacity 0 hands a list over only to a waiting receiver.
  static HspStream create_bounded(std::size_t capacity);

  // A further sending handle; throws base::Error "sender déjà fermé" once sealed.
  HspSender sender() const;
  static bool send(const HspSender* sender, HspList list);
  bool send(HspList list) const { return send(sender_ ? &*sender_ : nullptr, std::move(list)); }
  // Drops the stream's own sender.
  void seal() { sender_.reset(); }
  bool sealed() const { return !sender_; }
  HspReceiver close_sender() &&;
  std::optional<HspList> recv() const { return receiver_.recv(); }

 private:
  HspStream(std::optional<HspSender> s, HspReceiver r) : sender_(std::move(s)), receiver_(std::move(r)) {}
  std::optional<HspSender> sender_;
  HspReceiver receiver_;
};

inline constexpr const char* kSenderClosed = "sender déjà fermé";

}  // namespace orvan::search
