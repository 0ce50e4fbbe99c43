/*
 * Packs sequence codes 32 to a 64-bit word, first base in the top bits, and turns them back or
 * reverse-complements them. Two bits cannot hold an ambiguous base, so it is stored as 0 and its
 * position kept in n_list, where entry 0 is the count and the positions follow in ascending order.
 * letter_table turns text into the codes that compress expects. Room in `words` must exist before
 * compress runs, and the other operations rely on the lengths and list it leaves behind.
 */
#include "orvan/refhits/compdna.hpp"

#include <algorithm>

#include "orvan/base/nucleotide.hpp"

namespace orvan::refhits {

namespace {

// The shared 2-bit codes of A C G T and U (either case), with refhits' own rule on top: each
// ambiguity letter takes the code of one of its bases, N and X 4, the line feed 16, any other
// byte 8.
std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t = base::nucleotide::two_bit_table({.other = 8});
  auto set = [&](const char* letters, std::uint8_t code) {
    for (const char* p = letters; *p; ++p) {
      t[static_cast<unsigned char>(*p)] = code;
      // Setting bit 0x20 gives the lower-case letter, so both cases share a code.
      t[static_cast<unsigned char>(*p | 0x20)] = code;
    }
  };
  set("DMR", 0);
  set("BY", 1);
  set("KSV", 2);
  set("HW", 3);
  set("NX", 4);
  t['\n'] = 16;
  return t;
}

// Complement of every 2-bit code with the 32 codes in reverse order.
std::uint64_t revcomp_word(std::uint64_t w) {
  // Inverting both bits maps 0 to 3 and 1 to 2, which is the complement. The two swaps then
  // reverse the four codes inside each byte, and the byte swap reverses the bytes.
  w = ~w;
  w = ((w >> 2) & 0x3333333333333333ull) | ((w & 0x3333333333333333ull) << 2);
  w = ((w >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((w & 0x0F0F0F0F0F0F0F0Full) << 4);
  return __builtin_bswap64(w);
}

// Moves the letters to the top of word 0 after a reversal left them `r` bits low.
void shift_left(std::uint64_t* words, std::uint32_t complen, std::uint32_t seqlen) {
  // A full last word leaves no gap, and returning also avoids a shift by 64, which is undefined.
  // For 40 bases r is 48: word 0 keeps its low 16 bits, now on top, and takes 48 bits from word 1.
  // The ones that inversion put in the unused bits fall off the top.
  if (seqlen % 32 == 0) return;
  unsigned r = 64 - 2 * (seqlen % 32);
  for (std::uint32_t i = 0; i + 1 < complen; ++i) words[i] = (words[i] << r) | (words[i + 1] >> (64 - r));
  words[complen - 1] <<= r;
}

}  // namespace

const std::array<std::uint8_t, 256>& letter_table() {
  static const std::array<std::uint8_t, 256> table = make_table();
  return table;
}

CompDna CompDna::with_capacity(std::uint32_t len) {
  CompDna d;
  d.reserve(0, len);
  return d;
}

// Contents survive only when `needed` is below the capacity; otherwise the buffers are cleared and
// the lengths reset. A length of 33 gives 2 words, capacity 64 and 65 list entries, one for the
// count and one per base.
void CompDna::reserve(std::uint32_t needed, std::uint32_t length) {
  if (needed < capacity) return;
  std::uint64_t nwords = (std::uint64_t(length) + 31) / 32;
  words.assign(nwords, 0);
  n_list.assign(nwords * 32 + 1, 0);
  capacity = static_cast<std::uint32_t>(nwords * 32);
  seqlen = complen = 0;
}

// Codes must be 0 to 4, since a larger one would spill into its neighbours. `words` is not grown
// here and must already hold (len + 31) / 32 entries; n_list grows as needed.
std::uint32_t CompDna::compress(const std::uint8_t* codes, std::uint32_t len) {
  seqlen = len;
  complen = (len + 31) / 32;
  if (n_list.empty()) n_list.push_back(0);
  n_list[0] = 0;
  for (std::uint32_t w = 0; w < complen; ++w) {
    std::uint64_t word = 0;
    std::uint32_t end = std::min(len, (w + 1) * 32);
    for (std::uint32_t j = w * 32; j < end; ++j) {
      word <<= 2;
      if (codes[j] == 4) {
        std::uint32_t at = ++n_list[0];
        if (at >= n_list.size()) n_list.resize(at + 1);
        n_list[at] = j;
      } else {
        word |= codes[j];
      }
    }
    words[w] = word;
  }
  // Moves a short last word up against the top: 5 bases fill 10 bits and shift by 54. The test
  // keeps a full word from being shifted by 64.
  if (len % 32) words[complen - 1] <<= 64 - 2 * (len % 32);
  return complen;
}

// `out` needs seqlen + 1 bytes for the closing 0. An empty sequence writes nothing at all.
void CompDna::unpack(std::uint8_t* out) const {
  if (seqlen == 0) return;
  for (std::uint32_t j = 0; j < seqlen; ++j) out[j] = letter_at(words.data(), j);
  for (std::uint32_t i = 1; i <= n_list[0]; ++i) out[n_list[i]] = 4;
  out[seqlen] = 0;
}

void CompDna::reverse_complement() {
  if (complen == 0) return;
  // Swaps words from both ends; with an odd count the middle one meets itself and is simply
  // reversed.
  for (std::uint32_t i = 0, j = complen - 1; i <= j; ++i, --j) {
    std::uint64_t a = words[i], b = words[j];
    words[i] = revcomp_word(b);
    words[j] = revcomp_word(a);
    // With a single word, j is 0 and unsigned, so decrementing it would wrap and keep the loop
    // going.
    if (j == 0) break;
  }
  shift_left(words.data(), complen, seqlen);
  std::uint32_t count = n_list[0];
  // Mirroring leaves the positions descending, so the list is reversed afterwards. With 10 bases,
  // 1 and 7 become 8 and 2, then 2 and 8. Entry 0 stays put because it is the count.
  for (std::uint32_t i = 1; i <= count; ++i) n_list[i] = seqlen - 1 - n_list[i];
  std::reverse(n_list.begin() + 1, n_list.begin() + 1 + count);
}

// The target must be another object, as its words are written while this one's are still being
// read. n_list must hold at least its count, even for an empty sequence.
void CompDna::reverse_complement_into(CompDna& target) const {
  target.seqlen = seqlen;
  target.complen = complen;
  if (target.words.size() < complen) target.words.resize(complen);
  for (std::uint32_t i = 0; i < complen; ++i) target.words[complen - 1 - i] = revcomp_word(words[i]);
  if (complen) shift_left(target.words.data(), complen, seqlen);
  std::uint32_t count = n_list[0];
  if (target.n_list.size() < count + 1) target.n_list.resize(count + 1);
  target.n_list[0] = count;
  // Reading the source list from its end keeps the mirrored positions ascending without a separate
  // reversal.
  for (std::uint32_t j = 0; j < count; ++j) target.n_list[j + 1] = seqlen - 1 - n_list[count - j];
}

}  // namespace orvan::refhits
