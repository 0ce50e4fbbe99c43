#include "fastx.hpp"

#include <array>
#include <orvan/base/error.hpp>
#include <orvan/base/nucleotide.hpp>

namespace orvan::molbench {

namespace {
void trim_cr(std::string& s) {
  while (!s.empty() && s.back() == '\r') s.pop_back();
}
}  // namespace

bool FastaReader::next(FastxRecord& rec) {
  if (!have_header_) {
    while (in_.getline(line_)) {
      trim_cr(line_);
      if (!line_.empty() && line_[0] == '>') {
        have_header_ = true;
        break;
      }
    }
    if (!have_header_) return false;
  }
  rec.name.assign(line_, 1);
  rec.seq.clear();
  rec.qual.reset();
  have_header_ = false;
  while (in_.getline(line_)) {
    trim_cr(line_);
    if (line_.empty()) continue;
    if (line_[0] == '>') {
      have_header_ = true;
      break;
    }
    rec.seq.append(line_);
  }
  return true;
}

bool FastqReader::line(std::string& s) {
  while (in_.getline(s)) {
    trim_cr(s);
    if (!s.empty()) return true;
  }
  return false;
}

bool FastqReader::next(FastxRecord& rec) {
  if (!line(line_)) return false;
  if (line_[0] == '@')
    rec.name.assign(line_, 1);
  else
    rec.name = line_;
  rec.seq.clear();
  for (;;) {
    if (!line(line_)) throw base::Error("fastx: unequal sequence and quality");
    if (line_[0] == '+') break;
    rec.seq.append(line_);
  }
  if (!rec.qual) rec.qual.emplace();
  std::string& q = *rec.qual;
  q.clear();
  while (q.size() < rec.seq.size()) {
    if (!line(line_)) throw base::Error("fastx: unequal sequence and quality");
    q.append(line_);
  }
  if (q.size() > rec.seq.size()) throw base::Error("fastx: bad fastq format");
  return true;
}

FastxReader::FastxReader(LineReader& in) : fa_(in), fq_(in) {
  for (auto b = in.peek(); b && *b == '\n'; b = in.peek()) in.skip();
  const auto b = in.peek();
  fastq_ = b && *b == '@';
}

namespace {
bool skip_to_first_record(LineReader& in, bool skip_carriage_returns) {
  for (auto b = in.peek(); b && (*b == '\n' || (skip_carriage_returns && *b == '\r')); b = in.peek()) in.skip();
  const auto b = in.peek();
  return b && *b == '@';
}
}  // namespace

RecordStream::RecordStream(LineReader& in, bool skip_carriage_returns)
    : fastq_(skip_to_first_record(in, skip_carriage_returns)), fa_(in), fq_(in) {}

bool read_all_records(LineReader& in, std::vector<FastxRecord>& out, bool skip_carriage_returns) {
  RecordStream records(in, skip_carriage_returns);
  FastxRecord r;
  while (records.next(r)) out.push_back(std::move(r));
  return records.fastq();
}

// The IUPAC complement: S (C or G) and W (A or T) are their own complements.
std::string reverse_complement(std::string_view seq) {
  return base::nucleotide::reverse_complement(seq, base::nucleotide::kComplement);
}

void write_fasta_record(OutputWriter& out, std::string_view name, std::string_view seq, std::uint64_t width) {
  out.put('>');
  out.write(name);
  out.put('\n');
  if (width == 0 || seq.empty()) {
    out.write(seq);
    out.put('\n');
    return;
  }
  for (std::size_t i = 0; i < seq.size(); i += width) {
    out.write(seq.substr(i, width));
    out.put('\n');
  }
}

void write_fasta_record(OutputWriter& out, const FastxRecord& r, std::uint64_t width) {
  write_fasta_record(out, r.name, r.seq, width);
}

void write_fastq_record(OutputWriter& out, const FastxRecord& r) {
  out.put('@');
  out.write(r.name);
  out.put('\n');
  out.write(r.seq);
  out.write("\n+\n");
  if (r.qual)
    out.write(*r.qual);
  else
    out.write(std::string(r.seq.size(), 'I'));
  out.put('\n');
}

void write_record(OutputWriter& out, const FastxRecord& r, std::uint64_t width) {
  if (r.qual)
    write_fastq_record(out, r);
  else
    write_fasta_record(out, r, width);
}

}  // namespace orvan::molbench
