// The record under construction. Its bytes go to the batch arena while it is small; past the
// small-record limit it goes long: its name moves to the name spool and its sequence is
// classified as it arrives, so a record of any length costs bounded memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "orvan/taxsorter/classify.hpp"
#include "orvan/taxsorter/pipeline_types.hpp"
#include "orvan/taxsorter/spool.hpp"

namespace orvan::taxsorter {

// A preallocated byte buffer that never grows.
struct Arena {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::uint64_t capacity = 0;
  std::uint64_t fill = 0;
  void append(std::string_view s);
  std::span<const std::uint8_t> view() const { return {bytes.get(), static_cast<std::size_t>(fill)}; }
};

class Rec {
 public:
  // `long_slot` is the pipeline's one spare hit spool for long records (null while taken).
  Rec(const Ctx& ctx, Arena& arena, Spool& name_spool, Spool*& long_slot, std::uint64_t long_taxon_budget,
      std::uint64_t small_limit);
  Rec(const Rec&) = delete;
  Rec& operator=(const Rec&) = delete;
  // A long record still holding the spare spool gives it back.
  ~Rec();

  // Called by the reader before each mate.
  void begin_mate(int mate_index);
  void write_name(std::string_view bytes);
  void write_sequence(std::string_view bytes);
  void finish_mate();
  void go_long();

  bool is_long() const { return progressive_ != nullptr; }
  // The short record's descriptor.
  RecordEntry entry() const;
  // Long form: the classification, its hit spool, and the spool's return to the pipeline.
  Progressive& progressive() { return *progressive_; }
  const Spool& hit_spool() const { return *taken_; }
  void give_back();
  // Drops the record's bytes from the arena and gives back a taken spool.
  void drop();

 private:
  const Ctx& ctx_;
  Arena& arena_;
  Spool& name_spool_;
  Spool*& long_slot_;
  std::uint64_t long_taxon_budget_;
  std::uint64_t small_limit_;
  std::uint64_t record_start_;
  std::uint64_t mate_index_ = 0;
  std::uint64_t sequence_start_;
  std::uint64_t ranges_[2][2];
  bool sequence_started_ = false;
  Spool* taken_ = nullptr;
  std::unique_ptr<Progressive> progressive_;

  bool over_limit(std::size_t more) const { return arena_.fill + more - record_start_ > small_limit_; }
  std::span<const std::uint8_t> range(std::uint64_t from, std::uint64_t to) const {
    return {arena_.bytes.get() + from, static_cast<std::size_t>(to - from)};
  }
  void feed(std::span<const std::uint8_t> bytes);
  void end_mate_long();
};

}  // namespace orvan::taxsorter
