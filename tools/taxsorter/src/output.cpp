/*
 * Formats classification results as text: runs of equal taxa become the hit list, and each record
 * becomes a tab-separated line. Runs holds back the latest run until a different taxon or emit
 * arrives, so a hit list is complete only after emit. The line functions append to a caller's
 * string in pieces, which lets a record with a spilled name or hit list reuse just the middle
 * fields.
 */
#include "orvan/taxsorter/output.hpp"

#include <fmt/format.h>

#include "orvan/taxsorter/pipeline_types.hpp"

namespace orvan::taxsorter {

// Taxa outside the node table map to 0 instead of being looked up.
std::uint64_t external_of(const Taxonomy& t, std::uint64_t taxon) {
  return taxon < t.node_count() ? t.external_id(taxon) : 0;
}

namespace {

// Decimal digits appended as they are, without a format string to parse at every field.
template <class Out>
void put_number(Out& out, std::uint64_t v) {
  const fmt::format_int digits(v);
  out.append(digits.data(), digits.data() + digits.size());
}

}  // namespace

void Runs::write_run(const Taxonomy& t, bool space) {
  // Formatted in a stack buffer: no allocation per run.
  fmt::basic_memory_buffer<char, 64> buf;
  const auto [taxon, count] = *current_;
  const auto put = [&](std::string_view text) { buf.append(text.data(), text.data() + text.size()); };
  if (taxon == kMateBoundary) {
    put("|:|");
  } else if (taxon == kAmbiguousTaxon) {
    put("A:");
    put_number(buf, count);
  } else {
    put_number(buf, external_of(t, taxon));
    put(":");
    put_number(buf, count);
  }
  if (space) buf.push_back(' ');
  spool_->write_all(std::string_view(buf.data(), buf.size()));
}

// Pushing 5, 5, 9 writes nothing for the first two, then "x:2 " with x the external id of 5, and
// keeps (9, 1) pending.
void Runs::push(std::uint64_t taxon, const Taxonomy& t) {
  if (!current_) {
    current_.emplace(taxon, 1);
    return;
  }
  if (current_->first == taxon) {
    if (current_->second == UINT32_MAX) {
      // The full run is dropped before the throw, so a later emit finds nothing to write.
      current_.reset();
      throw PipelineError::limit("run counter");
    }
    ++current_->second;
    return;
  }
  write_run(t, true);
  current_.emplace(taxon, 1);
}

void Runs::emit(const Taxonomy& t, bool trailing_space) {
  if (!current_) return;
  write_run(t, trailing_space);
  current_.reset();
}

void Counters::add(const Outcome& o) {
  ++sequences;
  for (auto len : o.mate_lengths) bases += len;
  // Taxa that were seen get an entry even if no sequence is called to them; try_emplace leaves an
  // existing count alone.
  for (auto taxon : o.taxa) calls.try_emplace(taxon, 0);
  if (o.classified) {
    ++classified;
    ++calls[o.call];
  }
}

void append_line_head(std::string& out, const LineFields& f, const Taxonomy& t) {
  out += f.call != 0 ? "C\t" : "U\t";
  std::string_view name = f.name;
  if (name.size() >= 2 && drops_mate_suffix(f.paired, name.size(), name[name.size() - 2], name.back()))
    name.remove_suffix(2);
  out += name;
  append_line_fields(out, f, t);
}

// Starts and ends with a tab, so the name must already be there and the hit column must follow.
// Unclassified mates of 100 and 98 bases without names give 0 and 100|98 as the two fields.
void append_line_fields(std::string& out, const LineFields& f, const Taxonomy& t) {
  const std::uint64_t ext = f.call != 0 ? external_of(t, f.call) : 0;
  if (f.use_names) {
    const std::string_view label = f.call != 0 ? t.name(f.call) : std::string_view("unclassified");
    out += '\t';
    out += label;
    out += " (taxid ";
    put_number(out, ext);
    out += ')';
  } else {
    out += '\t';
    put_number(out, ext);
  }
  out += '\t';
  for (std::size_t i = 0; i < f.mate_lengths.size(); ++i) {
    if (i > 0) out += '|';
    put_number(out, f.mate_lengths[i]);
  }
  out += '\t';
}

void append_line(std::string& out, const LineFields& f, const Taxonomy& t) {
  append_line_head(out, f, t);
  const std::uint64_t ext = f.call != 0 ? external_of(t, f.call) : 0;
  if (f.quick) {
    put_number(out, ext);
    out += ":Q";
  } else if (f.hit_list.empty()) {
    out += "0:0";
  } else {
    out += f.hit_list;
  }
  out += '\n';
}

}  // namespace orvan::taxsorter
