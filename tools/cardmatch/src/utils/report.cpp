// The combined JSON document and the 29-column table of a run.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/text_io.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/cardmatch/pyjson.hpp"
#include "orvan/cardmatch/run.hpp"

namespace orvan::cardmatch {
namespace fs = std::filesystem;
namespace {

// Merges JSON result files into one document, and flattens such a document into a tab-separated
// table with one row per ORF. For each ORF, write_tsv groups the hits by type_match, takes the
// best of the highest group that is not empty, and fills the cells from that hit, with the SNP
// columns also drawing on the others. A name's position in kHeader is the index of its cell in the
// array f of write_tsv, so the two must change together. Both outputs are built whole in memory
// and written atomically at the end, so a parse error leaves the previous file as it was.
constexpr std::array<std::string_view, 29> kHeader = {"ORF_ID",
                                                      "Contig",
                                                      "Start",
                                                      "Stop",
                                                      "Orientation",
                                                      "Cut_Off",
                                                      "Pass_Bitscore",
                                                      "Best_Hit_Bitscore",
                                                      "Best_Hit_ARO",
                                                      "Best_Identities",
                                                      "ARO",
                                                      "Model_type",
                                                      "SNPs_in_Best_Hit_ARO",
                                                      "Other_SNPs",
                                                      "Drug Class",
                                                      "Resistance Mechanism",
                                                      "AMR Gene Family",
                                                      "Predicted_DNA",
                                                      "Predicted_Protein",
                                                      "CARD_Protein_Sequence",
                                                      "Percentage Length of Reference Sequence",
                                                      "ID",
                                                      "Model_ID",
                                                      "Nudged",
                                                      "Note",
                                                      "Hit_Start",
                                                      "Hit_End",
                                                      "Antibiotic",
                                                      "AST_Source"};

// Fields holding a tab, a quote or a line break are quoted, with inner quotes doubled: a"b becomes
// "a""b". Without this, such a text would shift columns or split the row. Rows end in CR LF.
void write_row(std::string& out, const std::array<std::string, 29>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += '\t';
    const std::string& f = fields[i];
    if (f.find_first_of("\t\"\r\n") != std::string::npos) {
      out += '"';
      for (char c : f) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    } else {
      out += f;
    }
  }
  out += "\r\n";
}

// A missing key gives an empty cell; a value that is present is rendered by python_str, whatever
// its JSON type.
std::string cell(const Json& entry, std::string_view key) {
  const Json* v = obj_get(entry, key);
  return v ? python_str(*v) : std::string();
}

// A number stored as a string counts as 0, as does a missing one, so such a hit sorts behind those
// with a positive score.
double number_or_zero(const Json& entry, std::string_view key) {
  const Json* v = obj_get(entry, key);
  return v && v->is_number() ? v->get<double>() : 0.0;
}

// Index of the best hit among `list` (bit score, then identity, then object order).
std::size_t best_of(const std::vector<std::pair<std::string, const Json*>>& list) {
  std::vector<std::size_t> order(list.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices, not hits. Stability is what makes object order the last tie-break: of two hits
  // at 60 bits, 95 % identity beats 90 %, and if identities are equal too, the first in the object
  // wins.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    double ba = number_or_zero(*list[a].second, "bit_score"), bb = number_or_zero(*list[b].second, "bit_score");
    if (ba > bb) return true;
    if (ba < bb) return false;
    double ia = number_or_zero(*list[a].second, "perc_identity"), ib = number_or_zero(*list[b].second, "perc_identity");
    return ia > ib;
  });
  // The list must not be empty; write_tsv skips an ORF without usable hits before calling this.
  return order.front();
}

// Searching the output for each text keeps the order of first appearance, which sorting would
// lose.
std::vector<std::string> dedup_preserving_order(const std::vector<std::string>& v) {
  std::vector<std::string> out;
  for (const auto& s : v)
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  return out;
}

std::pair<std::string, std::string> snp_columns(const Json& best, const Json& orf, bool dedup) {
  const std::string best_model = string_field(best, "model_id");
  std::vector<std::string> first, second;
  // Goes through all hits of the ORF, not only those of the best hit's type, so mutations seen by
  // weaker hits are reported too.
  for (const auto& [key, entry] : orf.items()) {
    const Json* snp = obj_get(entry, "snp");
    if (!snp) continue;
    std::string text = string_field(*snp, "original") + cell(*snp, "position") + string_field(*snp, "change");
    const std::string model = string_field(entry, "model_id");
    // Mutations of the best hit's model fill the first column; those of other models go to the
    // second with their model, as in S80I:12.
    if (model == best_model)
      first.push_back(text);
    else
      second.push_back(text + ":" + model);
  }
  // Runs after the model suffix is added, so the same mutation found under two other models stays
  // listed twice.
  if (dedup) {
    first = dedup_preserving_order(first);
    second = dedup_preserving_order(second);
  }
  return {join(first, ", "), join(second, ", ")};
}

