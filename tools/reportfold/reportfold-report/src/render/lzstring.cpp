/*
 * Packs text into LZ-string Base64 and unpacks it again. Both directions build the same phrase
 * dictionary step by step, so the dictionary itself is never stored, and they must widen their
 * codes at the same moments or the bits fall out of step. Codes 0 and 1 announce a new character
 * of 8 or 16 bits, code 2 ends the stream, and phrases are numbered from 3. The units compressed
 * are UTF-16, and decompression returns UTF-16 too.
 */
#include "reportfold/report/lzstring.hpp"

#include <unordered_map>
#include <unordered_set>

#include "orvan/base/utf8.hpp"

namespace orvan::reportfold::report::lzstring {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// Bits go out most significant first into six-bit characters.
class BitWriter {
 public:
  // The low bit of value is sent first, as read() in the decompressor expects, and earlier bits
  // take the higher places of a character. Sending 2 in two bits appends 0, then 1.
  void put(std::uint32_t value, std::uint32_t count, bool low_first) {
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t bit = low_first ? (value >> i) & 1u : value & 1u;
      if (!low_first) value >>= 1;
      val_ = (val_ << 1) | bit;
      // The sixth bit completes a character. val_ is then below 64, so the index cannot reach the
      // padding sign at the end of the alphabet.
      if (position_ == 5) {
        position_ = 0;
        out_ += kAlphabet[val_];
        val_ = 0;
      } else {
        ++position_;
      }
    }
  }
  // Fills the last character with zero bits and writes it. At a character boundary this adds one
  // whole zero character, so the output is never empty. The string is moved out, so this is the
  // writer's last call.
  std::string finish() {
    while (true) {
      val_ <<= 1;
      if (position_ == 5) {
        out_ += kAlphabet[val_];
        break;
      }
      ++position_;
    }
    return std::move(out_);
  }

 private:
  std::uint32_t val_{0};
  std::uint32_t position_{0};
  std::string out_;
};

}  // namespace

// Malformed input turns into U+FFFD. Code points above U+FFFF become a surrogate pair: U+1F600
// less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
std::u16string utf16(std::string_view text) {
  std::u16string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = base::utf8::next_code_point(text, pos).value_or(0xFFFD);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string compress_to_base64(std::string_view text) {
  const std::u16string input = utf16(text);
  std::unordered_map<std::u16string, std::uint32_t> dictionary;
  std::unordered_set<std::u16string> to_create;
  std::u16string w;
  // dict_size starts past the three control codes. enlarge_in counts down the steps until codes
  // need one more bit.
  std::uint32_t enlarge_in = 2, dict_size = 3, num_bits = 2;
  BitWriter bits;
  auto grow = [&] {
    if (--enlarge_in == 0) {
      enlarge_in = 1u << num_bits;
      ++num_bits;
    }
  };
  // The code of w: a new single character goes out literally first.
  auto emit_w = [&] {
    if (auto it = to_create.find(w); it != to_create.end()) {
      const std::uint32_t unit = w[0];
      if (unit < 256) {
        bits.put(0, num_bits, false);
        bits.put(unit, 8, false);
      } else {
        bits.put(1, num_bits, false);
        bits.put(unit, 16, false);
      }
      // A new character counts twice, here and at the end, because the decoder too adds two
      // entries for it.
      grow();
      to_create.erase(it);
    } else {
      bits.put(dictionary[w], num_bits, false);
    }
    grow();
  };
  for (char16_t c : input) {
    std::u16string cs(1, c);
    if (!dictionary.count(cs)) {
      // The character gets its number at once but stays in to_create until it has been written out
      // literally.
      dictionary.emplace(cs, dict_size++);
      to_create.insert(cs);
    }
    std::u16string wc = w + c;
    // While the longer phrase is known, nothing is written; w grows to the longest match.
    if (dictionary.count(wc)) {
      w = std::move(wc);
      continue;
    }
    emit_w();
    dictionary.emplace(std::move(wc), dict_size++);
    w = std::move(cs);
  }
  if (!w.empty()) emit_w();
  // For the input "A" the stream is 2 + 8 bits for the literal and 3 for this end mark. These 13
  // bits fill three characters, and one padding sign follows.
  bits.put(2, num_bits, false);
  std::string out = bits.finish();
  switch (out.size() % 4) {
    case 1:
      out += "===";
      break;
    case 2:
      out += "==";
      break;
    case 3:
      out += "=";
      break;
    default:
      break;
  }
  return out;
}

// Gives no value for empty input or a code outside the dictionary, and an empty string when the
// stream breaks off before its end mark.
std::optional<std::u16string> decompress_from_base64(std::string_view input) {
  auto value_of = [&](std::size_t i) -> std::uint32_t {
    // Reading past the end, or meeting a foreign character, yields zero bits. The padding sign has
    // index 64, whose low six bits are zero as well.
    if (i >= input.size()) return 0;
    auto p = kAlphabet.find(input[i]);
    return p == std::string_view::npos ? 0 : static_cast<std::uint32_t>(p);
  };
  if (input.empty()) return std::nullopt;
  // Three filler entries hold the places of the control codes, so the first character gets number
  // 3 as in the compressor.
  std::vector<std::u16string> dictionary{u"\x00", u"\x01", u"\x02"};
  // These are the compressor's counters after its first character, which has used up the initial
  // two steps.
  std::uint32_t enlarge_in = 4, num_bits = 3;
  std::uint32_t val = value_of(0), position = 32;
  std::size_t index = 1;
  auto read = [&](std::uint32_t count) {
    std::uint32_t out = 0;
    for (std::uint32_t power = 0; power < count; ++power) {
      std::uint32_t bit = (val & position) ? 1 : 0;
      position >>= 1;
      if (position == 0) {
        position = 32;
        val = value_of(index++);
      }
      out |= bit << power;
    }
    return out;
  };
  std::u16string c;
  switch (read(2)) {
    case 0:
      c = std::u16string(1, static_cast<char16_t>(read(8)));
      break;
    case 1:
      c = std::u16string(1, static_cast<char16_t>(read(16)));
      break;
    default:
      return std::u16string();
  }
  dictionary.push_back(c);
  std::u16string w = c, result = c;
  while (true) {
    if (index > input.size()) return std::u16string();
    std::uint32_t code = read(num_bits);
    if (code == 0 || code == 1) {
      dictionary.emplace_back(1, static_cast<char16_t>(read(code == 0 ? 8 : 16)));
      // The literal is now an ordinary entry, and the code is pointed at it so that the steps
      // below serve both cases.
      code = static_cast<std::uint32_t>(dictionary.size() - 1);
      --enlarge_in;
    } else if (code == 2) {
      return result;
    }
    if (enlarge_in == 0) {
      enlarge_in = 1u << num_bits;
      ++num_bits;
    }
    std::u16string entry;
    if (code < dictionary.size()) {
      entry = dictionary[code];
    } else if (code == dictionary.size()) {
      // The code names the phrase the compressor had only just added, which must be the previous
      // one plus its own first character. In "aaa" the second code is 4 while the dictionary holds
      // entries 0 to 3, so the entry is "aa".
      entry = w + w[0];
    } else {
      return std::nullopt;
    }
    result += entry;
    dictionary.push_back(w + entry[0]);
    --enlarge_in;
    w = std::move(entry);
    if (enlarge_in == 0) {
      enlarge_in = 1u << num_bits;
      ++num_bits;
    }
  }
}

}  // namespace orvan::reportfold::report::lzstring
