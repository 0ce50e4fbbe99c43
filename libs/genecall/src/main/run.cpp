// The run: checks the options, prepares a model (trained, read or chosen per sequence among
// the built-in ones), finds the genes of every input sequence and writes them.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

#include "data/bin_tables.hpp"
#include "main/run_detail.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/genecall/genecall.hpp"
#include "orvan/genecall/model.hpp"

namespace orvan::genecall {
namespace fs = std::filesystem;

namespace {

constexpr const char* kRule = "-------------------------------------\n";

class Progress {
 public:
  explicit Progress(bool quiet) : quiet_(quiet) {}
  template <class... T>
  void operator()(fmt::format_string<T...> f, T&&... args) const {
    if (!quiet_) std::cerr << fmt::format(f, std::forward<T>(args)...);
  }

 private:
  bool quiet_;
};

// Swallows the main output of predict_proteins_single.
class Discard final : public base::OutputStream {
 public:
  void write(const char*, std::size_t) override {}
  void finish() override {}
};

// The whole input, through the shared readers: gzip, bzip2, xz and zstd are undone by their
// content, plain text passes as it is. A named file is always a file, even one called "-".
std::string read_input(const std::optional<fs::path>& input) {
  if (!input) {
    try {
      auto in = base::decompressing(base::open_raw("-"), "entrée standard");
      return base::read_all(*in);
    } catch (base::Error& e) {
      throw std::move(e).context("lecture de l'entrée standard");
    }
  }
  std::unique_ptr<base::InputStream> raw;
  try {
    raw = base::open_raw(input->string() == "-" ? fs::path(".") / *input : *input);
  } catch (base::Error& e) {
    throw std::move(e).context("Ouverture de " + input->string());
  }
  try {
    auto in = base::decompressing(std::move(raw), input->string());
    return base::read_all(*in);
  } catch (base::Error& e) {
    throw std::move(e).context("lecture de " + input->string());
  }
}

std::string input_name(const Args& a) { return a.input ? a.input->string() : std::string("entrée standard"); }

// A file is written under a temporary name and renamed when complete; devices and pipes are
// written in place, and a symbolic link is followed rather than replaced (the shared rules of
// base::open_output).
std::unique_ptr<base::OutputStream> create_output(const fs::path& path) {
  try {
    return base::open_output(path);
  } catch (base::Error& e) {
    throw std::move(e).context("Création de " + path.string());
  }
}

// Refuses an output that is the input or the training file, or two outputs on one file,
// before anything is created.
void check_distinct_outputs(const Args& a) {
  // Without -o the genes go to the standard output: "-", one stream with /dev/stdout.
  std::vector<fs::path> outputs{a.output ? *a.output : fs::path("-")};
  for (const auto* p : {&a.start_file, &a.aa_file, &a.nuc_file}) {
    if (*p) outputs.push_back(**p);
  }
  // The shared checks tell; the messages are the program's own.
  const auto over_input = [](const fs::path& out, const fs::path& in) {
    try {
      base::refuse_outputs_over_inputs({in}, {out});
      return false;
    } catch (const base::Error&) {
      return true;
    }
  };
  const auto same_output = [](const fs::path& x, const fs::path& y) {
    try {
      base::refuse_repeated_outputs({x, y});
      return false;
    } catch (const base::Error&) {
      return true;
    }
  };
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (const auto* in : {&a.input, &a.train_file}) {
      if (*in && over_input(outputs[i], **in)) {
        throw base::Error("le fichier de sortie est aussi un fichier d'entrée : " + outputs[i].string() + " (entrée " +
                          (*in)->string() + ")")
            .context("Création de " + outputs[i].string());
      }
    }
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (same_output(outputs[i], outputs[j])) {
        throw base::Error("deux sorties désignent le même fichier : " + outputs[i].string())
            .context("Création de " + outputs[j].string());
      }
    }
  }
}

}  // namespace

