// The convert command: FASTQ quality lines from one encoding to another, the source guessed
// from the leading records when not given.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

enum class QualEncoding : std::uint8_t { Unknown, Sanger, Solexa, Illumina1p3, Illumina1p5, Illumina1p8 };

struct ConvertOpts {
  std::string from;
  std::string to = "Sanger";
  std::int64_t nrecords = 1000;
  std::int64_t thresh_b_in_n_most_common = 2;
  double thresh_illumina1p5_frac = 0.1;
  bool dry_run = false, force = false;
};

std::string encoding_name(QualEncoding e);
// Throws base::Error for an unsupported name.
QualEncoding parse_quality_encoding(const std::string& text);
// Throws base::Error "seq: invalid Solexa quality" / "seq: invalid Phred quality".
std::string quality_convert(QualEncoding from, QualEncoding to, const std::string& qual, bool force);
bool b_enriched(const std::string& qual, std::int64_t window);
std::vector<QualEncoding> guess_quality_encoding(const std::string& qual, std::int64_t window);
std::string fmt_encodings(const std::vector<QualEncoding>& list);
void run_convert(std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out, const ConvertOpts& o);

}  // namespace orvan::molbench
