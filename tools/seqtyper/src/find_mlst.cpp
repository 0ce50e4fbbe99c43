/*
 * Searches a query against the allele database and turns the hits into one scheme, sequence type
 * and score. find_mlst runs the search in this process or as a child program, which leaves a
 * tabular report in tmpdir; call_from_hits filters the hits, keeps one code per scheme and locus,
 * scores the schemes and returns the best row. The code text carries the match quality: a bare
 * allele is exact, a leading '~' is a full-length near match, a trailing '?' a partial one, and
 * '-' a missing locus. MlstCall::codes and status_column read that text later, and NovelStore
 * gathers sequences by label, scheme and locus. Maps here are vectors of pairs, so they keep the
 * order of insertion, which also settles ties.
 */
#include "orvan/seqtyper/find_mlst.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>

#include "orvan/base/error.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/search/cli/args.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/seqtyper/logger.hpp"

namespace orvan::seqtyper {
namespace {

// Both ways of running the search pass this string, so parse_lsearch_tab gets the same columns
// from either.
constexpr const char* kOutfmt = "6 sseqid slen length nident qseqid qstart qend qseq sstrand";

// A linear search in insertion order. The pointer is valid until the next insertion into the
// vector, which may move its elements.
template <class V>
V* find_key(std::vector<std::pair<std::string, V>>& m, const std::string& k) {
  for (auto& [key, v] : m)
    if (key == k) return &v;
  return nullptr;
}

// The reference obeys the same limit as the pointer from find_key: use it before anything else is
// added to the same vector.
template <class V>
V& get_or_add(std::vector<std::pair<std::string, V>>& m, const std::string& k) {
  if (V* v = find_key(m, k)) return *v;
  m.emplace_back(k, V{});
  return m.back().second;
}

// Inserts when missing, replaces an absent value, leaves any other value alone.
void set_when_absent(LocusCodes& m, const std::string& k, const std::string& v) {
  std::string& slot = get_or_add(m, k);
  if (is_absent(slot)) slot = v;
}

struct SigRow {
  std::string scheme, st, signature;
  std::int32_t score = 0;
};

// Starts from the number of loci, takes off 0.3 for each '~', 0.5 for each '?' and 1 for each '-',
// scales to 90, drops the fraction and adds 10 for a known sequence type. With seven loci, all
// exact and a known type give 100; one '~' without a type gives 6.7 * 90 / 7 = 86.14, so 86; one
// '-' gives 77.
std::int32_t score_of(const std::string& sig, std::size_t n, bool st_found) {
  double t = 0, q = 0, m = 0;
  for (char c : sig) {
    if (c == '~')
      ++t;
    else if (c == '?')
      ++q;
    else if (c == '-')
      ++m;
  }
  double nn = static_cast<double>(n);
  double raw = (((nn - 0.3 * t) - 0.5 * q) - m) * 90.0 / nn;
  std::int32_t score = 0;
  // With no loci the division gives NaN or an infinity. Converting either to an integer is
  // undefined, so NaN leaves the score at 0 and values out of range are clamped.
  if (!std::isnan(raw)) {
    double tr = std::trunc(raw);
    if (tr >= 2147483647.0)
      score = std::numeric_limits<std::int32_t>::max();
    else if (tr <= -2147483648.0)
      score = std::numeric_limits<std::int32_t>::min();
    else
      score = static_cast<std::int32_t>(tr);
  }
  if (st_found) score += 10;
  return score;
}

void write_stderr(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }

// Text for the log and for error messages only; nothing runs it. run_linked and run_program set
// the search options themselves, so a changed option has to be changed in all three places.
std::string command_text(const std::filesystem::path& query, const std::filesystem::path& report,
                         const std::filesystem::path& db, std::uint32_t threads, double minid) {
  return " lsearchn -query " + query.string() + " -out " + report.string() + " -db " +
         quotemeta(base::utf8::decode_lossy(db.string())) + " -num_threads " + std::to_string(threads) +
         " -ungapped -dust no -word_size 32 -max_target_seqs 100000 -perc_identity " + identity_text(minid) +
         " -evalue 1E-20 -outfmt '" + kOutfmt + "'";
}

void run_linked(const std::filesystem::path& query, const std::filesystem::path& report,
                const std::filesystem::path& db, std::uint32_t threads, double minid, const std::string& cmd) {
  search::cli::LsearchnArgs args;
  args.common.query = base::utf8::decode_lossy(query.string());
  args.common.out = base::utf8::decode_lossy(report.string());
  args.common.db = base::utf8::decode_lossy(db.string());
  args.common.outfmt = kOutfmt;
  args.common.evalue = 1e-20;
  args.common.word_size = 32;
  // The thread count can be 0, as a negative --threads is read as 0, and is raised to 1 here.
  args.common.num_threads = threads == 0 ? 1 : threads;
  args.common.max_target_seqs = 100000;
  args.strand = "both";
  args.dust = "no";
  args.perc_identity = minid;
  // The scores and the lookup masking are set explicitly here, whereas the argument list in
  // run_program does not name them.
  args.reward = 1;
  args.penalty = -2;
  args.mask_lookup_only = true;
  args.ungapped = true;
  try {
    search::cli::lsearchn::run(std::move(args));
  } catch (const base::Error& e) {
    write_stderr(e.chain() + "\n");
    logger::err("COMMAND FAILED: " + cmd);
  } catch (const std::exception& e) {
    write_stderr(std::string(e.what()) + "\n");
    logger::err("COMMAND FAILED: " + cmd);
  }
}

// Starts the search program, waits for it and treats three things as failure: it could not be
// started, it returned a nonzero status, or a signal ended it. The arguments go to exec as a list,
// so no shell reads them and paths need no quoting.
void run_program(const std::filesystem::path& program, const std::filesystem::path& query,
                 const std::filesystem::path& report, const std::filesystem::path& db, std::uint32_t threads,
                 double minid, const std::string& cmd) {
  std::vector<std::string> argv_s = {program.string(),
                                     "-query",
                                     query.string(),
                                     "-out",
                                     report.string(),
                                     "-db",
                                     db.string(),
                                     "-num_threads",
                                     std::to_string(threads),
                                     "-ungapped",
                                     "-dust",
                                     "no",
                                     "-word_size",
                                     "32",
                                     "-max_target_seqs",
                                     "100000",
                                     "-perc_identity",
                                     identity_text(minid),
                                     "-evalue",
                                     "1E-20",
                                     "-outfmt",
                                     kOutfmt};
  // These pointers lead into the strings of argv_s, which must stay unchanged until exec. The
  // closing null is required by exec.
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child is started with fork and exec so that it can be tied to our life: it gets
  // SIGKILL when seqtyper dies. An exec failure comes back through a close-on-exec pipe.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    write_stderr(program.string() + ": " + std::strerror(errno) + "\n");
    logger::err("COMMAND FAILED: " + cmd);
  }
  // Taken before the fork, so that the child can compare it with its own parent.
  const pid_t parent = getpid();
  // A name without a slash is looked up in PATH, as a shell would do; anything else is run as a
  // path.
  const bool search_path = program.string().find('/') == std::string::npos;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died between fork and prctl, in which case the death signal would never
    // come. The child then has another parent and leaves at once.
    if (getppid() != parent) _exit(127);
    if (search_path)
      execvp(argv[0], argv.data());
    else
      execv(argv[0], argv.data());
    int e = errno;
    // Reached only when exec has failed, since a successful exec does not return. It sends the
    // reason to the parent as a raw int.
    ssize_t ignored = write(fds[1], &e, sizeof e);
    (void)ignored;
    // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would run
    // and flush a second time.
    _exit(127);
  }
  // The parent must close its own write end before reading, or the read would never see the end of
  // the pipe.
  close(fds[1]);
  int rc = pid < 0 ? errno : 0;
  if (pid > 0) {
    int child_errno = 0;
    ssize_t n;
    do {
      // Blocks until exec has succeeded or failed. Success closes the child's write end and gives
      // 0 bytes; a full int is the errno of the failed exec.
      n = read(fds[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof child_errno)) rc = child_errno;
  }
  close(fds[0]);
  if (rc != 0) {
    // Collects the child that could not start the program, so that it does not stay behind as a
    // zombie.
    if (pid > 0) waitpid(pid, nullptr, 0);
    write_stderr(program.string() + ": " + std::strerror(rc) + "\n");
    logger::err("COMMAND FAILED: " + cmd);
  }
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) logger::err("COMMAND FAILED: " + cmd);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) logger::err("COMMAND FAILED: " + cmd);
}

}  // namespace

