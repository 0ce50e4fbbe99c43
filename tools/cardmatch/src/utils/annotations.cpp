// Exports of card.json's protein references, clean-up of temporary files, best hit per ORF.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <unordered_map>

#include "core/text_io.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/utils.hpp"

namespace orvan::cardmatch {
namespace fs = std::filesystem;
namespace {

// Exports the models of card.json as FASTA and GFF3, removes the temporary files of a run, lists
// bait names and k-mers from FASTA files, and reduces hits to one per ORF. The exports load the
// document through read_card, then walk it with for_each_model and for_each_protein, where the
// rules on what to skip live. The k-mer database is the sorted set from build_amr_kmer_set, one
// k-mer a line. No state is kept between calls, and file errors are rethrown with the path added.
Json read_card(const fs::path& path) {
  std::string text;
  try {
    text = base::read_file(path);
  } catch (base::Error& e) {
    throw std::move(e.context("read " + path.string()));
  }
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const std::exception& e) {
    throw base::Error(e.what()).context("parse card.json");
  }
  if (!doc.is_object()) throw base::Error("card.json racine doit être objet");
  return doc;
}

// A missing path and a value that is not a string, such as the number 1, both come back as empty
// text, so callers cannot tell them apart.
std::string text_at(const Json& v, std::initializer_list<std::string_view> keys) {
  return get_str(v, keys).value_or(std::string());
}

// Calls f(key, model) for every model of the document, in document order.
template <class F>
void for_each_model(const Json& doc, F&& f) {
  // Keys with a leading underscore, such as _metadata, and values that are not objects are passed
  // over.
  for (const auto& [key, model] : doc.items())
    if (!key.starts_with("_") && model.is_object()) f(key, model);
}

// Calls f(sequence key, protein) for every sequence object with a non-empty protein text.
template <class F>
void for_each_protein(const Json& model, F&& f) {
  const Json* seqs = str_path(model, {"model_sequences", "sequence"});
  if (!seqs || !seqs->is_object()) return;
  for (const auto& [key, entry] : seqs->items()) {
    if (!entry.is_object()) continue;
    std::string protein = text_at(entry, {"protein_sequence", "sequence"});
    if (!protein.empty()) f(key, protein);
  }
}

// The whole file, a failure to open or read it under "open <path>".
std::string open_and_read(const fs::path& path) {
  try {
    return base::read_file(path);
  } catch (base::Error& e) {
    throw std::move(e.context("open " + path.string()));
  }
}

bool ascii_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// A lower rank is a better level; whatever is neither Perfect nor Strict ranks last.
int rank(HitLevel level) { return level == HitLevel::Perfect ? 0 : level == HitLevel::Strict ? 1 : 2; }

}  // namespace

std::uint64_t write_fasta_from_card_json(const fs::path& card_json, const fs::path& out) {
  const Json doc = read_card(card_json);
  std::optional<BufferedFile> file;
  // Only the creation sits in the try block, so a later write error does not get the "create"
  // context; the optional lets the file outlive that block.
  try {
    file.emplace(out, "");
  } catch (base::Error& e) {
    throw std::move(e.context("create " + out.string()));
  }
  std::uint64_t count = 0;
  for_each_model(doc, [&](const std::string&, const Json& model) {
    const std::string type = text_at(model, {"model_type_id"});
    // The type is compared as text, so a model whose model_type_id is a JSON number reads as empty
    // and is left out.
    if (type != "40292" && type != "40293" && type != "41091") return;
    const std::string accession = text_at(model, {"ARO_accession"});
    const std::string name = text_at(model, {"ARO_name"});
    // An absent cutoff, or one that is not a string, is written as "0".
    const std::string cutoff = get_str(model, {"model_param", "lsearchp_bit_score", "param_value"}).value_or("0");
    std::string snps;
    const Json* values = str_path(model, {"model_param", "snp", "param_value"});
    // Type 40292 keeps the mutation field empty even if the model has a list. The separators stay,
    // so the header still has five fields, as in >40292|500||ARO:123|name.
    if (type != "40292" && values && values->is_object()) {
      for (const auto& [k, v] : values->items()) {
        // Entries that are not strings are dropped without a stray comma: "S80I", 3, "D87N" gives
        // "S80I,D87N".
        if (!v.is_string()) continue;
        if (!snps.empty()) snps += ',';
        snps += v.get<std::string>();
      }
    }
    for_each_protein(model, [&](const std::string&, const std::string& protein) {
      file->write(">" + type + "|" + cutoff + "|" + snps + "|ARO:" + accession + "|" + name + "\n" + protein + "\n");
      // Counts records, not models: a model with two protein sequences adds two.
      ++count;
    });
  });
  file->flush();
  return count;
}

std::uint64_t write_baits_fasta(const fs::path& card_json, const fs::path& out) {
  return write_fasta_from_card_json(card_json, out);
}

std::uint64_t write_fasta_from_wildcard_json(const fs::path& card_json, const fs::path& out) {
  return write_fasta_from_card_json(card_json, out);
}