// Collects the names of the categories whose class is exactly `cls`, in object order. A hit
// without categories, or with none of this class, gives an empty text.
std::string join_aro_category(const Json& best, std::string_view cls) {
  const Json* cat = obj_get(best, "ARO_category");
  if (!cat || !cat->is_object()) return {};
  std::vector<std::string> names;
  for (const auto& [k, v] : cat->items()) {
    const Json* c = obj_get(v, "category_aro_class_name");
    const Json* n = obj_get(v, "category_aro_name");
    if (c && c->is_string() && c->get_ref<const std::string&>() == cls && n && n->is_string())
      names.push_back(n->get<std::string>());
  }
  return join(names, "; ");
}

std::string fixed2(double x) {
  // The largest finite double takes 309 digits before the point, so 512 bytes hold any value with
  // its sign and two decimals.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

// A nudged Perfect hit is the completed gene of its Predicted_Protein column, not the ORF.
double percent_length(const Json& best, bool nudged_perfect) {
  const double ref = static_cast<double>(char_count(string_field(best, "sequence_from_broadstreet")));
  // A missing reference sequence has length 0 and gives 0 instead of a division by zero. Otherwise
  // 150 residues against 200 give 75, and a protein longer than its reference goes above 100.
  if (ref == 0) return 0.0;
  const char* protein = nudged_perfect ? "orf_prot_sequence_possible" : "orf_prot_sequence";
  return static_cast<double>(char_count(string_field(best, protein))) / ref * 100.0;
}

// Cells are text by the time coverage is computed; one that does not parse as a number, such as an
// empty cell, counts as 0.
double decimal_or_zero(const std::string& text) { return parse_real(text).value_or(0.0); }

}  // namespace

Json combine_jsons(const std::vector<fs::path>& paths, const fs::path& json_output) {
  Json combined = Json::object();
  for (const auto& path : paths) {
    std::error_code ec;
    // A path that is not a regular file, a missing one included, is skipped silently, whereas a
    // file that exists but cannot be read or parsed ends the merge with an error.
    if (!fs::is_regular_file(path, ec)) continue;
    std::string text;
    try {
      text = base::read_file(path);
    } catch (base::Error& e) {
      throw std::move(e.context("lecture de " + path.string()));
    }
    Json doc;
    try {
      doc = Json::parse(text);
    } catch (const std::exception& e) {
      throw base::Error(e.what()).context("parsing de " + path.string());
    }
    // Valid JSON whose root is not an object adds nothing and is not an error.
    if (!doc.is_object()) continue;
    for (auto& [key, value] : doc.items()) {
      auto it = combined.find(key);
      // Two objects under the same key are merged one level down, the later file winning: {"h1":
      // 1} then {"h1": 2, "h2": 3} gives {"h1": 2, "h2": 3}. An existing object is not replaced by
      // an empty object or by a value of another type, but a value that is no object is replaced
      // by whatever comes later.
      if (it == combined.end() || !it->is_object()) {
        combined[key] = value;
      } else if (value.is_object() && !value.empty()) {
        for (auto& [k2, v2] : value.items()) (*it)[k2] = v2;
      }
    }
  }
  base::with_context("écriture de " + json_output.string(),
                     [&] { base::write_file_atomic(json_output, dumps(combined)); });
  return combined;
}

