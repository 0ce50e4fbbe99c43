/*
 * Turns a list of command steps into a shell script and a YAML file, reads one key of such a YAML
 * file back, and splits FASTA sequences at runs of N. Each step's program and arguments reach the
 * script through texte() and the YAML through yaml_scalaire(), whose quoting keeps a string from
 * being read as a boolean, number or date. del_after_precedents() is a line scanner, not a YAML
 * parser: it relies on the exact indentation and quoting that yaml_liste() and yaml_scalaire()
 * write, so these must change together. Output text is built whole in memory, then handed to one
 * write_file_atomic() call.
 */
#include "orvan/graphasm/driver/pipeline.hpp"

#include <fstream>
#include <sstream>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/graphasm/driver/python.hpp"

namespace orvan::graphasm::driver {

namespace fs = std::filesystem;

// The path is the shell command true, which does nothing and succeeds, so such a step does not
// stop a script running under set -e.
Commande Commande::vide(std::string stage, std::string short_name) {
  Commande c;
  c.stage = std::move(stage);
  c.path = "true";
  c.short_name = std::move(short_name);
  return c;
}

std::string Commande::texte() const {
  std::string t = path;
  for (const auto& a : args) t += " " + a;
  return t;
}

// Unlike texte(), this keeps the borders between arguments visible: path a with the single
// argument "b c" gives ['a', 'b c'].
std::string Commande::repr_liste() const {
  std::vector<std::string> tout{path};
  tout.insert(tout.end(), args.begin(), args.end());
  return python::repr_liste_str(tout);
}

void ecrire_sh(const std::vector<Commande>& etapes, const fs::path& chemin) {
  // With set -e the shell stops at the first failing command, so a later step does not run on
  // results that were never made.
  std::string t = "set -e\n";
  for (const auto& e : etapes) t += e.texte() + "\n";
  base::write_file_atomic(chemin, t);
}

void yaml_liste(std::string_view cle, const std::vector<std::string>& elements, std::string& texte) {
  // An empty list needs an explicit [], because a key with nothing after it reads as null in YAML.
  if (elements.empty()) {
    texte += "  " + std::string(cle) + ": []\n";
    return;
  }
  texte += "  " + std::string(cle) + ":\n";
  for (const auto& e : elements) texte += "  - " + yaml_scalaire(e) + "\n";
}

void ecrire_yaml(const std::vector<Commande>& etapes, const fs::path& chemin) {
  std::string t;
  for (const auto& e : etapes) {
    // The dash opens a new entry, and the keys below are indented by two spaces to line up with
    // STAGE. Keys are in byte order, capitals first.
    t += "- STAGE: " + yaml_scalaire(e.stage) + "\n";
    yaml_liste("args", e.args, t);
    t += "  config_dir: " + yaml_scalaire(e.config_dir) + "\n";
    yaml_liste("del_after", e.del_after, t);
    t += "  output_files: []\n";
    t += "  path: " + yaml_scalaire(e.path) + "\n";
    t += "  short_name: " + yaml_scalaire(e.short_name) + "\n";
  }
  base::write_file_atomic(chemin, t);
}

namespace {

bool chiffre(char c) { return c >= '0' && c <= '9'; }

// An empty string passes. ressemble_nombre() needs this for .5 and 5., where one side of the point
// is empty.
bool que(std::string_view s, bool souligne) {
  for (char c : s)
    if (!chiffre(c) && !(souligne && c == '_')) return false;
  return true;
}

// The sign is required, as in YAML 1.1 floats: +3 passes, while 3 and a bare + do not.
bool exposant_valide(std::string_view x) {
  return x.size() >= 2 && (x[0] == '+' || x[0] == '-') && que(x.substr(1), false);
}

// Answering true only adds quotes around a string, so loose matches do no harm: --5 passes too,
// since any run of leading signs is skipped.
bool ressemble_nombre(std::string_view s) {
  std::size_t k = 0;
  while (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
  const std::string_view r = s.substr(k);
  if (!r.empty() && chiffre(r[0]) && que(r, true)) return true;
  if (r.size() >= 2 && (r.substr(0, 2) == "0x" || r.substr(0, 2) == "0b")) return true;
  // The exponent is cut off before the point is looked for. In 1.5e+3, m is 1.5 and x is +3, so it
  // counts as a number; 1.5e3 lacks the exponent sign and 1e5 lacks a point, so both stay plain.
  const std::size_t e = r.find_first_of("eE");
  const std::string_view m = r.substr(0, e);
  const bool avec_x = e != std::string_view::npos;
  const std::string_view x = avec_x ? r.substr(e + 1) : std::string_view{};
  const std::size_t point = m.find('.');
  if (point != std::string_view::npos && que(m.substr(0, point), true) && que(m.substr(point + 1), true)) {
    const bool x_ok = !avec_x || exposant_valide(x);
    if (point > 0 && x_ok) return true;
    // The size test keeps a lone point out: it has no digit on either side and stays text.
    if (point == 0 && m.size() > 1 && x_ok) return true;
  }
  for (const char* f : {".inf", ".Inf", ".INF", ".nan", ".NaN", ".NAN"})
    if (r == f) return true;
  return false;
}

}  // namespace

// Tests run in turn and can only switch quoting on, never off. A string that passes them all is
// returned unchanged; otherwise it comes back in single quotes.
std::string yaml_scalaire(std::string_view s) {
  bool quoter = false;
  static const char* const speciaux[] = {"~",  "=",    "<<",   "yes",  "Yes",   "YES",   "no",    "No",
                                         "NO", "true", "True", "TRUE", "false", "False", "FALSE", "on",
                                         "On", "ON",   "off",  "Off",  "OFF",   "null",  "Null",  "NULL"};
  if (s.empty()) quoter = true;
  for (const char* w : speciaux)
    if (s == w) quoter = true;
  if (!quoter && ressemble_nombre(s)) quoter = true;
  // Four digits and a dash look like the start of a date, so 2024-01-02 is quoted.
  if (!quoter && s.size() >= 8 && chiffre(s[0]) && chiffre(s[1]) && chiffre(s[2]) && chiffre(s[3]) && s[4] == '-')
    quoter = true;
  if (!quoter && !s.empty()) {
    const char c = s[0];
    if (std::string_view("#,[]{}&*!|>'\"%@`").find(c) != std::string_view::npos || c == ' ') quoter = true;
    // These three mark structure only when alone or followed by a space, so an option such as -o
    // stays plain.
    if ((c == '-' || c == ':' || c == '?') && (s.size() == 1 || s[1] == ' ')) quoter = true;
    if (s.back() == ' ' || s.back() == ':') quoter = true;
    // Inside a plain scalar, a colon then a space starts a mapping and a space then # starts a
    // comment. Without the space, as in a:b or a#b, they are ordinary text.
    if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) quoter = true;
  }
  if (!quoter) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto u = static_cast<unsigned char>(s[i]);
      if (u < 0x20 || u == 0x7F) quoter = true;
      // U+0080 to U+009F are the two bytes C2 80 to C2 9F.
      if (u == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
          static_cast<unsigned char>(s[i + 1]) <= 0x9F)
        quoter = true;
    }
  }
  if (!quoter) return std::string(s);
  // Within single quotes the quote itself is the only character to escape, by doubling it: it's
  // becomes 'it''s'.
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Collects the del_after items of all steps into one list, in file order and with duplicates kept.
// A file that is absent, unreadable or not valid UTF-8 gives an empty list, not an error.
std::vector<std::string> del_after_precedents(const fs::path& chemin) {
  std::string texte;
  {
    // An earlier run's file only: a FIFO there would hold the run for good, a device give what it
    // gives (the file written at the end replaces either).
    if (!base::regular_file_at(chemin)) return {};
    std::ifstream in(chemin, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return {};
    texte = ss.str();
  }
  if (!base::utf8::is_valid(texte)) return {};
  std::vector<std::string> out;
  bool dedans = false;
  constexpr std::string_view CLE = "  del_after:";
  for (std::size_t i = 0; i < texte.size();) {
    std::size_t j = texte.find('\n', i);
    if (j == std::string::npos) j = texte.size();
    std::string_view l = std::string_view(texte).substr(i, j - i);
    i = j + 1;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    // The prefix also matches the empty form with []. That switches dedans on, and the next line,
    // not being an item, switches it off again.
    const bool entete = l.substr(0, CLE.size()) == CLE;
    // Item lines outside a del_after list, such as those under args, end here and are ignored.
    if (!dedans || entete) {
      dedans = entete;
      continue;
    }
    if (l.size() < 4) {
      dedans = false;
    } else if (l.substr(0, 4) == "  - ") {
      std::string item(base::utf8::trim(l.substr(4)));
      if (item.size() >= 2 && item.front() == '\'' && item.back() == '\'') {
        std::string net;
        // Undoes the quoting of yaml_scalaire(): the outer quotes are skipped and, after a quote
        // is copied, its twin is jumped over, so 'it''s' gives it's.
        for (std::size_t k = 1; k + 1 < item.size(); ++k) {
          net += item[k];
          if (item[k] == '\'' && k + 2 < item.size() && item[k + 1] == '\'') ++k;
        }
        item = net;
      }
      out.push_back(item);
    } else {
      dedans = false;
    }
  }
  return out;
}

// The test is on the text of the path alone. Any .. component is refused, even in a/../b, which
// would come back inside the folder.
bool supprime_dans_la_sortie(const std::string& entree) {
  const fs::path p(entree);
  if (entree.empty() || p.is_absolute()) return false;
  for (const auto& piece : p)
    if (piece == "..") return false;
  return true;
}

// Writes broken_scaffolds.fasta only if at least one run of three or more N was found. A missing
// input is a silent no-op, but the misc folder is created as soon as the input exists.
void etape_cassure(const fs::path& scaffolds, const fs::path& misc) {
  std::error_code ec;
  if (!fs::is_regular_file(scaffolds, ec)) return;
  fs::create_directories(misc);
  const std::string texte = base::utf8::decode_lossy(base::read_file(scaffolds));
  struct Fiche {
    std::string nom, sequence;
  };
  std::vector<Fiche> fiches;
  for (std::size_t i = 0; i < texte.size();) {
    std::size_t j = texte.find('\n', i);
    if (j == std::string::npos) j = texte.size();
    const std::string_view l = base::utf8::trim_end(std::string_view(texte).substr(i, j - i));
    i = j + 1;
    if (l.empty()) continue;
    if (l[0] == '>') {
      fiches.push_back({std::string(base::utf8::trim(l)), {}});
    } else if (!fiches.empty()) {
      fiches.back().sequence += base::utf8::trim(l);
    }
  }
  bool casse = false;
  std::string sortie;
  auto ajouter = [&](const std::string& premier, const std::string& reste, std::size_t c, std::string_view seq) {
    sortie += premier + "_" + std::to_string(c) + " " + reste + "\n";
    for (std::size_t k = 0; k < seq.size(); k += 60) sortie += std::string(seq.substr(k, 60)) + "\n";
  };
  for (const auto& f : fiches) {
    const auto mots = base::utf8::split_whitespace(f.nom);
    const std::string premier = mots.empty() ? "" : std::string(mots[0]);
    std::string reste;
    for (std::size_t k = 1; k < mots.size(); ++k) reste += (k > 1 ? " " : "") + std::string(mots[k]);
    const std::string_view s = f.sequence;
    const std::size_t n = s.size();
    // c numbers the pieces from 1, p is the start of the current piece and i is where the search
    // resumes. ACGNNNTT gives ACG as _1 and TT as _2.
    std::size_t c = 1, p = 0, i = 0;
    while (i < n) {
      const std::size_t debut = s.find('N', i);
      if (debut == std::string_view::npos) break;
      std::size_t e = debut;
      while (e < n && s[e] == 'N') ++e;
      i = e + 1;
      // Shorter runs leave p alone, so their N stay inside the piece.
      if (e - debut >= 3) {
        casse = true;
        // A run at the very start, or right after a cut, leaves nothing before it; no empty record
        // is written and no number is used up.
        if (debut != p) ajouter(premier, reste, c++, s.substr(p, debut - p));
        p = e;
      }
    }
    if (p < n) ajouter(premier, reste, c, s.substr(p));
  }
  if (!casse) return;
  base::write_file_atomic(misc / "broken_scaffolds.fasta", sortie);
}

}  // namespace orvan::graphasm::driver
