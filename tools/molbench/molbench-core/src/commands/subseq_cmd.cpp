#include "subseq_cmd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <orvan/base/error.hpp>
#include <orvan/base/stream.hpp>
#include <unordered_map>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "../pattern.hpp"
#include "alphabet.hpp"
#include "factories.hpp"
#include "genetic_code.hpp"
#include "subseq_features.hpp"
#include "translate_cmd.hpp"
#include "two_pass_index.hpp"

namespace orvan::molbench {

std::pair<std::int64_t, std::int64_t> header_coords(std::int64_t L, std::int64_t start, std::int64_t end) {
  if (L == 0) return {0, 0};
  std::int64_t s = start;
  if (start < 0) {
    if (start > end) return {start, end};
    s = start < -L ? 1 : L + start + 1;  // -start would overflow for the smallest start
  }
  if (s > L) return {s, end};
  const std::int64_t m = std::min(end, L);
  std::int64_t e = m > 0 ? m : m == 0 ? L : L + m + 1;
  if (s - 1 > e) s -= 1;
  return {s, e};
}

std::optional<std::pair<std::int64_t, std::int64_t>> faix_span(const FaiRecord& r, std::int64_t start, std::int64_t end,
                                                               std::int64_t size) {
  const std::int64_t L = r.length;
  if (L == 0) return std::nullopt;
  std::int64_t s = start == 0 ? 1 : start;
  if (s < 0) {
    if (end < s) return std::nullopt;
    s = s < -L ? 1 : L + s + 1;  // -s would overflow for the smallest start
  }
  if (s > L) return std::nullopt;
  std::int64_t e = std::min(end, L);
  if (e == 0)
    e = L;
  else if (e < 0)
    e = L + e + 1;
  if (e < s - 1) return std::nullopt;
  const std::int64_t B = r.line_bases, W = r.line_width, O = r.offset;
  if (B == 0) return std::nullopt;
  e = std::clamp<std::int64_t>(e, 0, L);
  const std::int64_t first = O + ((s - 1) / B) * W + (s - 1) % B;
  std::int64_t last = O + (e / B) * W + e % B;
  last = std::min<std::int64_t>(last, size);
  if (first < 0 || first >= last) return std::nullopt;
  return std::pair{first, last};
}

namespace {

// Drops the line ends (LF and CR) of indexed bytes, in place.
void drop_line_ends(std::string& bytes) {
  char* to = bytes.data();
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const char* stop = lf ? lf : end;
    // A CR is rare: copy the run whole unless it holds one.
    if (!std::memchr(at, '\r', static_cast<std::size_t>(stop - at))) {
      std::memmove(to, at, static_cast<std::size_t>(stop - at));
      to += stop - at;
    } else {
      for (const char* c = at; c < stop; ++c)
        if (*c != '\r') *to++ = *c;
    }
    at = lf ? lf + 1 : end;
  }
  bytes.resize(static_cast<std::size_t>(to - bytes.data()));
}

}  // namespace

std::string subseq_by_faix(std::string_view fasta, const FaiRecord& r, std::int64_t start, std::int64_t end) {
  const auto span = faix_span(r, start, end, static_cast<std::int64_t>(fasta.size()));
  if (!span) return {};
  std::string out(
      fasta.substr(static_cast<std::size_t>(span->first), static_cast<std::size_t>(span->second - span->first)));
  drop_line_ends(out);
  return out;
}

IndexedFasta::IndexedFasta(const std::string& path) : path_(path) {
  constexpr std::string_view kPrefix = "fail to open seq file: ";
  try {
    base::check_input(path, base::InputReads::repeatedly);
  } catch (const base::InputError& e) {
    throw base::Error(std::string(kPrefix) + "open " + path + ": it is " + e.reason);
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    const int err = errno;
    if (fd_ >= 0) ::close(fd_);
    throw base::Error(std::string(kPrefix) + two_pass::os_reason(err));
  }
  size_ = st.st_size;
}

IndexedFasta::~IndexedFasta() { ::close(fd_); }

void IndexedFasta::bases(const FaiRecord& r, std::int64_t start, std::int64_t end, std::string& out) {
  out.clear();
  const auto span = faix_span(r, start, end, size_);
  if (!span) return;
  const auto need = static_cast<std::size_t>(span->second - span->first);
  if (need > out.capacity()) {
    // Let the smaller buffer go first: growing in place would hold both, and double the size asked.
    std::string().swap(out);
    out.reserve(need);
  }
  out.resize(need);
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, span->first + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw base::Error("fail to open seq file: " + two_pass::os_reason(errno));
    if (n == 0) break;  // cut short since it was indexed: what is there, as a whole read gives
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  drop_line_ends(out);
}

