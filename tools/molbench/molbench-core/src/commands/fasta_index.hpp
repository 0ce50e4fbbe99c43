// The FASTA index file (name, length, offset, line bases, line width per sequence) and the
// line wrapping of the indexed-extraction commands.
#pragma once
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../pattern.hpp"

namespace orvan::molbench {

struct FaiRecord {
  std::int64_t length = 0;
  std::int64_t offset = 0;
  std::int64_t line_bases = 0;
  std::int64_t line_width = 0;
  friend bool operator==(const FaiRecord&, const FaiRecord&) = default;
};

using FaiIndex = std::unordered_map<std::string, FaiRecord>;

inline constexpr std::string_view kDefaultIdPattern = "^(\\S+)\\s?";

// The record name of a header (without ">" and line end) under an identifier pattern.
std::string fai_parse_head_id(std::string_view header, std::string_view pattern);
// The name create_index gives the record of a header (without ">" and line end): its identifier
// under `pattern`, tab runs as one blank.
std::string index_name(std::string_view header, std::string_view pattern);

// An identifier pattern made ready once for the many headers of a file: the two functions above
// would compile it anew for each header.
class HeadIdPattern {
 public:
  explicit HeadIdPattern(std::string_view pattern);
  // fai_parse_head_id(header, pattern).
  std::string id(std::string_view header) const;
  // index_name(header, pattern).
  std::string index_name(std::string_view header) const;

 private:
  bool plain_;                 // the default pattern, read without the expression engine
  std::optional<Pattern> re_;  // empty too when the pattern does not compile: the whole header names
};
// An optionally signed decimal of an index field; false for other text or a value beyond 64 bits.
bool fai_parse_i64(std::string_view s, std::int64_t& out);
// Every run of tabs becomes one blank.
std::string replace_tabs(std::string_view text);
// Whether a FASTA has old Mac line ends (see base::LineEnds): no LF in its first bytes, and CRs
// that end its lines there. `first_line`: the file's first line cut at its LF (which it keeps), or
// the whole file when it has none.
bool old_mac_line_ends(std::string_view first_line);
// Refuses `fasta` for its old Mac line ends, naming the line `line` (lines counted by LFs): an
// index counts LF line ends only, and would take the CRs for bases and its lines for one.
[[noreturn]] void refuse_old_mac_line_ends(const std::string& fasta, std::uint64_t line);
// Whose index is made: the two commands word two of its messages differently (subseq: a failure to
// create the index file by its reason alone; a duplicate name at the offset of the record kept, not
// of the one dropped).
enum class IndexRoad { faidx, subseq };
// Writes the index of `fasta` into `index_path` and returns it. Throws base::Error.
FaiIndex create_index(const std::string& fasta, const std::string& index_path, std::string_view pattern,
                      IndexRoad road = IndexRoad::faidx);
// The records create_index gives, made in memory and silently: no file, no warning line.
FaiIndex index_of(const std::string& fasta, std::string_view pattern);
// How far the records of an index reach into their FASTA, gathered record by record as the index
// is read (a walk over the map afterwards costs a cache miss a record).
class IndexReach {
 public:
  void add(const FaiRecord& r);
  // Whether every record lies within a FASTA of `size` bytes: its offset, and its bases with the
  // fewest line ends its line layout allows. `final_line_feed`: the file's last byte is a line
  // feed, so no line of it lacks its line end.
  bool within(std::int64_t size, bool final_line_feed) const;
  // The record of the greatest offset, the one that should end the file; none in an empty index.
  const FaiRecord* last() const { return last_offset_ < 0 ? nullptr : &last_; }