// Writes whole numbers without a fraction, so 95.0 gives "95" and 97.5 gives "97.5". The bound of
// 1e15 keeps the conversion to long long in range; other values get the shortest text that reads
// back as the same double.
std::string identity_text(double minid) {
  if (std::trunc(minid) == minid && std::fabs(minid) < 1e15) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(minid));
    return std::string(buf, r.ptr);
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, minid);
  return std::string(buf, r.ptr);
}

// Goes through the hits once to fill two tables, allele codes and novel sequences per scheme and
// locus, then scores the schemes. The order of the hits matters: of several inexact hits for one
// locus the first is kept.
MlstCall call_from_hits(const std::vector<LsearchTabHit>& hits, const PubMlst& catalogue, const TypingSettings& s,
                        const std::string& input_path) {
  std::vector<std::pair<std::string, LocusCodes>> calls;
  std::vector<std::pair<std::string, LocusCodes>> novel;
  std::size_t number = 0;
  for (auto& h : hits) {
    auto parts = h.parse_sseqid();
    if (!parts) continue;
    auto& [sch, locus, allele] = *parts;
    ++number;
    if (logger::is_debug()) {
      logger::dbg("[" + std::to_string(number) + "] " + h.qseqid + ":" + std::to_string(h.qstart) + "-" +
                  std::to_string(h.qend) + "(" + h.sstrand + ") | " + sch + " " + locus + " " + allele +
                  " | id=" + std::to_string(h.nident) + "/" + std::to_string(h.length) +
                  " | cov=" + std::to_string(h.length) + "/" + std::to_string(h.slen) + " | seq=" + h.qseq);
    }
    // Checked before the coverage test, which divides by slen.
    if (h.slen == 0) {
      logger::dbg("Skipping " + sch + "." + locus + "." + allele +
                  " allele: slen=0, l'amont meurt sur une division par zéro");
      continue;
    }
    // Coverage counts identical bases over the full allele length, not aligned ones. With mincov
    // 50 and an allele of 450 bases, 225 identical bases pass and 224 do not.
    if (static_cast<double>(h.nident) / static_cast<double>(h.slen) < s.mincov / 100.0) continue;
    // A forced scheme of "0" counts as none, here and in the starting row below.
    if (!s.forced_scheme.empty() && s.forced_scheme != "0" && s.forced_scheme != sch) {
      logger::dbg("Skipping " + sch + "." + locus + "." + allele + " allele as user specified --scheme " +
                  s.forced_scheme);
      continue;
    }
    if (!s.excluded.empty() && s.excluded.count(sch)) {
      logger::dbg("Excluding " + sch + "." + locus + "." + allele + " due to --exclude option");
      continue;
    }
    if (h.length == h.slen && h.nident == h.length) {
      LocusCodes& table = get_or_add(calls, sch);
      std::string* code = find_key(table, locus);
      // A second exact allele is added to the first, as in "3,7". An earlier '~' or '?' code is
      // instead replaced, so an exact match wins wherever it comes in the hits.
      if (code && !is_absent(*code) && code->find('~') == std::string::npos && code->find('?') == std::string::npos) {
        logger::msg("WARNING: found additional exact allele match " + sch + "." + locus + "-" + allele);
        *code += "," + allele;
      } else {
        logger::msg("Found exact allele match " + sch + "." + locus + "-" + allele);
        get_or_add(table, locus) = allele;
      }
      // Replaces a sequence that an earlier near match may have left for this locus, since a locus
      // with an exact allele has nothing novel to report.
      get_or_add(get_or_add(novel, sch), locus) = "N";
    } else {
      // Allele 12 becomes "~12" when the match covers its full length and "12?" when it does not.
      std::string code = h.length == h.slen ? "~" + allele : allele + "?";
      set_when_absent(get_or_add(calls, sch), locus, code);
      if (h.length == h.slen && s.want_novel) {
        // A hit on the minus strand is turned round, so that the stored sequence runs in the
        // direction of the allele.
        std::string seq = h.sstrand == "minus" ? revcom(h.qseq) : h.qseq;
        set_when_absent(get_or_add(novel, sch), locus, seq);
      }
    }
  }

  std::vector<SigRow> rows;
  {
    // The fallback row, with score 0 and a dash per expected locus: three loci give "-/-/-". It
    // also makes sure that rows is never empty, which the use of rows[0] below depends on.
    SigRow start;
    start.scheme = !s.forced_scheme.empty() && s.forced_scheme != "0" ? s.forced_scheme : "-";
    start.st = "-";
    for (std::size_t i = 0; i < s.expected_loci; ++i) start.signature += i ? "/-" : "-";
    rows.push_back(std::move(start));
  }
  for (auto& [sch, table] : calls) {
    Scheme scheme;
    try {
      // A scheme the catalogue cannot supply costs a warning and is left out; the others are still
      // scored.
      scheme = catalogue.get(sch);
    } catch (const base::Error& e) {
      write_stderr("WARNING: Skipping scheme " + sch + ": " + e.top() + "\n");
      continue;
    }
    std::string sig = scheme.signature_of(table);
    std::string st = scheme.sequence_type(sig);
    // Once a type is known, a dash that follows a slash is written as 0, so "1/-/3" becomes
    // "1/0/3".
    if (st != "-") {
      std::string fixed;
      for (std::size_t i = 0; i < sig.size(); ++i) {
        if (sig[i] == '/' && i + 1 < sig.size() && sig[i + 1] == '-') {
          fixed += "/0";
          ++i;
        } else {
          fixed.push_back(sig[i]);
        }
      }
      sig = std::move(fixed);
    }
    // Scored after the rewriting above, so a locus that was changed to 0 no longer costs a point.
    std::int32_t score = score_of(sig, scheme.loci.size(), st != "-");
    if (logger::is_debug())
      logger::dbg("SCORE=" + std::to_string(score) + "\t" + sch + "\t" + st + "\t" + sig + "\t(" +
                  std::to_string(scheme.loci.size()) + " genes)");
    if (static_cast<double>(score) >= s.minscore) rows.push_back({sch, st, sig, score});
  }
  // The sort is stable, so among equal scores the fallback row comes first and then the schemes in
  // the order of their first recorded hit.
  std::stable_sort(rows.begin(), rows.end(), [](const SigRow& a, const SigRow& b) { return a.score > b.score; });
  // Warns about each row that ties with the winner. The rows are sorted, so the loop can stop at
  // the first lower score.
  for (std::size_t i = 1; i < rows.size() && rows[i].score == rows[0].score; ++i)
    write_stderr("WARNING: " + rows[0].scheme + "(" + rows[0].st + ")==" + rows[i].scheme + "(" + rows[i].st +
                 ") score=" + std::to_string(rows[0].score) + " " + input_path + "\n");
  if (logger::is_debug()) {
    std::string dump;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      dump += "$VAR" + std::to_string(i + 1) + " = [\n";
      dump += "          '" + dumper_quote(rows[i].scheme) + "',\n";
      dump += "          '" + dumper_quote(rows[i].st) + "',\n";
      dump += "          '" + dumper_quote(rows[i].signature) + "',\n";
      dump += "          " + std::to_string(rows[i].score) + "\n        ];\n";
    }
    logger::dbg(dump);
  }
  MlstCall call{rows[0].scheme, rows[0].st, rows[0].signature, {}, rows[0].score};
  // Novel sequences of the schemes that lost are dropped here.
  if (LocusCodes* n = find_key(novel, call.scheme))
    for (auto& [locus, seq] : *n) call.novel.emplace_back(call.scheme, locus, seq);
  return call;
}