namespace {

// Each record name of an index by its identifier (the global identifier rule).
std::unordered_map<std::string, std::string> identifiers(const FaiIndex& index) {
  std::unordered_map<std::string, std::string> ids;
  for (const auto& kv : index) ids[config::id_of(kv.first)] = kv.first;
  return ids;
}

struct Source {
  bool region = false;
  std::int64_t start = 0, end = 0;
  BedGroups bed;
  GtfGroups gtf;
  bool is_gtf = false;
};

// The region, or the checks of the feature options; the features themselves are read by
// load_features.
Source prepare_source(const SubseqOpts& o) {
  Source src;
  const std::string region = o.region.value_or("");
  if (!region.empty()) {
    static const Pattern pattern("-?\\d+:-?\\d+");
    if (!pattern.search(region))
      throw base::Error("invalid region: " + region + ". type \"molbench subseq -h\" for more examples");
    const std::size_t colon = region.find(':');
    const std::size_t next = region.find(':', colon + 1);
    src.start = parse_integer(region.substr(0, colon));
    src.end = parse_integer(region.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1));
    if (src.start == 0 || src.end == 0) throw base::Error("both start and end should not be 0");
    if (src.start < 0 && src.end > 0) throw base::Error("when start < 0, end should not > 0");
    src.region = true;
  } else if (o.gtf) {
    src.is_gtf = true;
  } else if (o.bed) {
    if (!o.feature.empty()) {
      config::info("read BED file ...");
      throw base::Error("when given flag -b (--bed), flag -f (--feature) is not allowed");
    }
  } else {
    throw base::Error("one of the options needed: -r/--region, --bed, --gtf");
  }
  return src;
}

void load_features(Source& src, const SubseqOpts& o) {
  if (src.region) return;
  if (src.is_gtf) {
    config::info("read GTF file ...");
    std::vector<std::string> lowered;
    for (const auto& f : o.feature) lowered.push_back(ascii_lower(f));
    const auto features = read_gtf_filtered(*o.gtf, o.chr, lowered, {o.gtf_tag});
    for (const auto& f : features) {
      auto g = std::find_if(src.gtf.begin(), src.gtf.end(), [&](const auto& x) { return x.first == f.chromosome; });
      if (g == src.gtf.end()) g = src.gtf.insert(src.gtf.end(), {f.chromosome, {}});
      auto k = std::find_if(g->second.begin(), g->second.end(), [&](const auto& x) { return x.first == f.feature; });
      if (k == g->second.end()) k = g->second.insert(g->second.end(), {f.feature, {}});
      k->second.push_back(f);
    }
    config::info(std::to_string(features.size()) + " GTF features loaded");
    return;
  }
  config::info("read BED file ...");
  auto features = read_bed_filtered(*o.bed, o.chr);
  // Grouped by sequence in the order of their first feature; each group sized once and the
  // features moved in, so that the list is not held twice over.
  std::vector<std::size_t> group_of(features.size());
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < features.size(); ++i) {
    const std::string& chromosome = features[i].chromosome;
    auto g = std::find_if(src.bed.begin(), src.bed.end(), [&](const auto& x) { return x.first == chromosome; });
    if (g == src.bed.end()) {
      g = src.bed.insert(src.bed.end(), {chromosome, {}});
      sizes.push_back(0);
    }
    group_of[i] = static_cast<std::size_t>(g - src.bed.begin());
    ++sizes[group_of[i]];
  }
  for (std::size_t g = 0; g < sizes.size(); ++g) src.bed[g].second.reserve(sizes[g]);
  for (std::size_t i = 0; i < features.size(); ++i) src.bed[group_of[i]].second.push_back(std::move(features[i]));
  config::info(std::to_string(features.size()) + " BED features loaded");
}

}  // namespace

