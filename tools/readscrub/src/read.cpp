#include "orvan/readscrub/read.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "orvan/base/nucleotide.hpp"
#include "orvan/base/output_set.hpp"

namespace orvan::readscrub {

namespace {

std::mutex& stderr_lock() {
  static std::mutex m;
  return m;
}

// Capitals out; a byte other than A C G T (either case) becomes N.
constexpr auto kComplement =
    base::nucleotide::complement_table({.iupac = false, .u_as_t = false, .other = 'N', .capitals = true});

}  // namespace

void Read::append_to_string(std::string& out) const {
  // Bytes are written exactly as read: a record is never silently blanked.
  std::size_t start = out.size();
  out.resize(start + name.size() + seq.size() + strand.size() + quality.size() + 4);
  char* p = out.data() + start;
  auto put = [&p](const std::string& s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
    *p++ = '\n';
  };
  put(name);
  put(seq);
  put(strand);
  put(quality);
}

void Read::fix_mgi() {
  std::size_t n = name.size();
  if (n >= 2 && (name[n - 1] == '1' || name[n - 1] == '2') && name[n - 2] == '/') {
    name.insert(n - 2, 1, ' ');
  }
}

void InputError::exit() const {
  {
    std::lock_guard<std::mutex> lock(stderr_lock());
    for (const auto& line : lines_) {
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fputc('\n', stderr);
    }
    std::fflush(stderr);
  }
  error_exit(message_);
}

void error_exit(std::string_view message) {
  {
    std::lock_guard<std::mutex> lock(stderr_lock());
    std::fprintf(stderr, "ERROR: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
  }
  // Other threads may still be running: leave without running static destructors, and
  // without leaving half-written outputs behind.
  base::remove_pending_outputs();
  std::fflush(stdout);
  ::_exit(255);
}

void reverse_complement_into(std::string_view seq, std::string& out) {
  std::size_t n = seq.size();
  out.resize(n);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(seq.data());
  char* o = out.data();
  for (std::size_t i = 0; i < n; ++i) o[i] = kComplement[s[n - 1 - i]];
}

std::string reverse_complement(std::string_view seq) {
  std::string out;
  reverse_complement_into(seq, out);
  return out;
}

}  // namespace orvan::readscrub
