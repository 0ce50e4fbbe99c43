/*
 * Takes in one record, a name and one or two mates, piece by piece. A short record lies in the
 * shared arena, name first and mates behind it, and is described by offsets. Once it passes the
 * limit, its bytes move to the name spool and to a Progressive over a borrowed spool, and later
 * pieces go straight there.
 */
#include "orvan/taxsorter/intake.hpp"

#include <cstdlib>
#include <cstring>

namespace orvan::taxsorter {

void Arena::append(std::string_view s) {
  if (fill + s.size() > capacity) std::abort();  // a record always starts with room for a small one
  std::memcpy(bytes.get() + fill, s.data(), s.size());
  fill += s.size();
}

Rec::Rec(const Ctx& ctx, Arena& arena, Spool& name_spool, Spool*& long_slot, std::uint64_t long_taxon_budget,
         std::uint64_t small_limit)
    : ctx_(ctx),
      arena_(arena),
      name_spool_(name_spool),
      long_slot_(long_slot),
      long_taxon_budget_(long_taxon_budget),
      small_limit_(small_limit),
      record_start_(arena.fill),
      sequence_start_(arena.fill),
      ranges_{{arena.fill, arena.fill}, {arena.fill, arena.fill}} {}

Rec::~Rec() { give_back(); }

// The Progressive goes first, as it was built on the spool being returned. Without a taken spool
// nothing happens, so drop() and the destructor can both call this.
void Rec::give_back() {
  if (taken_ != nullptr) {
    progressive_.reset();
    long_slot_ = taken_;
    taken_ = nullptr;
  }
}

void Rec::drop() {
  give_back();
  arena_.fill = record_start_;
}

void Rec::begin_mate(int mate_index) {
  mate_index_ = static_cast<std::uint64_t>(mate_index);
  // No name precedes the second mate, so its sequence counts as started; for the first mate, the
  // first sequence piece marks where the name ends.
  sequence_started_ = mate_index == 1;
  if (mate_index == 1 && !is_long()) ranges_[1][0] = ranges_[1][1] = arena_.fill;
}

void Rec::write_name(std::string_view bytes) {
  if (!is_long() && over_limit(bytes.size())) go_long();
  if (!is_long()) {
    arena_.append(bytes);
    return;
  }
  name_spool_.write_all(bytes);
}

void Rec::feed(std::span<const std::uint8_t> bytes) {
  try {
    progressive_->feed_inner(bytes);
  } catch (...) {
    progressive_->close();
    throw;
  }
}

void Rec::write_sequence(std::string_view bytes) {
  if (ctx_.cancelled()) throw PipelineError::cancelled();
  if (!sequence_started_) {
    sequence_started_ = true;
    if (!is_long()) sequence_start_ = ranges_[0][0] = ranges_[0][1] = arena_.fill;
  }
  if (!is_long() && over_limit(bytes.size())) go_long();
  if (!is_long()) {
    arena_.append(bytes);
    return;
  }
  feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

void Rec::end_mate_long() {
  try {
    progressive_->finish_mate_inner();
  } catch (...) {
    progressive_->close();
    throw;
  }
}

void Rec::finish_mate() {
  if (is_long()) {
    end_mate_long();
    return;
  }
  if (mate_index_ > 1) std::abort();
  // No sequence piece came, so the name ends here and the mate is an empty range.
  if (!sequence_started_) sequence_start_ = ranges_[0][0] = ranges_[0][1] = arena_.fill;
  ranges_[mate_index_][1] = arena_.fill;
}

void Rec::go_long() {
  if (long_slot_ == nullptr) throw PipelineError::state("long path unavailable");
  Spool* spool = long_slot_;
  long_slot_ = nullptr;
  taken_ = spool;
  spool->clear();
  name_spool_.clear();
  // Before any sequence, all of the record's arena bytes are name. With a start of 100, sequence
  // from 110 and fill at 500, the name is 100 to 110 and the bases 110 to 500. The piece that
  // passed the limit is not among them: the caller writes it afterwards.
  const std::uint64_t name_end = (mate_index_ == 1 || sequence_started_) ? sequence_start_ : arena_.fill;
  const auto name = range(record_start_, name_end);
  name_spool_.write_all({reinterpret_cast<const char*>(name.data()), name.size()});
  check_parameters(ctx_, long_taxon_budget_);
  progressive_ = std::make_unique<Progressive>(ctx_, *spool, long_taxon_budget_);
  try {
    if (mate_index_ == 1) {
      progressive_->feed_inner(range(ranges_[0][0], ranges_[0][1]));
      progressive_->finish_mate_inner();
      progressive_->feed_inner(range(ranges_[1][0], arena_.fill));
    } else if (sequence_started_) {
      progressive_->feed_inner(range(ranges_[0][0], arena_.fill));
    }
  } catch (...) {
    // The record stays short; its bytes are still in the arena.
    progressive_.reset();
    long_slot_ = spool;
    taken_ = nullptr;
    throw;
  }
  // Wound back only after the Progressive has taken the bases, since a failure above still needs
  // them.
  arena_.fill = record_start_;
}

// The offsets describe a record that stayed short; go_long gives its arena bytes up.
RecordEntry Rec::entry() const {
  RecordEntry e{};
  e.mate1_start = ranges_[0][0];
  e.mate1_end = ranges_[0][1];
  if (ctx_.paired) {
    e.mate2_start = ranges_[1][0];
    e.mate2_end = ranges_[1][1];
  } else {
    e.mate2_start = e.mate2_end = record_start_;
  }
  e.name_start = record_start_;
  e.name_end = sequence_start_;
  return e;
}

}  // namespace orvan::taxsorter
