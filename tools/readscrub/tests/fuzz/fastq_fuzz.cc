// Fuzz target for the readscrub FASTQ reader: arbitrary bytes as a plain file, as a ".gz"
// file, or compressed first. Every outcome is either an InputError or records that keep
// the reader's promises (a header with "@", a separator with "+", as many qualities as
// bases, no line ends inside a field), that read back unchanged once written out, and that
// do not depend on whether the same text arrived compressed.
//   First input byte: bits 0-1 choose the form (0 plain, 1 the bytes as a gzip file,
//   2 the bytes gzip-compressed), bit 2 reads qualities as Phred+64.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "orvan/base/stream.hpp"
#include "orvan/readscrub/fastq_reader.hpp"

namespace rs = orvan::readscrub;

namespace {

std::string scratch(const char* suffix) {
  static const std::string dir = [] {
    const char* t = std::getenv("TMPDIR");
    return std::string(t && *t ? t : "/tmp");
  }();
  return dir + "/readscrub-fuzz-" + std::to_string(::getpid()) + suffix;
}

void put(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

struct Outcome {
  std::vector<rs::Read> reads;
  bool failed = false;
};

Outcome read_file(const std::string& path, bool phred64) {
  Outcome out;
  try {
    rs::FastqReader reader(path, phred64);
    rs::Read r;
    while (reader.try_read(r)) out.reads.push_back(r);
  } catch (const rs::InputError&) {
    out.failed = true;
  }
  return out;
}

bool has_line_end(const std::string& s) { return s.find('\n') != std::string::npos; }

void check(const rs::Read& r) {
  if (r.name.empty() || r.name[0] != '@') std::abort();
  if (r.strand.empty() || r.strand[0] != '+') std::abort();
  if (r.seq.size() != r.quality.size()) std::abort();
  for (const std::string* f : {&r.name, &r.seq, &r.strand, &r.quality}) {
    if (has_line_end(*f) || (!f->empty() && f->back() == '\r')) std::abort();
  }
}

bool same(const std::vector<rs::Read>& a, const std::vector<rs::Read>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].seq != b[i].seq || a[i].strand != b[i].strand || a[i].quality != b[i].quality) {
      return false;
    }
  }
  return true;
}

void cleanup() {
  ::unlink(scratch(".fq").c_str());
  ::unlink(scratch(".fq.gz").c_str());
  ::unlink(scratch("-again.fq").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (std::atexit(cleanup), true);
  (void)registered;
  if (size == 0) return 0;
  const int form = data[0] & 3;
  const bool phred64 = (data[0] & 4) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string plain = scratch(".fq"), gz = scratch(".fq.gz");
  Outcome got;
  if (form == 1) {
    put(gz, bytes);
    got = read_file(gz, phred64);
  } else {
    put(plain, bytes);
    got = read_file(plain, phred64);
    if (form == 2) {
      std::string packed;
      orvan::base::gzip_member(bytes, 1, packed);
      put(gz, packed);
      Outcome via_gzip = read_file(gz, phred64);
      if (via_gzip.failed != got.failed || !same(via_gzip.reads, got.reads)) std::abort();
    }
  }
  for (const auto& r : got.reads) check(r);

  // What was read, written out and read again, is the same (qualities already converted).
  if (!got.failed) {
    std::string text;
    for (const auto& r : got.reads) r.append_to_string(text);
    const std::string again = scratch("-again.fq");
    put(again, text);
    Outcome back = read_file(again, false);
    if (back.failed || !same(back.reads, got.reads)) std::abort();
  }
  return 0;
}
