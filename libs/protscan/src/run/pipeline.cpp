// The protein search run: database, queries one at a time, extension, filters, report.
#include "orvan/protscan/pipeline.hpp"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <utility>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/protscan/fasta.hpp"
#include "orvan/protscan/io.hpp"
#include "orvan/protscan/masking.hpp"
#include "orvan/protscan/output.hpp"
#include "orvan/protscan/seed_search.hpp"
#include "run/output_sink.hpp"
#include "run/text_input.hpp"

namespace orvan::protscan {

namespace {

constexpr std::size_t kBand = 64;
constexpr std::int32_t kXdrop = 52;
constexpr double kMinBitScore = 38.0;
constexpr double kMinPident = 28.0;
constexpr const char* kVersionText = "protscan 0.4.1";

std::uint64_t saturating_letters(double block_size) {
  const double product = block_size * 1e9;
  if (std::isnan(product) || product < 0) return 0;
  if (product >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(product);
}

enum class Kind { Pairwise, Xml, Tabular, Sam, Paf, Json };

Kind kind_of(const std::string& outfmt) {
  const auto words = base::utf8::split_whitespace(outfmt);
  const std::string_view word = words.empty() ? std::string_view("6") : words.front();
  if (word == "0") return Kind::Pairwise;
  if (word == "5") return Kind::Xml;
  if (word == "101") return Kind::Sam;
  if (word == "103") return Kind::Paf;
  if (word == "104") return Kind::Json;
  return Kind::Tabular;
}

std::string resolve_db_path(const std::string& db) {
  std::error_code ec;
  if (std::filesystem::exists(db, ec)) return db;
  std::filesystem::path alt(db);
  alt.replace_extension("psdb");
  if (std::filesystem::exists(alt, ec)) return alt.string();
  return db;
}

// One query on its way through the search: read in file order, searched on any worker, written
// in file order.
struct QueryJob {
  std::uint64_t number = 0;
  std::optional<FastaRecord> record;  // none when another node owns the query
  std::string text;                   // what the query writes (the report's head first, for the first)
  std::size_t alignments = 0;
  bool has_hits = false, searched = false;
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

SearchConfig build_search_config(const AlignArgs& args) {
  SearchConfig c;
  // A matrix the search does not know is refused: falling back to BLOSUM62 would ignore the option.
  const std::string setting = "--matrix " + args.scoring.matrix + " (--gapopen " +
                              std::to_string(args.scoring.gapopen) + ", --gapextend " +
                              std::to_string(args.scoring.gapextend) + ")";
  c.score_matrix = base::with_context(setting, [&] {
    return ScoreMatrix::create(args.scoring.matrix, args.scoring.gapopen, args.scoring.gapextend, 0, 1, 0, 1);
  });
  c.evalue = args.filter.evalue;
  c.max_target_seqs = args.filter.max_target_seqs;
  c.max_hsps = args.filter.max_hsps;
  c.threads = args.general.threads;  // as given: the run sizes its pool from the options itself
  c.index_chunks = args.index_chunks;
  c.block_letters = saturating_letters(args.block_size);
  return c;
}

bool is_psdb_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::uint8_t b[8];
  std::size_t got = 0;
  while (got < 8) {
    const std::size_t n = std::fread(b + got, 1, 8 - got, f);
    if (n == 0) {
      if (std::ferror(f) && errno == EINTR) {
        std::clearerr(f);
        continue;
      }
      break;
    }
    got += n;
  }
  std::fclose(f);
  if (got < 8) return false;
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return v == kPsdbMagic;
}

namespace {

// A database that is not a .psdb is read as FASTA, whose reader skips every line before the first
// header: a .psdb with a damaged magic, or any other file, would pass as a database of no protein
// and lose every hit. A line that begins with '>' must come before any binary byte (a .psdb header
// holds control bytes); lines of text before it (a comment) are skipped as the reader skips them.
// A file of no header and no text (an empty file, blank lines) holds no sequence to search.
void check_fasta_database(const std::string& path) {
  InputFile in = InputFile::open(path, 0);
  std::uint8_t chunk[4096];
  bool line_start = true, text = false;
  for (std::size_t got; (got = in.read(chunk)) != 0;) {
    for (std::size_t i = 0; i < got; ++i) {
      const std::uint8_t c = chunk[i];
      if (line_start && c == '>') return;
      if (c < 0x20 && (c < '\t' || c > '\r')) {
        text = true;
        got = 0;
        break;
      }
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') text = true;
      line_start = c == '\n';
    }
    if (got == 0) break;
  }
  if (!text) throw empty_database_error(path);
  throw IoError(IoError::Kind::Format,
                path + ": neither a protein database (its magic number is wrong) nor FASTA (no '>' header line)");
}

}  // namespace

std::pair<std::string, std::string> ids_for(const std::vector<SequenceRecord>& db, std::uint32_t subject_id,
                                            const std::string& query_title) {
  std::string subject = subject_id < db.size() ? first_word(db[subject_id].second) : "?";
  return {std::move(subject), first_word(query_title)};
}

SearchSummary run_lsearchp_scaffold(const std::string& query_path, const std::string& db_path,
                                    const std::optional<std::string>& out, const AlignArgs& args) {
  SearchConfig config = build_search_config(args);
  ScoreMatrix& matrix = config.score_matrix;

  const std::string resolved = resolve_db_path(db_path);
  // The database is looked at before it is read (its kind, then its first bytes): a FIFO cannot
  // serve both, and a device may never end.
  try {
    base::check_input(resolved, base::InputReads::repeatedly);
  } catch (const base::InputError& e) {
    throw IoError(IoError::Kind::FileOpen, resolved + ": " + e.reason);
  }
  const bool psdb = is_psdb_file(resolved);
  std::vector<SequenceRecord> db;
  std::uint64_t db_letters = 0;
  if (psdb) {
    auto [header, records] = read_all_sequences(resolved);
    // A database made from no sequence would find nothing and pass for one that found no hit.
    if (records.empty())
      throw IoError(IoError::Kind::Format, resolved + ": no sequence: the protein database holds none");
    db = std::move(records);
    db_letters = header.letter_count;
  } else {
    check_fasta_database(resolved);
    FastaFile fasta(InputFile::open(resolved, 0));
    while (auto r = fasta.read_record()) {
      db_letters += r->sequence.size();
      db.emplace_back(std::move(r->sequence), std::move(r->title));
    }
  }
  if (matrix.db_letters() == 0) matrix.set_db_letters(db_letters);

  FastaFile queries(InputFile::open(query_path, 0));
  refuse_output_over_inputs(out, {query_path, resolved});
  OutputSink sink(out);
  const Masking masker;

  const Kind kind = kind_of(args.output.outfmt);
  if (kind == Kind::Pairwise) sink.write(format_pairwise_header());
  if (kind == Kind::Sam) sink.write(sam_header());
  if (kind == Kind::Json) sink.write("[\n");

  std::optional<NodeAssignment> nodes;
  try {
    nodes = NodeAssignment::create(args.general.node_id, args.general.total_nodes);
  } catch (const base::Error& e) {
    throw IoError(IoError::Kind::Format, e.what());
  }

  // The --db text as given, as text: bytes that are not UTF-8 would leave the report ill-formed.
  XmlHeaderInfo header{"lsearchp",
                       kVersionText,
                       base::utf8::decode_lossy(db_path),
                       "",
                       0,
                       lower(args.scoring.matrix),
                       args.filter.evalue,
                       matrix.gap_open(),
                       matrix.gap_extend()};
  TargetList targets;
  targets.reserve(db.size());
  for (std::size_t i = 0; i < db.size(); ++i) targets.emplace_back(db[i].first, static_cast<std::int32_t>(i));
  const ExtensionMode mode = args.protscan_exact ? ExtensionMode::Exact
                             : args.fast         ? ExtensionMode::Fast
                                                 : ExtensionMode::Default;

  auto subject_of = [&](std::uint32_t id) -> std::pair<const std::string*, Residues> {
    static const std::string kUnknown = "?";
    if (id < db.size()) return {&db[id].second, Residues(db[id].first)};
    return {&kUnknown, Residues()};
  };

  // One query's whole work, from its record to its report text; touches nothing shared but for
  // reading, so queries run side by side and their texts are written in file order.
  std::optional<TargetSeedIndex> target_index;
  tbb::enumerable_thread_specific<SeededWorkspace> workspaces;
  auto search_one = [&](QueryJob& job) {
    const FastaRecord& record = *job.record;
    const std::uint64_t number = job.number;
    const Residues residues(record.sequence);
    std::vector<std::int8_t> masked = record.sequence;
    masker.mask_bit(masked);
    std::vector<Hsp> hsps;
    if (psdb) {
      hsps = target_index ? extend_targets_seeded_indexed(masked, targets, matrix, kBand, kXdrop, mode, *target_index,
                                                          workspaces.local())
                          : extend_targets_seeded_v2(masked, targets, matrix, kBand, kXdrop, mode, nullptr);
      hsps = filter_by_min_pident(
          filter_by_min_bitscore(filter_by_evalue(std::move(hsps), args.filter.evalue), kMinBitScore), kMinPident);
    } else {
      hsps = filter_by_evalue(extend_targets(masked, targets, matrix), args.filter.evalue);
    }
    // The user's own thresholds, on top of the search's.
    if (args.filter.id) hsps = filter_by_min_pident(std::move(hsps), *args.filter.id);
    if (args.filter.min_score) hsps = filter_by_min_bitscore(std::move(hsps), *args.filter.min_score);
    if (args.filter.query_cover) {
      const double length = static_cast<double>(residues.size()), cover = *args.filter.query_cover;
      std::erase_if(hsps, [&](const Hsp& h) {
        return !(length > 0 && (h.query_range.end - h.query_range.begin) * 100.0 / length >= cover);
      });
    }
    if (args.filter.subject_cover) {
      const double cover = *args.filter.subject_cover;
      std::erase_if(hsps, [&](const Hsp& h) {
        const double length = static_cast<double>(subject_of(h.subject_id).second.size());
        return !(length > 0 && (h.subject_range.end - h.subject_range.begin) * 100.0 / length >= cover);
      });
    }
    hsps = sort_by_evalue(std::move(hsps));
    if (hsps.size() > args.filter.max_target_seqs) hsps.resize(static_cast<std::size_t>(args.filter.max_target_seqs));
    job.has_hits = !hsps.empty();
    job.alignments = hsps.size();

    std::string& text = job.text;
    switch (kind) {
      case Kind::Pairwise:
        text += format_query_intro(record.title, residues.size());
        if (hsps.empty()) text += "\n***** No hits found *****\n\n\n";
        for (const Hsp& h : hsps) {
          const auto [title, subject] = subject_of(h.subject_id);
          text += "\n";
          text += format_pairwise(h, record.title, *title, subject.size());
          text += format_alignment_block_with_matrix(h, residues, subject, 60, &matrix);
        }
        break;
      case Kind::Xml: {
        if (hsps.empty()) break;
        text += xml_query_intro(number, record.title, residues.size());
        std::size_t hit = 0, in_hit = 0;
        for (std::size_t k = 0; k < hsps.size(); ++k) {
          const Hsp& h = hsps[k];
          const auto [title, subject] = subject_of(h.subject_id);
          if (k == 0 || h.subject_id != hsps[k - 1].subject_id) {
            if (k > 0) ++hit;
            in_hit = 0;
            text += xml_hit_open(hit, h.subject_id, *title, subject.size(), args.compat.xml_blord_format);
          }
          text += xml_hsp(h, in_hit++, residues, subject, matrix);
        }
        text += xml_query_epilog(db.size(), db_letters, matrix.k(), matrix.lambda());
        break;
      }
      case Kind::Tabular:
        for (const Hsp& h : hsps) {
          const auto [sid, qid] = ids_for(db, h.subject_id, record.title);
          text += format_default_line({h, qid, sid});
        }
        break;
      case Kind::Sam:
        for (const Hsp& h : hsps) {
          const auto [sid, qid] = ids_for(db, h.subject_id, record.title);
          text += format_sam(h, qid, sid, 0);
        }
        break;
      case Kind::Paf:
        for (const Hsp& h : hsps) {
          const auto [sid, qid] = ids_for(db, h.subject_id, record.title);
          text += format_paf(h, qid, residues.size(), sid, subject_of(h.subject_id).second.size());
        }
        break;
      case Kind::Json:
        // Items joined here; the separator before the first one depends on the queries before.
        for (std::size_t k = 0; k < hsps.size(); ++k) {
          const auto [sid, qid] = ids_for(db, hsps[k].subject_id, record.title);
          if (k > 0) text += ",\n";
          text += format_json(hsps[k], qid, sid);
        }
        break;
    }
  };

  SearchSummary summary;
  std::uint64_t record_number = 0;
  bool json_first = true;
  std::exception_ptr read_error;
  // The next record of the file, or none at its end; a reading fault ends the input, and is
  // raised once the queries before it are written, as a search one query at a time would.
  auto next_record = [&]() -> std::optional<FastaRecord> {
    if (read_error) return std::nullopt;
    try {
      return queries.read_record();
    } catch (...) {
      read_error = std::current_exception();
      return std::nullopt;
    }
  };

  // The reports are written in file order. A query may take a hundred times as long as the next
  // (a genome's proteins do): the queries after it are searched meanwhile and wait here, their
  // records dropped, so that the tokens go on to new queries instead of every worker waiting for
  // that one.
  std::map<std::uint64_t, std::shared_ptr<QueryJob>> finished;
  std::uint64_t next_to_write = 0;
  auto write_job = [&](const QueryJob& job) {
    if (!job.searched) {
      if (!job.text.empty()) sink.write(job.text);
      return;
    }
    if (kind == Kind::Json && job.alignments > 0) {
      if (!json_first) sink.write(",\n");
      json_first = false;
    }
    if (job.has_hits) ++summary.queries_with_hits;
    sink.write(job.text);
    summary.alignments_written += job.alignments;
  };

  tbb::task_arena arena(args.general.pool_threads());
  arena.execute([&] {
    std::optional<FastaRecord> pending = next_record();
    // The database's seeds, indexed once for all queries, and only when there is a query.
    if (psdb && pending) target_index = TargetSeedIndex::build(targets, ShapeConfig::sensitive());
    const std::size_t tokens = 4 * static_cast<std::size_t>(std::max(1, arena.max_concurrency()));
    tbb::parallel_pipeline(
        tokens,
        tbb::make_filter<void, std::shared_ptr<QueryJob>>(tbb::filter_mode::serial_in_order,
                                                          [&](tbb::flow_control& fc) -> std::shared_ptr<QueryJob> {
                                                            std::optional<FastaRecord> record =
                                                                pending ? std::exchange(pending, std::nullopt)
                                                                        : next_record();
                                                            if (!record) {
                                                              fc.stop();
                                                              return nullptr;
                                                            }
                                                            auto job = std::make_shared<QueryJob>();
                                                            job->number = record_number++;
                                                            if (kind == Kind::Xml && job->number == 0) {
                                                              header.query_def = record->title;
                                                              header.query_length = record->sequence.size();
                                                              job->text = xml_header(header);
                                                            }
                                                            if (nodes->owns(job->number))
                                                              job->record = std::move(record);
                                                            return job;
                                                          }) &
            tbb::make_filter<std::shared_ptr<QueryJob>, std::shared_ptr<QueryJob>>(tbb::filter_mode::parallel,
                                                                                   [&](std::shared_ptr<QueryJob> job) {
                                                                                     if (job->record) {
                                                                                       search_one(*job);
                                                                                       job->searched = true;
                                                                                       job->record.reset();
                                                                                     }
                                                                                     return job;
                                                                                   }) &
            tbb::make_filter<std::shared_ptr<QueryJob>, void>(
                tbb::filter_mode::serial_out_of_order, [&](std::shared_ptr<QueryJob> job) {
                  const std::uint64_t number = job->number;
                  finished.emplace(number, std::move(job));
                  for (auto it = finished.begin(); it != finished.end() && it->first == next_to_write;
                       it = finished.erase(it), ++next_to_write)
                    write_job(*it->second);
                }));
  });
  if (read_error) std::rethrow_exception(read_error);

  if (kind == Kind::Xml) {
    if (record_number == 0) sink.write(xml_header(header));
    sink.write(kXmlEnd);
  }
  if (kind == Kind::Json) sink.write("\n]\n");
  sink.commit();
  return summary;
}

}  // namespace orvan::protscan
