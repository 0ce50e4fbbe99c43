#include "orvan/graphasm/core_types/lectures.hpp"

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::core_types {

std::optional<std::size_t> Lecteur::lire(std::string& tampon) {
  if (suivant_ >= fin_) return std::nullopt;
  tampon.assign((*stock_)[suivant_]);
  return suivant_++;
}

std::vector<std::string> Lecteur::chaines() {
  std::vector<std::string> out;
  std::string s;
  while (lire(s)) out.push_back(s);
  return out;
}

Lecteur Source::lecteur(std::size_t debut, std::size_t fin) const {
  if (!(debut <= fin && fin <= fin_)) abandon("assertion failed: debut <= fin && fin <= self.fin");
  return Lecteur(stock_, debut, fin);
}

LecteurPaires Source::paires(std::size_t debut, std::size_t fin, std::size_t m, bool inverser) const {
  if (!(debut <= fin && m + fin <= fin_)) abandon("assertion failed: debut <= fin && n1 + fin <= self.fin");
  return LecteurPaires(stock_, debut, fin, m, inverser);
}

std::optional<std::pair<std::string, std::string>> LecteurPaires::next() {
  if (j_ >= fin_) return std::nullopt;
  std::pair<std::string, std::string> p{(*stock_)[j_], (*stock_)[m_ + j_]};
  if (inverser_) p.second = complement_inverse(p.second);
  ++j_;
  return p;
}

std::string complement_inverse(const std::string& s) {
  std::string r(s.size(), 'N');
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[s.size() - 1 - i];
    r[i] = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : 'N';
  }
  return r;
}

}  // namespace orvan::graphasm::core_types
