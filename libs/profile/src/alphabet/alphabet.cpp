/*
 * Builds the tables that turn residue text into small integer codes for nucleotide and amino acid
 * alphabets, then encodes sequences with them. Codes below K are the plain residues, K is the gap,
 * and the row at Kp - 3 stands for all plain residues at once. The factories lay down the symbols
 * first, then aliases, lower case and degeneracy sets; the nucleotide complement comes last
 * because it is derived from those sets. Encoding reads nothing but input_map and stops at the
 * first character without a code.
 */
#include "orvan/profile/alphabet.hpp"

#include <cstdio>
#include <cstdlib>

namespace orvan::profile {

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

}  // namespace

Alphabet Alphabet::custom(std::string_view symbols, int K, int Kp, AlphabetKind kind) {
  if (static_cast<int>(symbols.size()) != Kp) {
    fatal("symboles (" + std::to_string(symbols.size()) + ") doivent avoir longueur Kp (" + std::to_string(Kp) + ")");
  }
  // digitize_into looks up only bytes below 128, so a symbol above that could never be matched.
  for (char c : symbols) {
    if (static_cast<unsigned char>(c) >= 128) fatal("symboles doivent être ASCII");
  }
  Alphabet a;
  a.symbols = std::string(symbols);
  a.kind = kind;
  a.K = K;
  a.Kp = Kp;
  a.input_map.fill(-1);
  for (int x = 0; x < Kp; ++x) a.input_map[static_cast<unsigned char>(symbols[x])] = static_cast<std::int16_t>(x);
  // One row of K flags per code, stored flat: the flag for code x and residue j sits at x * K + j.
  a.degenerate_members.assign(static_cast<std::size_t>(Kp) * K, 0);
  a.degenerate_count.assign(Kp, 0);
  for (int i = 0; i < K; ++i) {
    a.degenerate_members[i * K + i] = 1;
    a.degenerate_count[i] = 1;
  }
  if (Kp >= 3) {
    for (int j = 0; j < K; ++j) a.degenerate_members[(Kp - 3) * K + j] = 1;
    a.degenerate_count[Kp - 3] = static_cast<std::uint8_t>(K);
  }
  return a;
}

void Alphabet::alias(char from, char to) {
  // The code is copied as it stands now, so the target must already be mapped; an unmapped target
  // leaves `from` as it was. Aliases come before lower_case_like_upper so that 'u' follows 'U'.
  std::int16_t code = input_map[static_cast<unsigned char>(to)];
  if (code >= 0) input_map[static_cast<unsigned char>(from)] = code;
}

void Alphabet::lower_case_like_upper() {
  for (char c = 'A'; c <= 'Z'; ++c) {
    if (input_map[static_cast<unsigned char>(c)] != -1)
      input_map[c - 'A' + 'a'] = input_map[static_cast<unsigned char>(c)];
  }
}

void Alphabet::set_degeneracy(char c, std::string_view members) {
  int x = code_of(static_cast<unsigned char>(c));
  if (x < 0) return;
  // The row is rebuilt from nothing, and members that are not plain residues are skipped. In DNA,
  // R with "AG" sets flags 0 and 2 of row 5 and a count of 2.
  for (int j = 0; j < K; ++j) degenerate_members[x * K + j] = 0;
  degenerate_count[x] = 0;
  for (char m : members) {
    int y = code_of(static_cast<unsigned char>(m));
    if (y >= 0 && y < K) {
      degenerate_members[x * K + y] = 1;
      ++degenerate_count[x];
    }
  }
}