std::uint64_t run_subseq(OutputWriter& out, const SubseqOpts& o) {
  const std::uint64_t width = config::get().line_width;
  if (o.up_stream < 0) throw base::Error("value of flag --up-stream should be greater than 0");
  if (o.down_stream < 0) throw base::Error("value of flag --down-stream should be greater than 0");
  if (o.only_flank) {
    if (o.up_stream != 0 && o.down_stream != 0)
      throw base::Error(
          "when flag -f (--only-flank) given, only one of flags -u (--up-stream) and -d (--down-stream) is allowed");
    if (o.up_stream == 0 && o.down_stream == 0)
      throw base::Error(
          "when flag -f (--only-flank) given, one of flags -u (--up-stream) and -d (--down-stream) should be given");
  }
  if (!o.region.value_or("").empty() && (o.up_stream != 0 || o.down_stream != 0 || o.only_flank))
    throw base::Error(
        "when flag -r (--region) given, any of flags -u (--up-stream), -d (--down-stream) and -f (--only-flank) is not "
        "allowed");
  Source src = prepare_source(o);
  // The features are read once, before any input is opened: a fault in the BED or GTF file is told
  // before any of the inputs'.
  load_features(src, o);
  const FlankOpts flank{o.only_flank, o.up_stream, o.down_stream};
  const auto paths =
      resolve_inputs(o.inputs.empty() ? std::vector<std::string>{"-"} : o.inputs, !config::get().skip_file_check);
  const std::uint64_t guess = config::get().alphabet_guess_seq_length;
  const std::string fixed = configured_alphabet_name();
  const std::string pattern = config::get().id_pattern_text();
  std::uint64_t count = 0;

  auto pieces = [&](const FastxRecord& r, std::string_view alphabet, std::uint64_t w, bool fastq) {
    if (src.is_gtf)
      subseq_by_gtf(out, r, alphabet, w, src.gtf, o.feature, flank, o.gtf_tag, fastq);
    else
      subseq_by_bed(out, r, alphabet, w, src.bed, flank, fastq);
  };
  auto group_keys = [&] {
    std::vector<std::string> keys;
    if (src.is_gtf)
      for (const auto& g : src.gtf) keys.push_back(g.first);
    else
      for (const auto& g : src.bed) keys.push_back(g.first);
    return keys;
  };
  auto has_group = [&](const std::string& id) {
    if (src.is_gtf) return std::any_of(src.gtf.begin(), src.gtf.end(), [&](const auto& g) { return g.first == id; });
    return std::any_of(src.bed.begin(), src.bed.end(), [&](const auto& g) { return g.first == id; });
  };

  for (const auto& p : paths) {
    bool indexed = false;
    std::string alphabet;
    // An index reads the file's own bytes: a compressed file (whatever its name) is streamed, as
    // a ".gz" is, or its index would describe the compressed bytes.
    if (p != "-" && !ascii_lower(p).ends_with(".gz") && base::file_compression(p) == base::Compression::none) {
      // Looked at here, then read again (indexed or streamed): a FIFO could not give its bytes twice.
      auto in = open_reader(p, base::InputReads::repeatedly);
      check_fastx_start(*in, {.max_feeds = kAnyLineFeeds, .crlf_pairs = false});
      FastxReader reader(*in);
      FastxRecord first;
      if (!reader.next(first)) throw base::Error("EOF");
      indexed = !reader.fastq();
      alphabet = guess_alphabet_less_conservatively(first.seq, guess);
    }
    if (indexed) {
      ScratchFolder scratch;  // the index of a file read through /dev, never made beside it
      const std::string index_path = index_path_for(p, ".molbench.fai", scratch);
      // A region without --chr reads no record through the index, which is made or read all the
      // same (later runs with --chr find it), and the file is then streamed.
      const bool streamed_after = src.region && o.chr.empty();
      // Each record is asked for by identifier: the regions' sequences, or the groups' kept by --chr.
      std::vector<std::string> asked;
      if (src.region)
        asked = o.chr;
      else
        for (const auto& k : group_keys())
          if (o.chr.empty() || std::find(o.chr.begin(), o.chr.end(), k) != o.chr.end()) asked.push_back(k);
      std::unordered_map<std::string, std::string> ids;
      bool mapped = false;
      // The records read, of a kept index looked at before it is used.
      auto reads = [&](const FaiIndex& index) {
        ids = identifiers(index);
        mapped = true;
        RecordsAsked names;
        for (const auto& k : asked)
          if (const auto n = ids.find(k); n != ids.end()) names.names.push_back(n->second);
        return names;
      };
      const auto obtained =
          obtain_index(p, index_path, pattern, o.update_faidx, streamed_after ? RecordsRead() : RecordsRead(reads),
                       IndexRoad::subseq, [] { config::info("create or read FASTA index ..."); });
      const FaiIndex& index = obtained.records;
      if (index.empty()) {
        config::warn("  0 records loaded from " + index_path +
                     ", please check if it matches the fasta file, or switch on the flag -U/--update-faidx");
        return count;
      }
      config::info("  " + std::to_string(index.size()) + " records loaded from " + index_path);
      if (!streamed_after) {
        // Only the records asked are read, one at a time, where the index puts them.
        IndexedFasta data(p);
        if (!obtained.read || !mapped) ids = identifiers(index);
        auto lookup = [&](const std::string& key) -> const FaiRecord* {
          const auto n = ids.find(key);
          const auto r = index.find(n == ids.end() ? std::string() : n->second);
          return r == index.end() ? nullptr : &r->second;
        };
        std::string seq;
        FastxRecord r;
        if (src.region) {
          for (const auto& c : o.chr) {
            const FaiRecord* rec = lookup(c);
            if (!rec) {
              config::warn("sequence (" + c + ") not found in file: " + p);
              continue;
            }
            const auto [s, e] = header_coords(rec->length, src.start, src.end);
            data.bases(*rec, src.start, src.end, seq);
            out.write(">" + c + "_" + std::to_string(s) + "-" + std::to_string(e) + " " + ids[c] + "\n");
            out.write(wrap(seq, width));
            out.put('\n');
            ++count;
          }
        } else {
          auto each = [&](const std::string& k) {
            if (!o.chr.empty() && std::find(o.chr.begin(), o.chr.end(), k) == o.chr.end()) return;
            const FaiRecord* rec = lookup(k);
            if (!rec) {
              config::warn("sequence (" + k + ") not found in file: " + p);
              return;
            }
            r.name = ids[k];
            data.bases(*rec, 1, -1, r.seq);
            pieces(r, alphabet, width, false);
            ++count;
          };
          if (src.is_gtf)
            for (const auto& g : src.gtf) each(g.first);
          else
            for (const auto& g : src.bed) each(g.first);
        }
        continue;
      }
    }
    auto in = open_reader(p);
    check_fastx_start(*in, {.max_feeds = kAnyLineFeeds, .crlf_pairs = false});
    FastxReader reader(*in);
    const bool fastq = reader.fastq();
    const std::uint64_t w = fastq ? 0 : width;
    std::string alpha = fixed;
    FastxRecord r, ahead;
    bool held = false;
    auto next = [&](FastxRecord& x) {
      if (!held) return reader.next(x);
      std::swap(x, ahead);
      held = false;
      return true;
    };
    while (next(r)) {
      // A FASTA record of no name and no sequence is one only where more records follow it (a
      // lone ">" line before another header); the one the input ends with is none.
      if (!fastq && r.name.empty() && r.seq.empty()) {
        if (!reader.next(ahead)) break;
        held = true;
      }
      if (alpha.empty()) alpha = guess_alphabet_less_conservatively(r.seq, guess);
      const std::string id = config::id_of(r.name);
      if (src.region) {
        if (!o.chr.empty() && std::find(o.chr.begin(), o.chr.end(), id) == o.chr.end()) continue;
        auto [seq, qual] = subseq_pair(r.seq, r.qual, src.start, src.end);
        r.seq = std::move(seq);
        if (r.qual) r.qual = qual.value_or(std::string());
        if (o.region_coord) {
          const auto [pid, desc] = parse_id_and_desc(r.name);
          r.name = pid + ":" + std::to_string(src.start) + "-" + std::to_string(src.end) + " " + desc;
        }
        write_record(out, r, w, fastq);
        ++count;
        continue;
      }
      if (!has_group(id)) continue;
      pieces(r, alpha, w, fastq);
      ++count;
    }
  }
  return count;
}