 private:
  std::int64_t last_offset_ = -1;  // the greatest offset: the record that may end the file
  FaiRecord last_;
  std::int64_t last_end_ = 0, last_open_end_ = 0;
  std::int64_t others_end_ = 0;  // the furthest end of the other records
};

// `reach`, when given, gathers every record line read.
FaiIndex read_index(const std::string& index_path, IndexReach* reach = nullptr);

// How a road's index names a record from its header line (the bytes after ">", without the line
// end): the roads that keep an index in the same file name records differently (an identifier, a
// whole header).
using HeaderName = std::function<std::string(std::string_view)>;
// The records a road reads of an index: their names (index keys), and whether it asks for a name
// the index does not hold (an index that names its records another way may hold it otherwise).
struct RecordsAsked {
  std::vector<std::string> names;
  bool absent = false;
};
// The records a road reads from an index; every record when empty.
using RecordsRead = std::function<RecordsAsked(const FaiIndex&)>;

// An index kept beside its FASTA, looked at before a road uses it. It is stale, no index of the
// file as it is now (or another road's index of it), when the FASTA was modified after the index
// was written (times to the nanosecond), when a record does not lie within the file (IndexReach),
// or, whatever the times, when a record the road reads does not start where the index says: the
// line just before its first sequence byte must be a header line that `name_of` names as the
// index does (a record added in front of a copy that kept an old time; an index that names its
// records another way). Whatever the times too, the index is stale unless it equals the one the
// FASTA gives now when that cannot be told from a few bytes: when its last record (by offset)
// does not end the file (its last base, by its length and line layout, followed by line ends
// alone: a record added at the end or in the middle grows the file past it), when the road asks
// for a name the index does not hold, or at equal times, which do not tell which file came first
// (a file replaced within the clock's step after its index was made). An index of no record is
// read as it stands, as an empty index always was. A stale index is made anew as --update-faidx
// makes it. When the index is no plain file, times and reach are not compared; when the FASTA is
// none, nothing is.
class KeptIndex {
 public:
  // `read` reads the index at `index_path` (unless the FASTA is newer); `make` makes the FASTA's
  // index in memory, only when the few bytes looked at do not tell; `reads` tells the records the
  // road reads of the index read (every record when empty).
  KeptIndex(const std::string& fasta, const std::string& index_path, const std::function<FaiIndex(IndexReach&)>& read,
            const std::function<FaiIndex()>& make, const HeaderName& name_of, const RecordsRead& reads = {});
  bool stale() const { return stale_; }
  // The records read (the reading's own error when it failed). Only when not stale.
  FaiIndex take();

 private:
  bool stale_ = false;
  FaiIndex records_;
  std::exception_ptr failure_;
};

struct ObtainedIndex {
  FaiIndex records;
  bool read = false;  // the index present was read and used; false when it was (re)created
};
// The index of `fasta` at `index_path`, its records named by index_name under `pattern`: deleted
// first when `update` asks for it or when it is stale (KeptIndex, for the records `reads` tells;
// every record when empty), then created when missing or read when present (with the toolkit's
// information lines). `after_removal`, when given, runs once any old index is gone, before the index
// is created or read.
ObtainedIndex obtain_index(const std::string& fasta, const std::string& index_path, std::string_view pattern,
                           bool update, const RecordsRead& reads, IndexRoad road = IndexRoad::faidx,
                           const std::function<void()>& after_removal = {});
// The whole FASTA file; throws "fail to open seq file: ..." when it cannot be read.
std::string read_fasta_bytes(const std::string& fasta);
// Pieces of `width` bytes joined by line feeds, none after the last; width 0: unchanged.
std::string wrap(std::string_view seq, std::uint64_t width);

// Whether a road may make files about `fasta` (its index) beside it: not when it is read through
// the system's stream names (a name in /dev itself as /dev/stdin, or below /dev/fd or /proc as
// /dev/fd/3 and /proc/self/fd/0), nor when it is a FIFO or a device. Those names are no files of the
// user's, and an index left there would be met by a later run reading another stream under the same
// name. A regular file in a folder below /dev (/dev/shm) is the user's: its index goes beside it.
bool files_beside(const std::string& fasta);

// A folder of the run's own in the temporary folder, made when first asked for and removed with
// what it holds when the object goes, unless kept.
class ScratchFolder {
 public:
  ScratchFolder() = default;
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // The folder, made on the first call. Throws base::Error when it cannot be made.
  const std::filesystem::path& path();
  // Whether `file` lies in the folder (made).
  bool holds(const std::string& file) const;
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

// Where the index of `fasta` ending in `suffix` (".fai", ".molbench.fai") is kept: beside it, or in
// `scratch` (under the file's name) when files_beside refuses.
std::string index_path_for(const std::string& fasta, std::string_view suffix, ScratchFolder& scratch);

}  // namespace orvan::molbench