void Alphabet::build_complement() {
  if (kind != AlphabetKind::dna && kind != AlphabetKind::rna) return;
  // 255 marks a code without a complement; in DNA and RNA the last two codes keep it.
  std::vector<std::uint8_t> comp(Kp, 255);
  auto pair = [&](char a, char b) {
    int x = code_of(static_cast<unsigned char>(a)), y = code_of(static_cast<unsigned char>(b));
    if (x >= 0 && y >= 0) {
      comp[x] = static_cast<std::uint8_t>(y);
      comp[y] = static_cast<std::uint8_t>(x);
    }
  };
  pair('A', kind == AlphabetKind::dna ? 'T' : 'U');
  pair('C', 'G');
  comp[K] = static_cast<std::uint8_t>(K);
  // A degenerate code pairs with the code whose set equals the complements of its own members: R
  // is {A, G}, which gives {T, C}, so code 5 maps to Y, code 6. The comp[j] < K test keeps 255
  // from being used as an index.
  for (int x = K + 1; x <= Kp - 4; ++x) {
    std::vector<std::uint8_t> want(K, 0);
    for (int j = 0; j < K; ++j) {
      if (has_member(x, j) && comp[j] < K) want[comp[j]] = 1;
    }
    for (int y = K + 1; y <= Kp - 4; ++y) {
      bool same = true;
      for (int j = 0; j < K && same; ++j) same = (degenerate_members[y * K + j] != 0) == (want[j] != 0);
      if (same) {
        comp[x] = static_cast<std::uint8_t>(y);
        break;
      }
    }
  }
  comp[Kp - 3] = static_cast<std::uint8_t>(Kp - 3);
  complement = std::move(comp);
}

Alphabet Alphabet::dna() {
  Alphabet a = custom("ACGT-RYMKSWHBVDN*~", 4, 18, AlphabetKind::dna);
  a.alias('U', 'T');
  a.alias('X', 'N');
  a.alias('I', 'A');
  a.alias('_', '-');
  a.alias('.', '-');
  a.lower_case_like_upper();
  const char* sets[][2] = {{"R", "AG"}, {"Y", "CT"},  {"M", "AC"},  {"K", "GT"},  {"S", "CG"},
                           {"W", "AT"}, {"H", "ACT"}, {"B", "CGT"}, {"V", "ACG"}, {"D", "AGT"}};
  for (auto& s : sets) a.set_degeneracy(s[0][0], s[1]);
  a.build_complement();
  return a;
}

Alphabet Alphabet::rna() {
  Alphabet a = custom("ACGU-RYMKSWHBVDN*~", 4, 18, AlphabetKind::rna);
  a.alias('T', 'U');
  a.alias('X', 'N');
  a.alias('I', 'A');
  a.alias('_', '-');
  a.alias('.', '-');
  a.lower_case_like_upper();
  const char* sets[][2] = {{"R", "AG"}, {"Y", "CU"},  {"M", "AC"},  {"K", "GU"},  {"S", "CG"},
                           {"W", "AU"}, {"H", "ACU"}, {"B", "CGU"}, {"V", "ACG"}, {"D", "AGU"}};
  for (auto& s : sets) a.set_degeneracy(s[0][0], s[1]);
  a.build_complement();
  return a;
}

Alphabet Alphabet::amino() {
  // X has code 26, which is Kp - 3, so custom has already given it all twenty residues and it
  // needs no set below.
  Alphabet a = custom("ACDEFGHIKLMNPQRSTVWY-BJZOUX*~", 20, 29, AlphabetKind::amino);
  a.alias('_', '-');
  a.alias('.', '-');
  a.lower_case_like_upper();
  const char* sets[][2] = {{"B", "ND"}, {"J", "IL"}, {"Z", "QE"}, {"U", "C"}, {"O", "K"}};
  for (auto& s : sets) a.set_degeneracy(s[0][0], s[1]);
  return a;
}

bool Alphabet::digitize_into(std::string_view text, DigitalSequence& out, DigitizeError& error) const {
  // Residues sit between two sentinels, so they count from 1: "ACGT" in DNA becomes sentinel, 0,
  // 1, 2, 3, sentinel.
  out.resize(text.size() + 2);
  out[0] = kSentinel;
  std::size_t n = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    int code = c < 128 ? input_map[c] : -1;
    if (code < 0) {
      // The error gives the zero-based offset in the text, not the position in `out`, which is
      // emptied.
      error = {i, c};
      out.clear();
      return false;
    }
    out[n++] = static_cast<std::uint8_t>(code);
  }
  out[n++] = kSentinel;
  out.resize(n);
  return true;
}

Outcome<DigitalSequence, DigitizeError> Alphabet::digitize(std::string_view text) const {
  DigitalSequence out;
  DigitizeError error;
  if (!digitize_into(text, out, error)) return error;
  return out;
}

}  // namespace orvan::profile