std::uint64_t write_tsv(const Json& combined, const fs::path& table_output) {
  std::string out;
  std::array<std::string, 29> header;
  for (std::size_t i = 0; i < header.size(); ++i) header[i] = kHeader[i];
  write_row(out, header);
  std::uint64_t rows = 0;
  for (const auto& [orf_key, orf] : combined.items()) {
    if (orf_key == "_metadata" || !orf.is_object() || orf.empty()) continue;
    // The lists hold pointers into `combined`, which must stay unchanged while they are in use.
    std::vector<std::pair<std::string, const Json*>> perfect, strict, loose;
    for (const auto& [hit_key, entry] : orf.items()) {
      const Json* t = obj_get(entry, "type_match");
      if (!t || !t->is_string()) continue;
      const auto& type = t->get_ref<const std::string&>();
      if (type == "Perfect")
        perfect.emplace_back(hit_key, &entry);
      else if (type == "Strict")
        strict.emplace_back(hit_key, &entry);
      else if (type == "Loose")
        loose.emplace_back(hit_key, &entry);
    }
    // The type decides before the score: one Strict hit of 300 bits is taken over a Loose one of
    // 900.
    const auto& taken = !perfect.empty() ? perfect : !strict.empty() ? strict : loose;
    // An ORF whose hits carry none of the three types gets no row and is not counted.
    if (taken.empty()) continue;
    const auto& [best_key, best_ptr] = taken[best_of(taken)];
    const Json& best = *best_ptr;
    const std::int64_t model_type = int_field(orf.back(), "model_type_id");
    std::pair<std::string, std::string> snps;
    const bool has_snp = obj_get(best, "snp") != nullptr;
    // Types 40293 and 40295 list each mutation once, while 41091 keeps repeats. Any type not named
    // here leaves both texts empty.
    if (model_type == 40292)
      snps = {"n/a", "n/a"};
    else if (model_type == 40293 || model_type == 40295)
      snps = has_snp ? snp_columns(best, orf, true) : std::pair<std::string, std::string>{"n/a", "n/a"};
    else if (model_type == 41091)
      snps = has_snp ? snp_columns(best, orf, false) : std::pair<std::string, std::string>{"n/a", "n/a"};
    // The presence of orf_dna_sequence decides the layout. Without it the contig, start, stop,
    // orientation and DNA cells stay empty.
    const bool orf_layout = obj_get(best, "orf_dna_sequence") != nullptr;
    if (orf_layout && snps.second.empty()) snps.second = "n/a";
    const Json* nudged_v = obj_get(best, "nudged");
    // Needs a JSON true, not a text, and a Perfect match; a nudged hit of another type keeps its
    // plain ORF fields.
    const bool nudged_perfect =
        nudged_v && nudged_v->is_boolean() && nudged_v->get<bool>() && string_field(best, "type_match") == "Perfect";
    // Start, stop, DNA and protein all go through this choice, so that the four cells of a row
    // describe the same gene.
    auto pick = [&](std::string_view key, std::string_view possible) {
      return cell(best, nudged_perfect ? possible : key);
    };
    std::array<std::string, 29> f;
    f[0] = orf_key;
    if (orf_layout) {
      f[1] = cell(best, "orf_from");
      f[2] = pick("orf_start", "orf_start_possible");
      f[3] = pick("orf_end", "orf_end_possible");
      f[4] = cell(best, "orf_strand");
    }
    f[5] = cell(best, "type_match");
    f[6] = cell(best, "pass_bitscore");
    f[7] = cell(best, "bit_score");
    f[8] = cell(best, "ARO_name");
    f[9] = cell(best, "perc_identity");
    f[10] = cell(best, "ARO_accession");
    f[11] = cell(best, "model_type");
    f[12] = snps.first;
    f[13] = snps.second;
    f[14] = join_aro_category(best, "Drug Class");
    f[15] = join_aro_category(best, "Resistance Mechanism");
    f[16] = join_aro_category(best, "AMR Gene Family");
    if (orf_layout) {
      f[17] = pick("orf_dna_sequence", "orf_dna_sequence_possible");
      f[18] = pick("orf_prot_sequence", "orf_prot_sequence_possible");
    } else {
      // This layout shows the plain protein even for a nudged Perfect hit.
      f[18] = cell(best, "orf_prot_sequence");
    }
    f[19] = cell(best, "sequence_from_broadstreet");
    double coverage = 0.0;
    if (orf_layout && model_type == 40295) {
      const std::string ref = string_field(best, "dna_sequence_from_broadstreet");
      // Uses the start and stop cells, so f[2] and f[3] must be filled before this point. The
      // absolute value makes their order irrelevant: 100 and 850, or the reverse, over a reference
      // of 1500 bases give 50.00. An empty reference leaves 0.00.
      if (!ref.empty())
        coverage =
            std::fabs(decimal_or_zero(f[3]) - decimal_or_zero(f[2])) / static_cast<double>(char_count(ref)) * 100.0;
    } else {
      // The layout is tested again so that the percentage is taken from the same protein that
      // f[18] shows.
      coverage = percent_length(best, nudged_perfect && orf_layout);
    }
    f[20] = fixed2(coverage);
    f[21] = best_key;
    f[22] = cell(best, "model_id");
    f[23] = cell(best, "nudged");
    f[24] = cell(best, "note");
    f[25] = cell(best, "hit_start");
    f[26] = cell(best, "hit_end");
    f[27] = join_aro_category(best, "Antibiotic");
    f[28] = cell(best, "ast_source");
    write_row(out, f);
    ++rows;
  }
  base::with_context("écriture de " + table_output.string(), [&] { base::write_file_atomic(table_output, out); });
  return rows;
}

}  // namespace orvan::cardmatch