std::uint64_t convert_to_gff3(const fs::path& card_json, const fs::path& out) {
  const Json doc = read_card(card_json);
  BufferedFile file(out, "");
  file.write("##gff-version 3\n");
  std::uint64_t count = 0;
  for_each_model(doc, [&](const std::string& model_key, const Json& model) {
    const std::string accession = text_at(model, {"ARO_accession"});
    const std::string name = text_at(model, {"ARO_name"});
    const std::string type = text_at(model, {"model_type_id"});
    for_each_protein(model, [&](const std::string& seq_key, const std::string& protein) {
      // The feature runs from base 1 over three bases per residue, so a protein of 100 residues
      // ends at 300.
      file.write("ARO:" + accession + "\tCARD\tCDS\t1\t" + std::to_string(3 * protein.size()) + "\t.\t+\t0\tID=" +
                 name + ";model_id=" + model_key + ";model_type_id=" + type + ";seq_id=" + seq_key + "\n");
      ++count;
    });
  });
  file.flush();
  return count;
}

std::uint64_t clean(const fs::path& output, bool keep) {
  const std::string prefix = file_name(output);
  // A path that names no file (a root, "..") has no prefix: nothing is ever removed then,
  // rather than every temporary-looking file of the folder.
  if (prefix.empty()) return 0;
  fs::path folder = output.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) throw base::Error(ec.message()).context("read_dir " + folder.string());
  // Paths are gathered first and removed after the loop, because whether a directory iterator sees
  // changes made during its walk is unspecified.
  std::vector<fs::path> matched;
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    // A name that is not valid UTF-8 is emptied, and as the prefix is not empty here, it can no
    // longer match.
    if (!base::utf8::is_valid(name)) name.clear();
    if (!name.starts_with(prefix)) continue;
    // `keep` spares only the .orfs.faa files; .temp. and .xml files go either way.
    if (name.find(".temp.") != std::string::npos || name.ends_with(".xml") || (!keep && name.ends_with(".orfs.faa")))
      matched.push_back(entry.path());
  }
  // The error code overload keeps one failed removal from stopping the rest.
  for (const auto& p : matched) fs::remove(p, ec);
  return matched.size();
}

std::vector<std::string> list_baits(const fs::path& baits_fasta) {
  const std::string text = open_and_read(baits_fasta);
  std::vector<std::string> names;
  for_each_line(text, [&](std::string_view line) {
    if (!line.starts_with(">")) return;
    const auto words = base::utf8::split_whitespace(line.substr(1));
    // A header with nothing after its > still adds an empty name, so the list has one entry per
    // header.
    names.emplace_back(words.empty() ? std::string_view() : words.front());
  });
  return names;
}

std::vector<std::string> build_amr_kmer_set(const fs::path& sequences, std::size_t k) {
  // With k at 0 the window loop would insert empty strings, so it is refused before the file is
  // read.
  if (k == 0) throw base::Error("longueur de k-mer nulle : k doit valoir au moins 1");
  const std::string text = open_and_read(sequences);
  // The set drops repeated k-mers and fixes the order of the result, whatever the order of the
  // records.
  std::set<std::string> kmers;
  std::string record;
  bool in_record = false;
  const auto take = [&] {
    // With k = 3, ABCDE gives ABC, BCD and CDE, and a record shorter than k gives none. Writing i
    // + k instead of size() - k avoids unsigned wrap-around on short records.
    for (std::size_t i = 0; i + k <= record.size(); ++i) kmers.insert(record.substr(i, k));
    record.clear();
  };
  for_each_line(text, [&](std::string_view line) {
    if (line.starts_with(">")) {
      // The previous record is cut up before the next begins, so no k-mer spans two records.
      take();
      in_record = true;
      return;
    }
    // Text before the first header belongs to no record and is ignored.
    if (!in_record) return;
    for (char c : line)
      if (!ascii_whitespace(c)) record += c;
  });
  // No header follows the last record, so it is taken here.
  take();
  return {kmers.begin(), kmers.end()};
}

std::uint64_t build_kmer_database(const fs::path& sequences, const fs::path& out, std::size_t k) {
  // Computed before the output is opened, so a zero k or an unreadable input leaves an existing
  // output untouched.
  const std::vector<std::string> kmers = build_amr_kmer_set(sequences, k);
  std::optional<BufferedFile> file;
  try {
    file.emplace(out, "");
  } catch (base::Error& e) {
    throw std::move(e.context("open " + out.string()));
  }
  for (const auto& kmer : kmers) file->write(kmer + "\n");
  file->flush();
  return kmers.size();
}

CardmatchResult dedup_best_per_orf(CardmatchResult result) {
  std::unordered_map<std::string, CardmatchHit> best;
  for (auto& hit : result.hits) {
    auto it = best.find(hit.orf_key);
    if (it == best.end()) {
      best.emplace(hit.orf_key, std::move(hit));
      continue;
    }
    const int a = rank(hit.level), b = rank(it->second.level);
    // Level outweighs score: a Strict hit of 50 bits replaces a Loose one of 900. At equal level
    // and score the earlier hit stays.
    if (a < b || (a == b && hit.bit_score > it->second.bit_score)) it->second = std::move(hit);
  }
  result.hits.clear();
  // The hits come out in the hash map's order, which is unspecified, not in input order.
  for (auto& [key, hit] : best) result.hits.push_back(std::move(hit));
  return result;
}

}  // namespace orvan::cardmatch
