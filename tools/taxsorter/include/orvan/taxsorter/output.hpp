// Run-length hit lists, the per-sequence classification line, and the run totals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "orvan/taxsorter/database.hpp"
#include "orvan/taxsorter/spool.hpp"

namespace orvan::taxsorter {

inline constexpr std::uint64_t kAmbiguousTaxon = ~std::uint64_t(0);
inline constexpr std::uint64_t kMateBoundary = ~std::uint64_t(0) - 1;

// The taxon's external identifier, 0 for an id outside the taxonomy.
std::uint64_t external_of(const Taxonomy& t, std::uint64_t taxon);

class Runs {
 public:
  explicit Runs(Spool& spool) : spool_(&spool) {}
  // Throws PipelineError Limit "run counter".
  void push(std::uint64_t taxon, const Taxonomy& t);
  // The run being counted, `more` k-mers longer, as as many pushes of its taxon; false, with
  // nothing counted, when there is no run or that would pass the counter's limit.
  bool extend(std::uint32_t more) {
    if (!current_ || UINT32_MAX - current_->second < more) return false;
    current_->second += more;
    return true;
  }
  void emit(const Taxonomy& t, bool trailing_space);
  // Forgets the run being counted (the next record starts afresh).
  void reset() { current_.reset(); }
  // True when the run being counted is the ambiguous one.
  bool current_is_ambiguous() const { return current_ && current_->first == kAmbiguousTaxon; }

 private:
  Spool* spool_;
  std::optional<std::pair<std::uint64_t, std::uint32_t>> current_;
  void write_run(const Taxonomy& t, bool space);
};

struct Outcome {
  std::vector<std::uint64_t> mate_lengths;
  std::vector<std::uint64_t> taxa;
  std::uint64_t call = 0;
  bool classified = false;
};

struct Counters {
  std::unordered_map<std::uint64_t, std::uint64_t> calls;
  std::uint64_t sequences = 0;
  std::uint64_t bases = 0;
  std::uint64_t classified = 0;

  void add(const Outcome& o);
};

struct LineFields {
  std::string_view name;
  std::uint64_t call = 0;
  std::vector<std::uint64_t> mate_lengths;
  bool paired = false;
  bool use_names = false;
  bool quick = false;
  std::string_view hit_list;  // the hit-list spool's content
};

// Appends the record's line (ending in "\n") to `out`.
void append_line(std::string& out, const LineFields& f, const Taxonomy& t);
// Appends the line up to and including the tab before the hit-list column.
void append_line_head(std::string& out, const LineFields& f, const Taxonomy& t);
// The part of the head after the name: the taxon and length columns and the tab after them.
void append_line_fields(std::string& out, const LineFields& f, const Taxonomy& t);
// True when the name ends in a mate suffix that a paired line leaves out.
inline bool drops_mate_suffix(bool paired, std::uint64_t length, char before_last, char last) {
  return paired && length >= 3 && before_last == '/' && (last == '1' || last == '2');
}

// Writes `scratch` (the line so far) and the hit-list column to `sink` (anything with
// write_all(string_view)), copying the column from `hits`, which may have spilled to disk.
template <class Sink>
void write_hit_column(Sink& sink, const LineFields& f, const Taxonomy& t, const Spool& hits, std::string& scratch) {
  if (f.quick) {
    scratch += std::to_string(f.call != 0 ? external_of(t, f.call) : 0);
    scratch += ":Q\n";
  } else if (hits.total() == 0) {
    scratch += "0:0\n";
  } else {
    sink.write_all(scratch);
    hits.copy_prefix(sink, hits.total());
    sink.write_all(std::string_view("\n"));
    return;
  }
  sink.write_all(scratch);
}

// Writes the record's whole line to `sink`; `scratch` is reused between calls.
template <class Sink>
void write_line(Sink& sink, const LineFields& f, const Taxonomy& t, const Spool& hits, std::string& scratch) {
  scratch.clear();
  append_line_head(scratch, f, t);
  write_hit_column(sink, f, t, hits, scratch);
}

}  // namespace orvan::taxsorter
