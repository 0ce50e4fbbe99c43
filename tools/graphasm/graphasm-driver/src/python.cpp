/*
 * Reproduces Python's text conventions for the driver: writing floats, strings and lists as repr
 * does, reading int and float text, and building absolute and relative paths. The readers check
 * the whole text against the accepted grammar before converting, and return an empty optional
 * instead of a partial value. Path work is done on the text alone, without looking at the disk,
 * except that abspath() may ask for the current folder and the home variable. No state is kept
 * between calls.
 */
#include "orvan/graphasm/driver/python.hpp"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "orvan/base/utf8.hpp"

namespace orvan::graphasm::driver::python {

namespace {

bool chiffre(char c) { return c >= '0' && c <= '9'; }

std::string dossier_courant() {
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// Lexical resolution of ".", ".." and repeated separators of an absolute path.
std::string normaliser(std::string_view chemin) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  while (i <= chemin.size()) {
    std::size_t j = chemin.find('/', i);
    if (j == std::string_view::npos) j = chemin.size();
    std::string_view p = chemin.substr(i, j - i);
    if (p == "..") {
      // At the root there is nothing left to remove, so .. is ignored there: /../a gives /a, and
      // /a/./b//../c gives /a/c.
      if (!pieces.empty()) pieces.pop_back();
    } else if (!p.empty() && p != ".") {
      pieces.push_back(p);
    }
    i = j + 1;
  }
  std::string out;
  for (auto p : pieces) {
    out += '/';
    out += p;
  }
  // No pieces means the root itself. Any other result has no trailing slash.
  return out.empty() ? "/" : out;
}

}  // namespace

std::string repr_float(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // The sign is taken from the sign bit, not from a comparison, so negative zero comes out as
  // -0.0.
  std::string signe = std::signbit(x) ? "-" : "";
  double a = std::fabs(x);
  if (a == 0.0) return signe + "0.0";
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double.
  // They are then laid out again below: 1234.5 arrives as 1.2345e+03 and becomes the digits 12345
  // with e = 3.
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t pe = sci.find('e');
  std::string chiffres;
  for (char c : sci.substr(0, pe))
    if (c != '.') chiffres += c;
  while (chiffres.size() > 1 && chiffres.back() == '0') chiffres.pop_back();
  int e = std::atoi(std::string(sci.substr(pe + 1)).c_str());
  const int n = static_cast<int>(chiffres.size());
  std::string corps;
  // Exponents from -4 to 15 are written in full, others in scientific form with at least two
  // exponent digits: 1e16 gives 1e+16 and 0.00001 gives 1e-05.
  if (e < -4 || e >= 16) {
    corps = chiffres.substr(0, 1);
    if (n > 1) corps += "." + chiffres.substr(1);
    corps += e >= 0 ? "e+" : "e-";
    std::string ex = std::to_string(std::abs(e));
    if (ex.size() < 2) ex = "0" + ex;
    corps += ex;
  } else if (e >= 0) {
    // The point goes after e + 1 digits: 12345 with e = 3 gives 1234.5. With too few digits, zeros
    // fill the gap and .0 marks a float, so 1 with e = 2 gives 100.0.
    if (e + 1 < n) {
      corps =
          chiffres.substr(0, static_cast<std::size_t>(e + 1)) + "." + chiffres.substr(static_cast<std::size_t>(e + 1));
    } else {
      corps = chiffres + std::string(static_cast<std::size_t>(e + 1 - n), '0') + ".0";
    }
  } else {
    // For 0.00012 the digits are 12 and e is -4, so three zeros go between the point and the
    // digits.
    corps = "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + chiffres;
  }
  return signe + corps;
}

std::string repr_str(std::string_view s) {
  const bool simple = s.find('\'') != std::string_view::npos;
  const bool double_ = s.find('"') != std::string_view::npos;
  // Double quotes are used only when the text holds a single quote and no double one. With both
  // present, single quotes stay and the inner ones get a backslash.
  const char q = simple && !double_ ? '"' : '\'';
  std::string out(1, q);
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == q) {
      out += '\\';
      out += c;
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      // Bytes of 0x80 and above are copied as they are, so UTF-8 text stays readable in the
      // output.
      out += c;
    }
  }
  out += q;
  return out;
}