bool parse_mode(const std::string& mode) {
  if (mode == "0" || mode == "s" || mode == "S" || mode == "single") return false;
  if (mode == "1" || mode == "m" || mode == "M" || mode == "meta") return true;
  throw base::Error(fmt::format("Mode invalide : {}. Utilisez single ou meta.", mode));
}

int parse_output_format(const std::string& format) {
  if (format == "gbk" || format == "GBK" || format == "0") return 0;
  if (format == "gca" || format == "GCA" || format == "1") return 1;
  if (format == "sco" || format == "SCO" || format == "2") return 2;
  if (format == "gff" || format == "GFF" || format == "3") return 3;
  throw base::Error(fmt::format("Format de sortie invalide : {}. Utilisez gbk, gff, sco ou gca.", format));
}

std::string meta_desc(std::size_t index, std::int32_t trans_table, std::int32_t uses_sd) {
  const auto& d = data::kBinDescriptions.at(index);
  return fmt::format("{}|{}|{}|{:.1f}|{}|{}", index, d.organism, d.domain, d.gc_percent, trans_table, uses_sd);
}

std::vector<std::uint8_t> make_rseq(const std::vector<std::uint8_t>& seq, const std::vector<std::uint8_t>& unk,
                                    std::uint64_t len, double gc) {
  Sequence2Bit s;
  s.seq = seq;
  s.unk = unk;
  s.len = len;
  s.gc = gc;
  return rcom_seq(s).seq;
}

void Workspace::clear_for_read() {
  const std::size_t bytes = static_cast<std::size_t>((used + 3) / 4) + 1;
  std::fill_n(seq.data(), std::min(bytes, seq.size()), std::uint8_t{0});
  std::fill_n(unk.data(), std::min(bytes / 2 + 1, unk.size()), std::uint8_t{0});
  used = 0;
  masks.clear();
}

void Workspace::reverse(std::int64_t len) {
  // Only the bytes a sequence can reach are rewritten: the rest of the array is already zero.
  const std::size_t clear = static_cast<std::size_t>((std::max(len, rused) + 3) / 4) + 1;
  std::fill_n(rseq.data(), std::min(clear, rseq.size()), std::uint8_t{0});
  const Packed p = seq.packed();
  for (std::int64_t i = 0; i < len; ++i) {
    const std::int64_t j = len - 1 - i;
    const int v = test_bit(unk.data(), j) ? 2 : 3 - p.base(j);
    rseq[i >> 2] |= static_cast<std::uint8_t>(v << ((i & 3) * 2));
  }
  rused = len;
}

void find_genes_single(Workspace& w, std::int64_t len, const TrainingInfo& model, bool closed, std::vector<Gene>& genes,
                       std::int32_t counter) {
  const Packed seq = w.fwd();
  const Packed rseq = w.rev();
  build_nodes(seq, rseq, len, w.nodes, closed, w.masks, model);
  score_nodes(seq, rseq, len, w.nodes, model, closed, false);
  genes.clear();
  record_overlapping_starts(w.nodes, model, 1);
  const int last = dprog(w.nodes, model, 1);
  eliminate_bad_genes(w.nodes, last, model);
  genes = add_genes(w.nodes, last);
  tweak_final_starts(genes, w.nodes, model);
  record_gene_data(genes, w.nodes, model, counter);
}

namespace {

std::size_t edge_nodes(const std::vector<Node>& nodes) {
  std::size_t n = 0;
  for (const Node& x : nodes) n += x.edge == 1;
  return n;
}

}  // namespace

