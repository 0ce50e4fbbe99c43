// Readers of the search's XML report and of FASTA files.
#include <charconv>
#include <pugixml.hpp>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/mutscan/hitcore.hpp"

namespace orvan::mutscan {

namespace {

std::uint32_t read_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint32_t v = 0;
  for (char c : s)
    if (c < '0' || c > '9') return 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}

double read_f64(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0.0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return 0.0;
  return v;
}

void read_pair(const pugi::xml_node& node, ReportPair& pair) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view name = c.name();
    std::string_view text = c.child_value();
    if (name == "Hsp_qseq")
      pair.query_text = text;
    else if (name == "Hsp_hseq")
      pair.subject_text = text;
    else if (name == "Hsp_midline")
      pair.match_text = text;
    else if (name == "Hsp_evalue")
      pair.evalue = read_f64(text);
    else if (name == "Hsp_bit-score")
      pair.bit_score = read_f64(text);
    else if (name == "Hsp_query-from")
      pair.query_from = read_u32(text);
    else if (name == "Hsp_query-to")
      pair.query_to = read_u32(text);
    else if (name == "Hsp_hit-from")
      pair.hit_from = read_u32(text);
    else if (name == "Hsp_hit-to")
      pair.hit_to = read_u32(text);
    else if (name == "Hsp_identity")
      pair.identity = read_u32(text);
    else if (name == "Hsp_align-len")
      pair.align_len = read_u32(text);
    else if (name == "Hsp_gaps")
      pair.gaps = read_u32(text);
  }
}

void walk(const pugi::xml_node& node, std::vector<ReportQuery>& out, ReportQuery* query, ReportHit* hit) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view name = c.name();
    std::string_view text = c.child_value();
    if (name == "Iteration") {
      ReportQuery q;
      walk(c, out, &q, nullptr);
      out.push_back(std::move(q));
    } else if (name == "Hit") {
      ReportHit h;
      walk(c, out, query, &h);
      if (query) query->hits.push_back(std::move(h));
    } else if (name == "Hsp") {
      ReportPair p;
      read_pair(c, p);
      if (hit) hit->pairs.push_back(std::move(p));
    } else if (name == "Iteration_query-ID" && query) {
      query->query_id = text;
    } else if (name == "Iteration_query-def" && query) {
      query->query_def = text;
    } else if (name == "Iteration_query-len" && query) {
      query->query_len = read_u32(text);
    } else if (name == "Hit_id" && hit) {
      hit->hit_id = text;
    } else if (name == "Hit_def" && hit) {
      hit->hit_def = text;
    } else if (name == "Hit_len" && hit) {
      hit->hit_len = read_u32(text);
    } else {
      walk(c, out, query, hit);
    }
  }
}

}  // namespace

std::vector<ReportQuery> read_search_report(std::string_view text) {
  std::vector<ReportQuery> out;
  if (base::utf8::trim(text).empty()) return out;
  pugi::xml_document doc;
  pugi::xml_parse_result res = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!res) {
    throw base::Error(std::string("XML mal formé : ") + res.description() + " (octet " + std::to_string(res.offset) +
                      ")");
  }
  walk(doc, out, nullptr, nullptr);
  return out;
}

std::string compressed_reason(base::Compression compression) {
  return base::compressed_input_reason_fr(compression, "mutscan", "des fichiers non compressés");
}

std::string not_text_reason(std::string_view bytes) {
  const auto packed = base::detect_compression(bytes);
  return packed == base::Compression::none ? "texte UTF-8 invalide" : compressed_reason(packed);
}

std::vector<FastaRecord> read_fasta_records(const std::filesystem::path& path) {
  // Read once through the shared opener: a device (which may never end) is refused by name.
  std::string text;
  try {
    text = base::read_file(path);
  } catch (const base::InputError& e) {
    throw base::Error("lecture de " + path.string() + ": " + e.reason);
  } catch (const base::Error&) {
    throw base::Error("lecture de " + path.string() + ": erreur d'entrée/sortie");
  }
  if (!base::utf8::is_valid(text)) throw base::Error("lecture de " + path.string() + ": " + not_text_reason(text));
  // Lines before the first header begin the first record's sequence; blanks around sequence
  // lines are dropped.
  // Blanks inside a line are no bases, as for the searches that place the hits this reading extends.
  const base::FastxOptions tolerant{.sequence_before_header = true,
                                    .sequence_line = [](std::string_view line) { return base::utf8::trim(line); },
                                    .drop_blanks = true};
  base::FastxReader reader(base::memory_input(std::move(text)), path.string(), 1 << 20, tolerant);
  std::vector<FastaRecord> out;
  base::SeqRecord r;
  while (reader.next(r)) out.push_back({r.name, r.seq});
  return out;
}

// Only the four capitals complement; lower case, N and gaps stay as they are.
std::string reverse_complement(std::string_view text) {
  static constexpr auto kTable =
      base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false});
  return base::nucleotide::reverse_complement(text, kTable);
}

}  // namespace orvan::mutscan
