// Record-by-record reader of FASTA, GenBank and bare sequences, delivering base codes
// (A 0, C 1, G 2, T/U 3, ambiguous 4, no base 5) circularly, without holding a sequence whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvan::trnaseek {

struct SearchSwitches;

// One annotated GenBank feature.
struct Annotation {
  std::string name;
  std::int64_t start = 0;
  std::int64_t stop = 0;
  std::int64_t aux_start = -1;
  std::int64_t aux_stop = -1;
  int complement = 0;
  int kind = 0;  // 0 tRNA, 1 tmRNA, 3 rRNA, 4 CDS or mRNA
  int pseudo = 0;
  int piece_flag = 0;
};

class SequenceReader {
 public:
  static constexpr int kEnd = -1;  // next_base: end of the data while measuring

  // Takes ownership of `file` (closed by `close` or the destructor); `path` names it in messages.
  explicit SequenceReader(std::FILE* file, bool reposition_by_reread = false, std::string path = {});
  ~SequenceReader();
  SequenceReader(const SequenceReader&) = delete;
  SequenceReader& operator=(const SequenceReader&) = delete;

  // Moves to the next record; false when there is nothing more to search.
  bool next_record(SearchSwitches& sw);
  // The next base code 0..5; after the last base of a measured record the first comes again.
  int next_base();
  void close();

  const std::string& name() const { return name_; }
  std::int64_t length() const { return length_; }
  double gc_fraction() const { return gc_fraction_; }
  bool genbank() const { return genbank_; }
  const std::vector<Annotation>& annotations() const { return annotations_; }

 private:
  int get();              // next byte or EOF
  void tell_line_ends();  // at the file's start
  int peek();
  std::int64_t tell() const { return file_position_; }
  void seek(std::int64_t position);
  bool read_line(std::string& line);
  // Refuses the line being read, which joins old Mac lines (see base::joins_old_mac_lines), naming
  // the file and the line (counted from the file's start).
  [[noreturn]] void refuse_joined_line_ends();
  // After a FASTA header line read into `line`: the rest of it when it was cut.
  void skip_rest_of_header(const std::string& line);
  void skip_blank_and_comments();
  bool read_genbank_header(const std::string& first_line);
  void examine_feature_line(const std::string& line, bool& in_feature);
  void finish_feature();
  void store_feature(Annotation a);

  std::FILE* file_;
  bool reposition_by_reread_;
  std::string path_;
  std::vector<char> buffer_;
  std::size_t buffer_fill_ = 0;
  std::size_t buffer_index_ = 0;
  std::int64_t buffer_origin_ = 0;  // file position of buffer_[0]
  std::int64_t file_position_ = 0;
  bool at_eof_ = false;
  // Old Mac line ends (no LF among the file's first bytes): only then does a lone CR end a line.
  bool told_ = false, old_mac_ = false;
  // The line being read (of an LF file), which may be read in pieces: whether it begins a record
  // or one of its lines, and the lone CRs met in it.
  bool line_start_ = true, record_line_ = false;
  std::size_t lone_crs_ = 0;

  std::string name_;
  std::int64_t length_ = 0;
  std::int64_t position_ = 0;
  double gc_fraction_ = 0;
  std::int64_t data_start_ = 0;
  std::int64_t next_record_start_ = 0;
  bool genbank_ = false;
  std::int64_t locus_length_ = 0;
  std::vector<Annotation> annotations_;

  // Feature being read.
  bool feature_open_ = false;
  Annotation feature_;
  bool second_piece_ = false;  // reading the second tmRNA feature of a pair
  Annotation first_piece_;
  bool second_coding_ = false;
};

}  // namespace orvan::trnaseek