std::size_t find_genes_meta(Workspace& w, std::int64_t len, double gc, const std::vector<MetagenomicBin>& bins,
                            bool closed, std::vector<Gene>& genes, std::int32_t counter) {
  const Packed seq = w.fwd();
  const Packed rseq = w.rev();
  const double low = std::min(0.65, 0.88495 * gc - 0.0102337);
  const double high = std::max(0.35, 0.86596 * gc + 0.1131991);
  double best_score = -100.0;
  std::size_t best = 0;
  genes.clear();
  int node_table = -1;
  // Scoring marks a start at an open end of the record as an edge start, and the next model's
  // scoring of the same nodes starts from that mark. A model that scored nodes still as built
  // leaves them as a fresh build and scoring give them, and they are kept for the writers; the
  // nodes of any other winner are built and scored again at the end.
  bool as_built = false;
  bool kept = false;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const TrainingInfo& m = bins[i].info;
    // Nodes are built only for a model that is scored: the first models use another genetic code
    // and most genomes' GC content leaves them out.
    if (m.gc < low || m.gc > high) continue;
    if (m.trans_table != node_table) {
      build_nodes(seq, rseq, len, w.nodes, closed, w.masks, m);
      calc_orf_gc(seq, len, w.nodes);
      node_table = m.trans_table;
      as_built = true;
    }
    const bool scored_as_built = as_built;
    const std::size_t edges = as_built ? edge_nodes(w.nodes) : 0;
    reset_node_scores(w.nodes);
    score_nodes_keeping_gc(seq, rseq, len, w.nodes, m, closed, true);
    if (as_built) as_built = edge_nodes(w.nodes) == edges;
    record_overlapping_starts(w.nodes, m, 1);
    const int last = dprog(w.nodes, m, 1);
    const double score = last >= 0 ? w.nodes[last].score : 0.0;
    if (score > best_score) {
      // Kept before the elimination changes the start scores; the chain's own fields are reset below.
      kept = scored_as_built;
      if (kept) w.best_nodes = w.nodes;
      eliminate_bad_genes(w.nodes, last, m);
      genes = add_genes(w.nodes, last);
      tweak_final_starts(genes, w.nodes, m);
      record_gene_data(genes, w.nodes, m, counter);
      best_score = score;
      best = i;
    }
  }
  if (!kept) {
    const TrainingInfo& model = bins[best].info;
    build_nodes(seq, rseq, len, w.nodes, closed, w.masks, model);
    score_nodes(seq, rseq, len, w.nodes, model, closed, true);
    return best;
  }
  w.nodes.swap(w.best_nodes);
  const Node fresh;
  for (Node& n : w.nodes) {
    n.near_starts = fresh.near_starts;
    n.score = fresh.score;
    n.trace_back = fresh.trace_back;
    n.trace_forward = fresh.trace_forward;
    n.overlap_frame = fresh.overlap_frame;
    n.eliminated = fresh.eliminated;
  }
  return best;
}