MlstCall find_mlst(const std::filesystem::path& query, const std::filesystem::path& tmpdir, const SearchEngine& engine,
                   const std::string& input_path, const std::filesystem::path& db, const PubMlst& catalogue,
                   const TypingSettings& settings) {
  const auto report = tmpdir / "mlst.bls";
  const std::string cmd = command_text(query, report, db, settings.threads, settings.minid);
  logger::msg("Running: " + cmd);
  // The query is a scratch file made from the input: a failure names the input it came from.
  const std::string failed = cmd + " (input '" + input_path + "')";
  if (engine.linked)
    run_linked(query, report, db, settings.threads, settings.minid, failed);
  else
    run_program(engine.program, query, report, db, settings.threads, settings.minid, failed);
  std::vector<LsearchTabHit> hits;
  try {
    hits = parse_lsearch_tab(report);
  } catch (const base::Error&) {
    logger::err("Can;t open LSEARCH output");
  }
  return call_from_hits(hits, catalogue, settings, input_path);
}

// Splits the signature into one code per locus and puts multiple alleles into numeric order, so
// "10,2" becomes "2,10". The fallback scheme "-" gives an empty list, and empty parts at the end
// are dropped.
std::vector<std::string> MlstCall::codes() const {
  if (scheme == "-") return {};
  auto parts = split_all(signature, '/');
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  for (auto& c : parts) {
    // The comma test comes first, and a code with a comma is not empty, so reading c[0] is valid.
    // Codes that start with '~' or another sign keep their order.
    if (c.find(',') == std::string::npos || !(std::isdigit(static_cast<unsigned char>(c[0])) || c[0] == ',')) continue;
    auto pieces = split_all(c, ',');
    auto value = [](const std::string& p) {
      long long v = 0;
      auto r = std::from_chars(p.data(), p.data() + p.size(), v);
      // A piece that is not wholly a number sorts as 0, and equal values keep their order.
      return (r.ec == std::errc() && r.ptr == p.data() + p.size()) ? v : 0LL;
    };
    std::stable_sort(pieces.begin(), pieces.end(), [&](auto& a, auto& b) { return value(a) < value(b); });
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) joined += (i ? "," : "") + pieces[i];
    c = std::move(joined);
  }
  return parts;
}

