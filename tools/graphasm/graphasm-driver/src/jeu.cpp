/*
 * Describes, checks and measures the input read files, and writes their description as YAML and as
 * journal lines. Content passes through a chain: Source reads and inflates bytes, FluxSource
 * offers them as a stream, Lecteur gives decoded lines with look-ahead, and longueurs parses these
 * into record lengths. verifier asks longueurs for one record to test the format, while
 * longueur_max asks for up to 10000 to estimate the read length. Parsing errors travel as text
 * with a {FILE} mark, filled in just before they reach the journal.
 */
#include "orvan/graphasm/driver/jeu.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "orvan/base/fastx.hpp"
#include "orvan/base/gzip_inflate.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/graphasm/driver/journal.hpp"
#include "orvan/graphasm/driver/python.hpp"

namespace orvan::graphasm::driver {

namespace fs = std::filesystem;

// Single reads leave the switch and share the final return, so the function has a result for a
// value outside the enumeration too.
std::string_view libelle(TypeLectures t) {
  switch (t) {
    case TypeLectures::Gauche:
      return "left reads";
    case TypeLectures::Droite:
      return "right reads";
    case TypeLectures::Seule:
      break;
  }
  return "single reads";
}

// Builds the library from groups of paths, made absolute against dossier; no groups gives nullopt.
// One left or right group is enough for "paired-end" with orientation "fr", and only an all-single
// list gives "single" without orientation.
std::optional<Bibliotheque> Bibliotheque::depuis(
    const std::vector<std::pair<TypeLectures, std::vector<std::string>>>& lectures, const std::string& dossier) {
  if (lectures.empty()) return std::nullopt;
  Bibliotheque b;
  bool toutes_seules = true;
  for (const auto& [t, chemins] : lectures) {
    if (t != TypeLectures::Seule) toutes_seules = false;
    std::vector<std::string> abs;
    for (const auto& c : chemins) abs.push_back(python::abspath(c, dossier));
    b.entrees.emplace_back(t, std::move(abs));
  }
  b.type = toutes_seules ? "single" : "paired-end";
  if (!toutes_seules) b.orientation = "fr";
  return b;
}

// Several groups of the same type are joined in their order of entry.
std::vector<std::string> Bibliotheque::de_type(TypeLectures t) const {
  std::vector<std::string> out;
  for (const auto& [k, chemins] : entrees)
    if (k == t) out.insert(out.end(), chemins.begin(), chemins.end());
  return out;
}

std::vector<std::string> Bibliotheque::fichiers() const {
  std::vector<std::string> out;
  for (const auto& e : entrees) out.insert(out.end(), e.second.begin(), e.second.end());
  return out;
}

namespace jeu {

namespace {

// Changes ASCII letters alone, whatever the locale; the bytes of multi-byte characters pass
// unchanged.
std::string en_minuscules(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool finit_par(std::string_view s, std::string_view f) {
  // The size test comes first because the subtraction would wrap around for a name shorter than
  // the ending.
  return s.size() >= f.size() && s.substr(s.size() - f.size()) == f;
}

// Counts code points, not bytes: "é" is two bytes in UTF-8 and counts once. next_code_point moves
// i forward.
std::size_t nb_caracteres(std::string_view s) {
  std::size_t n = 0, i = 0;
  while (i < s.size()) {
    (void)base::utf8::next_code_point(s, i);
    ++n;
  }
  return n;
}

// Bytes of a plain file, or of every member of a compressed one (block-compressed files, the
// trimmer's among them, are many members end to end), its end by the shared rule: zero padding
// after the last member is no data, any other byte there an error.
class Source {
 public:
  Source(int fd, bool gzip) : fd_(fd), gzip_(gzip) {}
  // The Source owns the descriptor from construction on. Copying is deleted below because two
  // copies would close the same number twice.
  ~Source() { ::close(fd_); }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Bytes read into `out` (0 at the end), or -1 with `erreur` set.
  long lire(char* out, std::size_t taille, std::string& erreur) {
    if (!gzip_) return brut(out, taille, erreur);
    if (fini_) return 0;
    z_.next_out = reinterpret_cast<unsigned char*>(out);
    z_.avail_out = taille;
    // Runs until at least one byte comes out. A step can consume input, such as a gzip header, and
    // yield nothing; returning 0 then would be taken for the end of the file.
    while (z_.avail_out == taille) {
      // The input buffer is refilled only once used up, as a new read overwrites it. An empty read
      // sets fin_entree_, which tells the inflater that no more input will come.
      if (z_.avail_in == 0 && !fin_entree_) {
        const long n = brut(entree_, sizeof entree_, erreur);
        if (n < 0) return -1;
        fin_entree_ = n == 0;
        z_.next_in = reinterpret_cast<const unsigned char*>(entree_);
        z_.avail_in = static_cast<std::size_t>(n);
      }
      const base::GzipMembers::Result r = z_.run(fin_entree_);
      if (r == base::GzipMembers::Result::end) {
        // Bytes produced by this last step are still returned; the flag makes the next call return
        // 0.
        fini_ = true;
        break;
      }
      if (r == base::GzipMembers::Result::failed) {
        erreur = z_.failure() == base::GzipMembers::Failure::truncated
                     ? "compressed file ended before the end-of-stream marker was reached"
                     : std::string("invalid gzip data: ") + z_.message();
        return -1;
      }
    }
    return static_cast<long>(taille - z_.avail_out);
  }

 private:
  long brut(char* out, std::size_t taille, std::string& erreur) {
    while (true) {
      const ssize_t n = ::read(fd_, out, taille);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      erreur = std::strerror(errno);
      return -1;
    }
  }

  int fd_;
  bool gzip_;
  bool fin_entree_ = false;
  bool fini_ = false;
  base::GzipMembers z_;
  char entree_[32 * 1024];
};

// The Source as a stream for the shared line reader; its failure's text travels as the error.
class FluxSource final : public base::InputStream {
 public:
  explicit FluxSource(std::unique_ptr<Source> s) : source_(std::move(s)) {}
  // Turns the -1 of Source into an exception, the way an error can pass through the line reader;
  // Lecteur::haut catches it and makes it text again.
  std::size_t read(char* buffer, std::size_t n) override {
    std::string erreur;
    const long k = source_->lire(buffer, n, erreur);
    if (k < 0) throw base::Error(erreur);
    lus_ += static_cast<std::uint64_t>(k);
    return static_cast<std::size_t>(k);
  }
  std::uint64_t raw_bytes_read() const override { return lus_; }

 private:
  std::unique_ptr<Source> source_;
  std::uint64_t lus_ = 0;
};

// Lines with one line of look-ahead, cut by the shared line reader: a line ends at an LF, a CR LF
// or a lone CR (old Mac files), which is not part of it.
class Lecteur {
 public:
  // `chemin` names the file when its lines are refused (old Mac lines joined to LF ones).
  Lecteur(std::unique_ptr<Source> s, const std::string& chemin)
      : lignes_(std::make_unique<FluxSource>(std::move(s)), 8 * 1024) {
    lignes_.refuse_joined_line_ends(chemin);
  }

  // The pending line (read when none is pending), or nothing with `erreur` set; at the end of the
  // file, the pending line is none and `fin` is true.
  const std::string* haut(std::string& erreur) {
    // Reads a line only when none is pending, so repeated calls return the same line until prendre
    // drops it. fin() can become true only through this call, so callers call haut first and then
    // test fin().
    if (!attente_ && !fin_) {
      std::string_view ligne;
      try {
        fin_ = !lignes_.next(ligne);
      } catch (const base::Error& e) {
        erreur = e.what();
        return nullptr;
      }
      if (!fin_) attente_ = base::utf8::decode_lossy(ligne);
    }
    // At the end an empty string is returned, which looks just like a blank line; fin() tells them
    // apart. A null pointer is kept for errors.
    return fin_ ? &vide_ : &*attente_;
  }
  bool fin() const { return fin_; }
  void prendre() { attente_.reset(); }

 private:
  base::LineReader lignes_;
  std::optional<std::string> attente_;
  bool fin_ = false;
  const std::string vide_;
};

}  // namespace

// Splits off the last extension, dot included: "a/reads.fq.gz" gives "a/reads.fq" and ".gz".
// Leading dots of the file name do not count, so ".reads" has no extension, and neither has
// "run.1/reads", whose last dot lies in the folder part.
std::pair<std::string, std::string> decouper_ext(std::string_view chemin) {
  const std::size_t sep = chemin.rfind('/');
  std::size_t debut = sep == std::string_view::npos ? 0 : sep + 1;
  std::size_t i = debut;
  while (i < chemin.size() && chemin[i] == '.') ++i;
  const std::size_t point = chemin.rfind('.');
  if (point == std::string_view::npos || point < i) return {std::string(chemin), ""};
  return {std::string(chemin.substr(0, point)), std::string(chemin.substr(point))};
}

std::optional<std::string> type_de_fichier(std::string_view nom) {
  auto [tige, ext] = decouper_ext(en_minuscules(nom));
  // One compression ending is peeled off to reach the real type: "R1.FASTQ.GZ" is lowered, loses
  // ".gz" and is judged by ".fastq".
  if (ext == ".gz" || ext == ".gzip") ext = decouper_ext(tige).second;
  if (ext == ".fastq" || ext == ".fq") return "fastq";
  for (const char* e : {".fasta", ".fa", ".fas", ".seq", ".fsa", ".fna", ".ffn", ".frn"})
    if (ext == e) return "fasta";
  if (ext == ".bam") return "bam";
  if (ext == ".sra") return "sra";
  return std::nullopt;
}

// Returns the lengths of the first n records at most, or an error text. Reading stops at the n-th
// record, so what follows is not checked. A file without a line gives an empty list, not an error.
// Types other than "fastq" are read as FASTA.
std::variant<std::vector<std::uint64_t>, std::string> longueurs(const std::string& chemin, std::string_view type,
                                                                std::size_t n) {
  int fd;
  try {
    fd = base::open_input_descriptor(chemin, base::InputReads::repeatedly);
  } catch (const base::InputError& e) {
    return e.reason;
  }
  const std::string bas = en_minuscules(chemin);
  Lecteur lecteur(std::make_unique<Source>(fd, finit_par(bas, ".gz") || finit_par(bas, ".gzip")), chemin);
  std::vector<std::uint64_t> out;
  std::string err;
  const bool fastq = type == "fastq";
  while (out.size() < n) {
    const std::string* l = lecteur.haut(err);
    if (l == nullptr) return err;
    if (lecteur.fin()) break;
    const std::string entete(base::utf8::trim(*l));
    lecteur.prendre();
    if (fastq) {
      if (entete.empty() || entete[0] != '@') return std::string("{FILE} is not a valid FASTQ file");
      std::size_t s = 0;
      // A sequence may span several lines; their lengths add up until a line starting with '+',
      // which is left pending for the test below.
      while (true) {
        l = lecteur.haut(err);
        if (l == nullptr) return err;
        if (lecteur.fin() || (!l->empty() && (*l)[0] == '+')) break;
        s += nb_caracteres(base::utf8::trim(*l));
        lecteur.prendre();
      }
      if (lecteur.fin() || l->empty() || (*l)[0] != '+') return std::string("{FILE} is not a valid FASTQ file");
      lecteur.prendre();
      std::size_t q = 0;
      // Quality lines are taken by length, not by their first character, since '@' is also a valid
      // quality. For s = 8, lines of 4 and 4 fill q; the next header "@r2" would make 11, so it
      // stays pending for the next record. Blank lines add 0 and are passed over.
      while (true) {
        l = lecteur.haut(err);
        if (l == nullptr) return err;
        if (lecteur.fin()) break;
        const std::size_t k = nb_caracteres(base::utf8::trim(*l));
        if (q + k > s) break;
        q += k;
        lecteur.prendre();
      }
      if (q != s)
        return std::string(
            "The sequence and quality strings for one of reads have different length in file {FILE}. Please check the "
            "correctness of the file");
      out.push_back(s);
    } else {
      if (entete.empty() || entete[0] != '>') return std::string("{FILE} is not a valid FASTA file");
      std::size_t s = 0;
      // The '>' line that ends this record stays pending and becomes the header of the next: ">a",
      // "ACGT", "AC", ">b" gives 6 for the first.
      while (true) {
        l = lecteur.haut(err);
        if (l == nullptr) return err;
        if (lecteur.fin() || (!l->empty() && (*l)[0] == '>')) break;
        s += nb_caracteres(base::utf8::trim(*l));
        lecteur.prendre();
      }
      out.push_back(s);
    }
  }
  return out;
}

namespace {

std::string remplacer_fichier(std::string message, const std::string& chemin) {
  // Moves past the inserted path after each replacement; a path that itself contains "{FILE}"
  // would otherwise be replaced without end.
  for (std::size_t p = 0; (p = message.find("{FILE}", p)) != std::string::npos; p += chemin.size())
    message.replace(p, 6, chemin);
  return message;
}

}  // namespace

// Returns the longest of the first 10000 records, and 0 if there are none. An unknown extension is
// read as FASTQ, and ".sra" gives a fixed 100 without opening the file.
std::uint64_t longueur_max(const std::string& chemin, Journal& journal) {
  const std::string t = type_de_fichier(chemin).value_or("fastq");
  if (t == "sra") return 100;
  auto r = longueurs(chemin, t, 10000);
  if (auto* e = std::get_if<std::string>(&r)) journal.erreur(remplacer_fichier(*e, chemin) + "\n\n", 255);
  // std::get would throw on the error text; it is reached with lengths only because the journal's
  // error call above does not return.
  const auto& v = std::get<std::vector<std::uint64_t>>(r);
  const std::uint64_t m = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
  journal.info(chemin + ": max reads length: " + std::to_string(m));
  return m;
}

// Checks every file of the library and ends the run at the first problem. Existence and kind are
// tested before content, so that a folder, a FIFO or a device is refused before longueurs opens
// it.
void verifier(const Bibliotheque& b, Journal& journal) {
  static const char* const autorisees[] = {".fq",    ".fastq", ".bam",      ".fq.gz", ".fastq.gz", ".fa",
                                           ".fasta", ".fa.gz", ".fasta.gz", ".gfa",   ".sra"};
  std::string liste_autorisees;
  for (const char* e : autorisees) liste_autorisees += (liste_autorisees.empty() ? "" : ", ") + std::string(e);
  std::vector<std::string> verifies;
  for (const auto& [genre, chemins] : b.entrees) {
    const std::string contexte = std::string(libelle(genre)) + ", library number: 1, library type: " + b.type;
    for (const auto& chemin : chemins) {
      for (char c : chemin)
        if (static_cast<unsigned char>(c) >= 0x80)
          erreur_sans_journal("path contains non-ASCII characters: " + chemin + " (" + contexte + ")", 255);
      std::error_code ec;
      if (!fs::exists(chemin, ec) || fs::is_directory(chemin, ec))
        journal.erreur("file not found: " + chemin + " (" + contexte + ")", 255);
      // The reads are read by this check, by the choice of K and by the assembler: a FIFO, whose
      // bytes come once, cannot serve them all (the second reading waited for a writer for ever),
      // and a device may never end (it was read until the memory ran out). Refused unopened.
      if (const base::SpecialFile kind = base::special_file(chemin);
          base::refused_input(kind, base::InputReads::repeatedly))
        journal.erreur("cannot read " + chemin + ": it is " +
                           base::refused_input_reason(kind, base::InputReads::repeatedly) + " (" + contexte + ")",
                       255);
      const auto [tige1, e1] = decouper_ext(chemin);
      std::string ext = e1;
      // For ".gz" the extension is double: "x.fq.gz" gives ".fq.gz". If that pair is not listed,
      // the extension one step further in is used: "x.fq.foo.gz" also gives ".fq.gz", but
      // type_de_fichier then sees ".foo" and the file is refused as having an incorrect extension.
      if (en_minuscules(e1) == ".gz") {
        const auto [tige2, e2] = decouper_ext(tige1);
        bool connue = false;
        for (const char* a : autorisees)
          if (en_minuscules(e2 + e1) == a) connue = true;
        ext = connue ? e2 + e1 : decouper_ext(tige2).second + e1;
      }
      ext = en_minuscules(ext);
      if (std::find(std::begin(autorisees), std::end(autorisees), ext) == std::end(autorisees))
        journal.erreur("file with reads has unsupported format (only " + liste_autorisees +
                           " are supported): " + chemin + " (" + contexte + ")",
                       255);
      if (ext == ".bam")
        journal.erreur(".bam formats supported only for iontorrent mode: " + chemin + " (" + contexte + ")", 255);
      const auto type = type_de_fichier(chemin);
      if (!type) journal.erreur("incorrect extension of reads file: " + chemin, 255);
      if (*type != "bam" && *type != "sra") {
        // One record is enough to show that the format fits and that the file is not empty.
        auto r = longueurs(chemin, *type, 1);
        if (auto* e = std::get_if<std::string>(&r)) journal.erreur(remplacer_fichier(*e, chemin) + "\n\n", 255);
        if (std::get<std::vector<std::uint64_t>>(r).empty())
          journal.erreur("file is empty: " + chemin + " (" + contexte + ")", 255);
      }
      verifies.push_back(chemin);
    }
  }
  if (b.de_type(TypeLectures::Gauche).size() != b.de_type(TypeLectures::Droite).size())
    journal.erreur(
        "the number of files with left paired reads is not equal to the number of files with right paired reads "
        "(library number: 1, library type: " +
            b.type + ")!",
        255);
  // Paths are compared as text, so the same file reached through a link of another name is not
  // seen as a duplicate.
  for (const auto& c : verifies)
    if (std::count(verifies.begin(), verifies.end(), c) != 1)
      journal.erreur("file " + c + " was specified at least twice", 255);
  if (verifies.empty()) journal.erreur("you should specify at least one file with reads!", 255);
}

// Writes a YAML double-quoted string. Other control bytes become \x and two hex digits: 0x1B gives
// \x1B. The unsigned value matters, as UTF-8 bytes from 0x80 up could be negative as char and
// would then be escaped too.
std::string yaml_dq(std::string_view texte) {
  std::string out = "\"";
  for (char c : texte) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20) {
      static const char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Gives a YAML list of one mapping with sorted keys: the first key opens it with "- " and the
// others are indented by two spaces to line up. Each value brings its own leading space or line
// break, so nothing is added after the colon.
std::string yaml_du_jeu(const Bibliotheque& b) {
  std::vector<std::pair<std::string, std::string>> paires;
  for (const auto& [genre, chemins] : b.entrees) {
    std::string v;
    for (const auto& c : chemins) v += "\n  - " + yaml_dq(c);
    paires.emplace_back(std::string(libelle(genre)), v);
  }
  paires.emplace_back("number", " !!int " + yaml_dq("1"));
  if (b.orientation) paires.emplace_back("orientation", " " + yaml_dq(*b.orientation));
  paires.emplace_back("type", " " + yaml_dq(b.type));
  std::sort(paires.begin(), paires.end());
  std::string out;
  for (std::size_t i = 0; i < paires.size(); ++i)
    out += (i == 0 ? "- " : "  ") + yaml_dq(paires[i].first) + ":" + paires[i].second + "\n";
  return out;
}

void afficher_lectures(const Bibliotheque& b, Journal& journal) {
  journal.info("    Library number: 1, library type: " + b.type);
  if (b.orientation) journal.info("      orientation: " + *b.orientation);
  // nullopt stands for the kinds that TypeLectures lacks, interlaced and merged, which are always
  // "not specified". A group that is present but holds no file is shown as a list instead.
  auto valeur = [&](std::optional<TypeLectures> t) -> std::string {
    if (!t) return "not specified";
    for (const auto& e : b.entrees)
      if (e.first == *t) return python::repr_liste_str(b.de_type(*t));
    return "not specified";
  };
  journal.info("      left reads: " + valeur(TypeLectures::Gauche));
  journal.info("      right reads: " + valeur(TypeLectures::Droite));
  journal.info("      interlaced reads: " + valeur(std::nullopt));
  journal.info("      single reads: " + valeur(TypeLectures::Seule));
  journal.info("      merged reads: " + valeur(std::nullopt));
}

}  // namespace jeu
}  // namespace orvan::graphasm::driver
