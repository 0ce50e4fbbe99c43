// SAM and BAM input through htslib: primary records only, bases and qualities as stored.
#include "sam_bam.hpp"

#include <htslib/sam.h>

#include <cerrno>
#include <cstring>

#include "orvan/base/error.hpp"

namespace orvan::readlens {
namespace fs = std::filesystem;
using base::Error;

namespace {

class AlignmentReader final : public SequenceReader {
 public:
  AlignmentReader(samFile* file, sam_hdr_t* header, std::string name)
      : file_(file), header_(header), record_(bam_init1()), name_(std::move(name)) {}
  ~AlignmentReader() override {
    bam_destroy1(record_);
    sam_hdr_destroy(header_);
    sam_close(file_);
  }

  bool next(Sequence& out) override {
    static constexpr char kCodes[] = "=ACMGRSVTWYHKDBN";
    for (;;) {
      int r = sam_read1(file_, header_, record_);
      if (r == -1) return false;
      if (r < -1) throw Error("failed to read alignment record");
      const auto flag = record_->core.flag;
      if (flag & (BAM_FSECONDARY | BAM_FSUPPLEMENTARY)) continue;
      const int n = record_->core.l_qseq;
      if (n <= 0) continue;
      const char* qname = bam_get_qname(record_);
      out.id = "@";
      out.id += (qname == nullptr || qname[0] == '\0' || std::strcmp(qname, "*") == 0) ? "unknown" : qname;
      out.sequence.resize(static_cast<std::size_t>(n));
      const std::uint8_t* seq = bam_get_seq(record_);
      for (int i = 0; i < n; ++i) out.sequence[i] = kCodes[bam_seqi(seq, i)];
      const std::uint8_t* qual = bam_get_qual(record_);
      bool missing = true;
      for (int i = 0; i < n && missing; ++i) missing = qual[i] == 0xFF;
      out.quality.clear();
      if (missing) {
        out.quality.assign(static_cast<std::size_t>(n), 'I');
      } else {
        for (int i = 0; i < n; ++i) {
          unsigned code = (qual[i] + 33u) & 0xFFu;
          if (code < 128) {
            out.quality.push_back(static_cast<char>(code));
          } else {  // two-byte UTF-8 form
            out.quality.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.quality.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          }
        }
      }
      out.filtered = false;
      return true;
    }
  }

  std::string name() const override { return name_; }

 private:
  samFile* file_;
  sam_hdr_t* header_;
  bam1_t* record_;
  std::string name_;
};

std::unique_ptr<SequenceReader> open_alignment(const fs::path& path, const char* fallback, const char* open_msg,
                                               const char* header_msg) {
  std::string name = display_name(path, fallback);
  samFile* f = sam_open(path.c_str(), "r");
  if (f == nullptr) throw Error(std::strerror(errno)).context(open_msg + path.string());
  sam_hdr_t* h = sam_hdr_read(f);
  if (h == nullptr) {
    sam_close(f);
    throw Error("invalid header").context(header_msg);
  }
  return std::make_unique<AlignmentReader>(f, h, std::move(name));
}

}  // namespace

std::unique_ptr<SequenceReader> open_sam(const fs::path& path) {
  return open_alignment(path, "unknown.sam", "Cannot open SAM file: ", "Failed to read SAM header");
}

std::unique_ptr<SequenceReader> open_bam(const fs::path& path) {
  return open_alignment(path, "unknown.bam", "Cannot open BAM file: ", "Failed to read BAM header");
}

}  // namespace orvan::readlens
