// The streaming machinery's error, the read-only classification context shared by workers,
// and the descriptor of one small record in the batch buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

#include "orvan/taxsorter/database.hpp"
#include "orvan/taxsorter/hash_table.hpp"

namespace orvan::taxsorter {

class PipelineError : public std::exception {
 public:
  enum class Kind { Io, Hash, Limit, State, Cancelled };

  static PipelineError io(std::string message) { return {Kind::Io, std::move(message)}; }
  static PipelineError hash(const HashError& e);
  static PipelineError limit(std::string text) { return {Kind::Limit, std::move(text)}; }
  static PipelineError state(std::string text) { return {Kind::State, std::move(text)}; }
  static PipelineError cancelled() { return {Kind::Cancelled, {}}; }

  Kind kind() const { return kind_; }
  // Limit and State: the fixed text; Io and Hash: the message shown to users.
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }
  // Kind name, then the payload in parentheses (text quoted and escaped); `alternate` puts the
  // payload on its own indented line.
  std::string debug(bool alternate = false) const;

 private:
  PipelineError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
  std::string hash_kind_;
};

struct Ctx {
  std::int64_t k = 0, l = 0;
  std::uint64_t spaced_seed_mask = 0, toggle_mask = 0, minimum_hash_value = 0;
  std::uint8_t revcom_version = 1;
  const HashLookup* hash = nullptr;
  std::uint64_t block_bytes = 0;
  const std::atomic<std::uint8_t>* cancel = nullptr;
  const Taxonomy* taxonomy = nullptr;
  double confidence = 0.0;
  std::uint32_t minimum_hit_groups = 0;
  bool quick = false;
  bool paired = false;
  bool use_names = false;

  bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed) != 0; }
};

// Offsets into the batch buffer: the record's name, then mate 1's bases, then mate 2's.
struct RecordEntry {
  std::uint64_t mate1_start, mate1_end, mate2_start, mate2_end, name_start, name_end;
};

}  // namespace orvan::taxsorter