// The first rule that fits decides, so the order counts: a signature with both a comma and a dash
// is MIXED, not MISSING. NOVEL means that all the codes are plain numbers although no type is
// known. With seven loci, three '?' codes score 70 and give OK, while four score 64 and give BAD.
std::string status_column(const std::string& st, std::int32_t score, const std::vector<std::string>& codes) {
  auto all_digits = [](const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // The test for an empty type is needed because all_of is true for empty text.
  if (!st.empty() && all_digits(st)) return "PERFECT";
  if (score < 1) return "NONE";
  if (std::all_of(codes.begin(), codes.end(), all_digits)) return "NOVEL";
  auto any_has = [&](char ch) {
    return std::any_of(codes.begin(), codes.end(), [ch](auto& c) { return c.find(ch) != std::string::npos; });
  };
  if (any_has(',')) return "MIXED";
  if (any_has('-')) return "MISSING";
  return score < 70 ? "BAD" : "OK";
}

// A C G T complement in either case; any other byte stays as it is.
std::string revcom(std::string_view seq) {
  static constexpr auto kTable = base::nucleotide::complement_table({.iupac = false, .u_as_t = false});
  return base::nucleotide::reverse_complement(seq, kTable);
}

// Puts a backslash before single quotes and backslashes, so that the text can stand between single
// quotes in the debug dump.
std::string dumper_quote(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\'' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// The first sequence stored for a label, scheme and locus stays; later ones are ignored unless the
// stored value counts as absent.
void NovelStore::add(const std::string& label, const std::string& scheme, const std::string& locus,
                     const std::string& seq) {
  Loci& loci = get_or_add(get_or_add(inner_, label), scheme);
  std::string& slot = get_or_add(loci, locus);
  if (is_absent(slot)) slot = seq;
}

// Drops the other schemes of one label and leaves other labels alone. A label not seen before gets
// an empty entry, which adds nothing to entries().
void NovelStore::retain_scheme(const std::string& label, const std::string& scheme) {
  Schemes& schemes = get_or_add(inner_, label);
  std::erase_if(schemes, [&](auto& p) { return p.first != scheme; });
}

// Flattens the three levels into copies, in the order in which labels, schemes and loci were first
// added.
std::vector<std::tuple<std::string, std::string, std::string, std::string>> NovelStore::entries() const {
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> out;
  for (auto& [label, schemes] : inner_)
    for (auto& [scheme, loci] : schemes)
      for (auto& [locus, seq] : loci) out.emplace_back(label, scheme, locus, seq);
  return out;
}

// One locus gives NovelStore { inner: {"a": {"s": {"l": "AC"}}} }. Quotes inside names are not
// escaped, so the text is for reading and not for parsing back.
std::string NovelStore::debug_text() const {
  auto q = [](const std::string& s) { return "\"" + s + "\""; };
  std::string out = "NovelStore { inner: {";
  for (std::size_t i = 0; i < inner_.size(); ++i) {
    out += (i ? ", " : "") + q(inner_[i].first) + ": {";
    auto& schemes = inner_[i].second;
    for (std::size_t j = 0; j < schemes.size(); ++j) {
      out += (j ? ", " : "") + q(schemes[j].first) + ": {";
      auto& loci = schemes[j].second;
      for (std::size_t k = 0; k < loci.size(); ++k)
        out += (k ? ", " : "") + q(loci[k].first) + ": " + q(loci[k].second);
      out += "}";
    }
    out += "}";
  }
  out += "} }";
  return out;
}

}  // namespace orvan::seqtyper