namespace {

class SubseqCommand final : public Command {
 public:
  // Only the region and the flanks take a separate word that begins with a hyphen (-12:-1, -5).
  std::vector<Opt> options() override {
    std::vector<Opt> table = {
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        value_opt('r', "region", "REGION", &o_.region,
                  "start:end, negative numbers counting from the end (-12:-1 is taken here and checked by the run)"),
        flag_opt('R', "region-coord", &o_.region_coord),
        value_opt(0, "chr", "CHR", &chr_, "identifiers of the sequences to cut, separated by commas"),
        input_opt(0, "gtf", "GTF", &o_.gtf),
        input_opt(0, "bed", "BED", &o_.bed),
        value_opt(0, "gtf-tag", "GTF_TAG", &o_.gtf_tag),
        value_opt(0, "feature", "FEATURE", &feature_),
        value_opt('u', "up-stream", "UP_STREAM", &o_.up_stream),
        value_opt('d', "down-stream", "DOWN_STREAM", &o_.down_stream),
        flag_opt('f', "only-flank", &o_.only_flank),
        flag_opt('U', "update-faidx", &o_.update_faidx),
    };
    return hyphen_values_attached(std::move(table), {"region", "up-stream", "down-stream"});
  }
  void run() override {
    o_.inputs = inputs;
    o_.chr = split_commas(chr_);
    o_.feature = split_commas(feature_);
    auto out = open_writer(out_file_);
    run_subseq(*out, o_);
    out->finish();
  }

 private:
  SubseqOpts o_;
  std::optional<std::string> out_file_;
  std::vector<std::string> chr_, feature_;
};

}  // namespace

std::unique_ptr<Command> make_subseq_command() { return std::make_unique<SubseqCommand>(); }

}  // namespace orvan::molbench
