#include "fastx.hpp"

#include <orvan/base/error.hpp>

namespace orvan::molbench {

bool FastaReader::next(FastxRecord& rec) {
  if (!have_header_) {
    while (in_.getline(line_)) {
      if (line_.empty()) continue;
      if (line_[0] != '>') throw base::Error("fastx: invalid FASTA format: text before the first header");
      have_header_ = true;
      break;
    }
    if (!have_header_) return false;
  }
  rec.name.assign(line_, 1);
  rec.seq.clear();
  rec.qual.reset();
  have_header_ = false;
  while (in_.getline(line_)) {
    if (!line_.empty() && line_[0] == '>') {
      have_header_ = true;
      break;
    }
    rec.seq.append(line_);
  }
  return true;
}

bool FastqReader::next(FastxRecord& rec) {
  do {
    if (!in_.getline(line_)) return false;
  } while (line_.empty());
  if (line_[0] != '@') throw base::Error("fastx: invalid FASTQ format: header must begin with '@'");
  rec.name.assign(line_, 1);
  if (!in_.getline(rec.seq)) throw base::Error("fastx: invalid FASTQ format: truncated record " + rec.name);
  if (!in_.getline(line_) || line_.empty() || line_[0] != '+')
    throw base::Error("fastx: invalid FASTQ format: missing '+' line in record " + rec.name);
  std::string q;
  if (!in_.getline(q) && !rec.seq.empty())
    throw base::Error("fastx: invalid FASTQ format: truncated record " + rec.name);
  if (q.size() != rec.seq.size())
    throw base::Error("fastx: mismatch length of sequence and quality in record " + rec.name);
  rec.qual = std::move(q);
  return true;
}

}  // namespace orvan::molbench