namespace {

// What every record's prediction reads: the mode, the one model or the built-in ones.
struct PredictionSettings {
  bool meta;
  bool closed;
  int format;
  const TrainingInfo& model;
  const std::vector<MetagenomicBin>& bins;
};

// The run's four outputs (all but the main one optional).
struct Outputs {
  base::OutputStream& main;
  base::OutputStream* start;
  base::OutputStream* aa;
  base::OutputStream* nuc;
};

// The genes of the record held in `w` (read and reverse-complemented), written to `out`.
void predict_and_write(Workspace& w, const SequenceText& text, double gc, const PredictionSettings& p,
                       std::vector<Gene>& genes, const Outputs& out) {
  std::string description;
  const TrainingInfo* used = &p.model;
  if (p.meta) {
    const std::size_t best = find_genes_meta(w, text.length, gc, p.bins, p.closed, genes, text.number);
    used = &p.bins[best].info;
    description = meta_desc(best, used->trans_table, used->uses_sd);
  } else {
    find_genes_single(w, text.length, p.model, p.closed, genes, text.number);
  }
  if (out.start) write_start_file(*out.start, w.nodes, *used, text, p.meta, description, kVersion);
  print_genes(out.main, genes, w.nodes, text, p.format, p.meta, description, *used, kVersion);
  if (out.aa) write_translations(*out.aa, genes, w.nodes, w.fwd(), w.unk.data(), w.rev(), *used, text);
  if (out.nuc) write_nucleotide_seqs(*out.nuc, genes, w.nodes, w.fwd(), w.unk.data(), w.rev(), *used, text);
}

// Collects a record's output in memory, to be written in input order.
class TextBuffer final : public base::OutputStream {
 public:
  void write(const char* data, std::size_t n) override { text.append(data, n); }
  void finish() override {}
  std::string text;
};

// One record read ahead: its packed bases and unknown-base bits as the reader left them in the
// reading workspace, and its texts.
struct PendingRecord {
  std::int32_t number = 0;
  std::int64_t length = 0;
  double gc = 0.0;
  std::string header, short_header;
  std::vector<std::uint8_t> seq, unk;
  std::vector<Mask> masks;
  TextBuffer main, start, aa, nuc;
  std::exception_ptr failure;
};

// Records are independent once the model is fixed: a batch of them is read in order, their
// genes are found by `a.threads` workers (each with a workspace of its own, largest records
// first), and their outputs are written in input order, the same bytes as one record at a time.
void find_genes_side_by_side(LineReader& reader, Workspace& w, const Args& a, const PredictionSettings& settings,
                             const Outputs& outputs, const Progress& say, std::int32_t& counter, std::string& carried) {
  // A batch holds up to this many bases (or records), so a large input is not held whole.
  constexpr std::int64_t kBatchBases = std::int64_t{32} << 20;
  constexpr std::size_t kBatchRecords = 4096;
  const std::size_t workers = a.threads;
  std::vector<std::unique_ptr<Workspace>> spaces;
  bool input_done = false;
  while (!input_done) {
    std::vector<PendingRecord> batch;
    std::int64_t bases = 0;
    while (bases < kBatchBases && batch.size() < kBatchRecords) {
      w.clear_for_read();
      auto rec = next_seq_multi(reader, w.seq.data(), w.unk.data(), counter, a.mask, w.masks, carried);
      if (!rec) {
        input_done = true;
        break;
      }
      carried = rec->next_header;
      w.used = std::max<std::int64_t>(w.used, rec->length);
      if (rec->length == 0) continue;  // a record without bases: go on with the next one
      PendingRecord& r = batch.emplace_back();
      r.number = counter;
      r.length = rec->length;
      r.gc = rec->gc;
      r.short_header = calc_short_header(rec->header, counter);
      r.header = std::move(rec->header);
      r.seq.assign(w.seq.data(), w.seq.data() + (r.length + 3) / 4);
      r.unk.assign(w.unk.data(), w.unk.data() + (r.length + 7) / 8);
      r.masks = w.masks;
      bases += r.length;
    }
    if (batch.empty()) continue;
    std::vector<std::size_t> order(batch.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return batch[x].length > batch[y].length; });
    const std::size_t n = std::min(workers, batch.size());
    while (spaces.size() < n) spaces.push_back(std::make_unique<Workspace>());
    std::atomic<std::size_t> next{0};
    auto work = [&](Workspace& space) {
      std::vector<Gene> genes;
      for (std::size_t k = next++; k < order.size(); k = next++) {
        PendingRecord& r = batch[order[k]];
        try {
          space.clear_for_read();
          std::copy(r.seq.begin(), r.seq.end(), space.seq.data());
          std::copy(r.unk.begin(), r.unk.end(), space.unk.data());
          space.masks = r.masks;
          space.used = std::max(space.used, r.length);
          space.reverse(r.length);
          const Outputs mine{r.main, a.start_file ? &r.start : nullptr, a.aa_file ? &r.aa : nullptr,
                             a.nuc_file ? &r.nuc : nullptr};
          predict_and_write(space, SequenceText{r.number, r.length, r.header, r.short_header}, r.gc, settings, genes,
                            mine);
        } catch (...) {
          r.failure = std::current_exception();
        }
      }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < n; ++t) helpers.emplace_back(work, std::ref(*spaces[t]));
    work(*spaces[0]);
    for (auto& h : helpers) h.join();
    for (PendingRecord& r : batch) {
      say("Recherche de gènes dans la séquence #{} ({} bp)...", r.number, r.length);
      if (r.failure) std::rethrow_exception(r.failure);
      say("done!\n");
      outputs.main.write(r.main.text);
      if (outputs.start) outputs.start->write(r.start.text);
      if (outputs.aa) outputs.aa->write(r.aa.text);
      if (outputs.nuc) outputs.nuc->write(r.nuc.text);
    }
  }
}