std::string repr_liste_int(const std::vector<std::uint32_t>& valeurs) {
  std::string out = "[";
  for (std::size_t i = 0; i < valeurs.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(valeurs[i]);
  }
  return out + "]";
}

std::string repr_liste_str(const std::vector<std::string>& valeurs) {
  std::string out = "[";
  for (std::size_t i = 0; i < valeurs.size(); ++i) {
    if (i) out += ", ";
    out += repr_str(valeurs[i]);
  }
  return out + "]";
}

// Only a space brings the quotes; an empty string or one with other whitespace comes back
// unchanged.
std::string process_spaces(std::string_view s) {
  if (s.find(' ') == std::string_view::npos) return std::string(s);
  return "\"" + std::string(s) + "\"";
}

// An underscore must have a digit on both sides: 1_000 passes, while _1, 1_ and 1__0 fail. Empty
// text passes, so callers must deal with it themselves.
bool soulignes_valides(std::string_view s) {
  if (s.empty()) return true;
  if (s.front() == '_') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '_') continue;
    if (i == 0 || i + 1 >= s.size() || !chiffre(s[i - 1]) || !chiffre(s[i + 1])) return false;
  }
  return true;
}

// Accepts surrounding whitespace, one sign, and digits with single underscores between them.
// Leading zeros are allowed, and 007 gives 7.
std::optional<std::int64_t> int_(std::string_view s) {
  s = base::utf8::trim(s);
  if (s.empty()) return std::nullopt;
  bool negatif = false;
  if (s.front() == '+' || s.front() == '-') {
    negatif = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (!chiffre(c) && c != '_') return std::nullopt;
  if (!soulignes_valides(s)) return std::nullopt;
  std::uint64_t v = 0;
  constexpr std::uint64_t MAX = 9223372036854775807ULL;
  for (char c : s) {
    if (c == '_') continue;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v never exceeds MAX. With v = 922337203685477580, a next digit
    // of 7 gives exactly MAX and is kept, while 8 is refused. The limit applies before the sign,
    // so the lowest result is -MAX.
    if (v > (MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  const auto r = static_cast<std::int64_t>(v);
  return negatif ? -r : r;
}

std::optional<double> float_(std::string_view brut) {
  std::string s(base::utf8::trim(brut));
  if (s.find('_') != std::string::npos) {
    // Must come before the erase, which removes the evidence: 1_000.5 is read as 1000.5, but 1_.5
    // is refused.
    if (!soulignes_valides(s)) return std::nullopt;
    std::erase(s, '_');
  }
  std::string bas;
  for (char c : s) bas += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  std::size_t k = 0;
  while (k < bas.size() && (bas[k] == '+' || bas[k] == '-')) ++k;
  const std::string reste = bas.substr(k);
  const bool special = reste == "inf" || reste == "nan" || reste == "infinity";
  if (!special) {
    // This filter leaves no letter but e, so hexadecimal forms that strtod would take, such as
    // 0x10, are refused.
    for (char c : s)
      if (!chiffre(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return std::nullopt;
  }
  // The number reader: one optional sign, then a special word or a decimal with an exponent.
  std::size_t i = 0;
  bool negatif = false;
  if (i < bas.size() && (bas[i] == '+' || bas[i] == '-')) negatif = bas[i++] == '-';
  std::string_view r = std::string_view(bas).substr(i);
  if (r == "inf" || r == "infinity") return negatif ? -HUGE_VAL : HUGE_VAL;
  if (r == "nan") return negatif ? -std::nan("") : std::nan("");
  std::size_t j = 0, entiers = 0, fraction = 0;
  while (j < r.size() && chiffre(r[j])) ++j, ++entiers;
  if (j < r.size() && r[j] == '.') {
    ++j;
    while (j < r.size() && chiffre(r[j])) ++j, ++fraction;
  }
  // One digit on either side of the point is enough: 5. and .5 pass, a lone point does not.
  if (entiers == 0 && fraction == 0) return std::nullopt;
  if (j < r.size() && r[j] == 'e') {
    ++j;
    if (j < r.size() && (r[j] == '+' || r[j] == '-')) ++j;
    std::size_t ex = 0;
    while (j < r.size() && chiffre(r[j])) ++j, ++ex;
    if (ex == 0) return std::nullopt;
  }
  // Anything left over refuses the whole text, so 1.5e3.2 does not become 1500.
  if (j != r.size()) return std::nullopt;
  // strtod rounds to nearest, gives infinity on overflow and zero or a subnormal on underflow.
  const std::string texte(r);
  double v = std::strtod(texte.c_str(), nullptr);
  return negatif ? -v : v;
}

// Joins path to base unless path is already absolute, then resolves it. A base that is itself
// relative is placed under the current folder, and if path and base are both empty the result is
// empty.
std::string abspath(std::string_view path, std::string_view base) {
  std::string p(path);
  // The home folder is the one the desktop's user profile names, on every platform the driver
  // runs on (the engine and the desktop pass that variable through); HOME is not read.
  if (p == "~" || p.rfind("~/", 0) == 0) {
    const char* home = std::getenv("USERPROFILE");
    if (home != nullptr && base::utf8::is_valid(home)) {
      std::string h(home);
      while (!h.empty() && h.back() == '/') h.pop_back();
      // Only the ~ is replaced: with home /h/, ~/x gives /h/x. A home of / is trimmed to nothing,
      // so a bare ~ needs the slash put back. If the variable is unset or not valid UTF-8, ~ stays
      // an ordinary name.
      p = h + p.substr(1);
      if (p.empty()) p = "/";
    }
  }
  std::string joint;
  if (!p.empty() && p.front() == '/') {
    joint = p;
  } else {
    joint = std::string(base);
    if (!joint.empty() && joint.back() != '/' && !p.empty()) joint += '/';
    joint += p;
  }
  if (joint.empty()) return {};
  if (joint.front() != '/') {
    const std::string cwd = dossier_courant();
    // With no current folder to build on, the joined path is returned still relative and
    // unresolved.
    if (cwd.empty()) return base::utf8::decode_lossy(joint);
    joint = cwd + "/" + joint;
  }
  return base::utf8::decode_lossy(normaliser(joint));
}

// Drops the common leading pieces, climbs once for each piece left in start, then descends: /a/b/c
// from /a/d gives ../b/c. The leading slash is lost in the split and . and .. are not resolved, so
// both arguments should be absolute and normalised, as abspath() returns them.
std::string relpath(std::string_view path, std::string_view start) {
  auto decouper = [](std::string_view t) {
    std::string s(t);
    for (char& c : s)
      if (c == '\\') c = '/';
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i <= s.size()) {
      std::size_t j = s.find('/', i);
      if (j == std::string::npos) j = s.size();
      if (j > i) pieces.push_back(s.substr(i, j - i));
      i = j + 1;
    }
    return pieces;
  };
  const auto a = decouper(path);
  const auto b = decouper(start);
  std::size_t communs = 0;
  // Pieces compare exactly: names differing in letter case are different folders here.
  while (communs < a.size() && communs < b.size() && a[communs] == b[communs]) ++communs;
  std::string out;
  for (std::size_t i = communs; i < b.size(); ++i) out += out.empty() ? ".." : "/..";
  for (std::size_t i = communs; i < a.size(); ++i) {
    if (!out.empty()) out += '/';
    out += a[i];
  }
  // Equal paths leave nothing to write, and the current folder is then given as a point.
  return out.empty() ? "." : out;
}

}  // namespace orvan::graphasm::driver::python
