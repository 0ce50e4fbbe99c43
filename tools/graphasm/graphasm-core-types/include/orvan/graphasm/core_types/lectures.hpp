// The read set as the k-mer stages see it: sequences 0 .. len-1 (the reads of all libraries,
// possibly followed by the previous K's contigs), read range by range.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvan::graphasm::core_types {

// The sequences, shared read-only by every view and reader.
using Stock = std::vector<std::string>;

class Lecteur {
 public:
  Lecteur(std::shared_ptr<const Stock> stock, std::size_t debut, std::size_t fin)
      : stock_(std::move(stock)), suivant_(debut), fin_(fin) {}
  // The index of the next sequence, its bases copied into `tampon`; absent at the end of the range.
  std::optional<std::size_t> lire(std::string& tampon);
  // The sequence texts of the range, one by one.
  std::vector<std::string> chaines();

 private:
  std::shared_ptr<const Stock> stock_;
  std::size_t suivant_, fin_;
};

// Pairs (first + j, m + first + j), the second mate reverse-complemented when asked.
class LecteurPaires {
 public:
  LecteurPaires(std::shared_ptr<const Stock> stock, std::size_t debut, std::size_t fin, std::size_t m, bool inverser)
      : stock_(std::move(stock)), j_(debut), fin_(fin), m_(m), inverser_(inverser) {}
  std::optional<std::pair<std::string, std::string>> next();

 private:
  std::shared_ptr<const Stock> stock_;
  std::size_t j_, fin_, m_;
  bool inverser_;
};

class Source {
 public:
  Source() : stock_(std::make_shared<Stock>()) {}
  explicit Source(Stock sequences)
      : stock_(std::make_shared<const Stock>(std::move(sequences))), fin_(stock_->size()) {}
  std::size_t len() const { return fin_; }
  Lecteur lecteur(std::size_t debut, std::size_t fin) const;
  // A view of the whole source.
  Source vue() const { return *this; }
  LecteurPaires paires(std::size_t debut, std::size_t fin, std::size_t m, bool inverser) const;

 private:
  std::shared_ptr<const Stock> stock_;
  std::size_t fin_ = 0;
};

// Reverse complement of A/C/G/T text (other bytes become N).
std::string complement_inverse(const std::string& s);

}  // namespace orvan::graphasm::core_types