TrainingInfo train_model(Workspace& w, std::string_view input, const Args& a, const Progress& say);

void run_impl(Args a, bool discard_main) {
  const Progress say(a.quiet);
  if (!table_is_accepted(a.trans_table) || a.trans_table < 1 || a.trans_table > 25) {
    throw base::Error(fmt::format("Table de traduction invalide : {}", a.trans_table));
  }
  const bool meta = parse_mode(a.mode);
  const int format = parse_output_format(a.output_format);
  if (meta && a.train_file) {
    throw base::Error("Impossible de spécifier une séquence métagénomique avec un fichier d'entraînement.");
  }
  TrainingInfo model;
  model.trans_table = a.trans_table;
  say("{}GENECALL v{} [February, 2016]         \n{}", kRule, kVersion, kRule);

  bool train_file_read = false;
  if (a.train_file) {
    std::error_code ec;
    const auto st = fs::status(*a.train_file, ec);
    if (!ec && fs::exists(st)) {
      if (a.force_nonsd)
        throw base::Error("Impossible de forcer le mode non-SD avec un fichier d'entraînement existant !");
      say("Lecture du fichier d'entraînement {}...", a.train_file->string());
      try {
        model = read_trn(*a.train_file);
      } catch (base::Error& e) {
        throw std::move(e).context("Lecture de " + a.train_file->string());
      }
      say("done!\n{}", kRule);
      train_file_read = true;
      if (a.trans_table != model.trans_table) {
        std::cerr << fmt::format(
            "\n\nAttention : la table de traduction spécifiée ({}) ne correspond pas à celle du fichier "
            "d'entraînement ({}) !\n\n",
            a.trans_table, model.trans_table);
      }
    }
  }
  if (!a.train_file || train_file_read || meta) check_distinct_outputs(a);

  const std::string input = read_input(a.input);
  Workspace w;
  std::vector<MetagenomicBin> bins;
  if (meta) {
    say("Requête : Métagénomique, Phase : Entraînement\nInitialisation des fichiers d'entraînement...");
    bins = load_metagenomic_bins();
    say("done!\n{}Requête : Métagénomique, Phase : Recherche de gènes\n", kRule);
  } else {
    if (!train_file_read) {
      model = train_model(w, input, a, say);
      if (a.train_file) {
        say("Écriture des données dans le fichier {}...", a.train_file->string());
        try {
          write_trn(*a.train_file, model);
        } catch (base::Error& e) {
          throw std::move(e).context("Écriture de " + a.train_file->string());
        }
        say("done!\n");
        return;
      }
      say("{}", kRule);
    }
    say("Requête : Génome unique, Phase : Recherche de gènes\n");
  }

  std::unique_ptr<base::OutputStream> main_out =
      discard_main ? std::make_unique<Discard>() : create_output(a.output.value_or(fs::path("-")));
  std::unique_ptr<base::OutputStream> start_out, aa_out, nuc_out;
  if (a.start_file) start_out = create_output(*a.start_file);
  if (a.aa_file) aa_out = create_output(*a.aa_file);
  if (a.nuc_file) nuc_out = create_output(*a.nuc_file);

  LineReader reader(input, input_name(a));
  std::int32_t counter = 0;
  std::string carried;
  Outputs outputs{*main_out, start_out.get(), aa_out.get(), nuc_out.get()};
  const PredictionSettings settings{meta, a.closed, format, model, bins};
  if (a.threads > 1) {
    find_genes_side_by_side(reader, w, a, settings, outputs, say, counter, carried);
  } else {
    std::vector<Gene> genes;
    while (true) {
      w.clear_for_read();
      auto rec = next_seq_multi(reader, w.seq.data(), w.unk.data(), counter, a.mask, w.masks, carried);
      if (!rec) break;
      carried = rec->next_header;
      w.used = std::max<std::int64_t>(w.used, rec->length);
      if (rec->length == 0) continue;  // a record without bases: go on with the next one
      const std::int64_t len = rec->length;
      w.reverse(len);
      const std::string short_header = calc_short_header(rec->header, counter);
      say("Recherche de gènes dans la séquence #{} ({} bp)...", counter, len);
      predict_and_write(w, SequenceText{counter, len, rec->header, short_header}, rec->gc, settings, genes, outputs);
      say("done!\n");
    }
  }
  if (counter == 0) throw base::Error("Erreur : aucune séquence d'entrée à analyser.");
  main_out->finish();
  for (auto* o : {start_out.get(), aa_out.get(), nuc_out.get()}) {
    if (o) o->finish();
  }
}

