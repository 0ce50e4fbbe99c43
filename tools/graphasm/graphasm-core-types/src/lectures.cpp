#include "orvan/graphasm/core_types/lectures.hpp"

#include <algorithm>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::core_types {

namespace {
unsigned code_de(char c) {
  switch (c) {
    case 'A':
    case 'a':
      return 0;
    case 'C':
    case 'c':
      return 1;
    case 'G':
    case 'g':
      return 2;
    default:
      return 3;
  }
}
bool est_acgt(char c) {
  switch (c) {
    case 'A':
    case 'C':
    case 'G':
    case 'T':
    case 'a':
    case 'c':
    case 'g':
    case 't':
      return true;
    default:
      return false;
  }
}
}  // namespace

void Paquet::ecrire_dans(std::uint64_t debut, std::uint64_t fin, std::string& tampon) const {
  tampon.clear();
  tampon.reserve(fin - debut);
  for (std::uint64_t p = debut; p < fin; ++p) tampon.push_back("ACGT"[code_a(p)]);
  for (auto it = std::lower_bound(positions_n.begin(), positions_n.end(), debut); it != positions_n.end() && *it < fin;
       ++it)
    tampon[*it - debut] = 'N';
}

Lectures Lectures::avec_capacite(std::size_t lectures, std::uint64_t nucleotides) {
  Lectures l;
  l.p_->debuts.reserve(lectures + 1);
  l.p_->mots.reserve((nucleotides + 31) / 32);
  return l;
}

void Lectures::pousser(std::string_view octets) {
  Paquet& p = *p_;
  const std::uint64_t dernier = p.debuts.back();
  for (std::size_t i = 0; i < octets.size(); ++i) {
    const std::uint64_t pos = dernier + i;
    if (pos / 32 >= p.mots.size()) p.mots.push_back(0);
    p.mots[pos / 32] |= std::uint64_t{code_de(octets[i])} << (2 * (pos % 32));
    if (!est_acgt(octets[i])) p.positions_n.push_back(pos);
  }
  p.debuts.push_back(dernier + octets.size());
}

void Lectures::tronquer(std::size_t n) {
  Paquet& p = *p_;
  if (n >= p.len()) return;
  const std::uint64_t fin = p.debuts[n];
  p.debuts.resize(n + 1);
  p.mots.resize((fin + 31) / 32);
  if (fin % 32 != 0) p.mots.back() &= (std::uint64_t{1} << (2 * (fin % 32))) - 1;
  p.positions_n.erase(std::lower_bound(p.positions_n.begin(), p.positions_n.end(), fin), p.positions_n.end());
}

std::vector<std::pair<std::size_t, std::size_t>> Source::tranches(std::size_t t) const {
  std::vector<std::pair<std::size_t, std::size_t>> r;
  if (t == 0) abandon("assertion failed: tranches of zero sequences");
  for (std::size_t d = 0; d < fin_; d += t) r.emplace_back(d, std::min(d + t, fin_));
  return r;
}

void Source::lire(std::size_t i, std::string& tampon) const {
  if (i >= stockees_) {
    tampon.assign((*extras_)[i - stockees_]);
  } else if (paquet_) {
    paquet_->ecrire_dans(paquet_->debuts[i], paquet_->debuts[i + 1], tampon);
  } else {
    tampon.assign((*stock_)[i]);
  }
}

std::optional<std::size_t> Lecteur::lire(std::string& tampon) {
  if (suivant_ >= fin_) return std::nullopt;
  source_.lire(suivant_, tampon);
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
  return Lecteur(*this, debut, fin);
}

LecteurPaires Source::paires(std::size_t debut, std::size_t fin, std::size_t n1, bool inverser) const {
  if (!(debut <= fin && n1 + fin <= fin_)) abandon("assertion failed: debut <= fin && n1 + fin <= self.fin");
  return LecteurPaires(Lecteur(*this, debut, fin), Lecteur(*this, debut + n1, fin + n1), inverser);
}

std::optional<std::pair<std::string, std::string>> LecteurPaires::next() {
  const bool a = r1_.lire(t1_).has_value();
  const bool b = r2_.lire(t2_).has_value();
  if (a != b) abandon("assertion `left == right` failed: mates of a pair");
  if (!a) return std::nullopt;
  if (inverser_) t2_ = complement_inverse(t2_);
  return std::pair{t1_, t2_};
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