TrainingInfo train_model(Workspace& w, std::string_view input, const Args& a, const Progress& say) {
  say("Requête : Génome unique, Phase : Entraînement\nLecture des séquences pour l'entraînement...");
  w.clear_for_read();
  LineReader reader(input, input_name(a));
  const TrainingRead tr = read_seq_training(reader, w.seq.data(), w.unk.data(), a.mask, w.masks);
  const auto len = static_cast<std::int64_t>(tr.length);
  w.used = std::max(w.used, len);
  if (len == 0) {
    throw base::Error("Lecture de séquence échouée (le fichier doit être en format Fasta, Genbank ou EMBL).");
  }
  if (len < 20000) {
    throw base::Error(fmt::format(
        "Erreur : la séquence doit avoir au moins {} caractères ({} lus).\n(Essayez l'option -p meta ou ajoutez "
        "plus de contigs du même génome.)",
        20000, len));
  }
  if (len < 100000) {
    say("\n\nAttention : idéalement GeneCall devrait avoir au moins {} bases pour l'entraînement.\nVous pourriez "
        "obtenir de meilleurs résultats avec -p meta.\n\n",
        100000);
  }
  TrainingInfo model;
  model.trans_table = a.trans_table;
  model.gc = tr.gc;
  w.reverse(len);
  const Packed seq = w.fwd();
  const Packed rseq = w.rev();
  say("{} bp seq créée, {:.2f}% GC\nLocalisation de tous les starts/stops potentiels...", len, tr.gc * 100.0);
  build_nodes(seq, rseq, len, w.nodes, a.closed, w.masks, model);
  say("{} nœuds\nRecherche du biais GC par frame...", w.nodes.size());
  const auto frames = calc_most_gc_frame(seq, len);
  record_gc_bias(frames, w.nodes, model);
  say("scores biais frame : {:.2f} {:.2f} {:.2f}\nConstruction du jeu initial de gènes pour l'entraînement...",
      model.frame_bias[0], model.frame_bias[1], model.frame_bias[2]);
  record_overlapping_starts(w.nodes, model, 0);
  const int last = dprog(w.nodes, model, 0);
  say("done!\nCréation du modèle de codage et scoring des nœuds...");
  calc_dicodon_gene(model, seq, rseq, len, w.nodes, last);
  raw_coding_score(seq, rseq, len, w.nodes, model);
  say("done!\nExamen des régions upstream et entraînement des starts...");
  rbs_score(seq, rseq, len, w.nodes, model);
  train_starts_sd(seq, rseq, len, w.nodes, model);
  determine_sd_usage(model);
  if (a.force_nonsd) model.uses_sd = 0;
  if (model.uses_sd == 0) train_starts_nonsd(seq, rseq, len, w.nodes, model, std::max<std::uint32_t>(a.threads, 1));
  say("done!\n");
  return model;
}

}  // namespace

void run(Args args) { run_impl(std::move(args), false); }

void predict_proteins_single(const fs::path& input, const fs::path& proteins) {
  Args a = Args::for_lib_call();
  a.input = input;
  a.aa_file = proteins;
  a.mode = "single";
  run_impl(std::move(a), true);
}

}  // namespace orvan::genecall
