/*
 * Maps contigs onto a reference and writes the surviving alignments as coordinate lines. The
 * reference is indexed once, the contigs are mapped one by one into a single PAF text, and that
 * text is parsed into Mapping records. An alignment at or above the minimum identity is kept
 * whole; a lower one is cut at its large differences and its pieces are judged again. An empty
 * reference or a lack of alignments is told by the return value before anything is written, while
 * a duplicate contig name throws.
 */
#include "orvan/asmqual/ca/align_contigs.hpp"

#include <charconv>
#include <cmath>
#include <unordered_set>

#include "orvan/anchormap/index.hpp"
#include "orvan/anchormap/map.hpp"
#include "orvan/asmqual/fasta.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::asmqual::ca {

namespace {

// Bit 0x400: no long joins of chains.
constexpr std::uint64_t kNoLongJoin = 0x400;

// The whole field must be a number: trailing text, an empty field or a value outside 64 bits gives
// nullopt. The leading plus is cut by hand because from_chars does not accept one.
std::optional<std::int64_t> signed_field(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || ptr != t.data() + t.size() || t.empty()) return std::nullopt;
  return v;
}

std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  for (;;) {
    std::size_t j = line.find('\t', i);
    if (j == std::string_view::npos) {
      out.push_back(line.substr(i));
      return out;
    }
    out.push_back(line.substr(i, j - i));
    i = j + 1;
  }
}

// Steps over five tabs to the sixth column, the target name, and compares that column alone, so a
// name that merely begins with "*" does not match. A line with fewer columns counts as placed.
bool is_unplaced(std::string_view line) {
  std::size_t at = 0;
  for (int field = 0; field < 5; ++field) {
    at = line.find('\t', at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return line.substr(at).starts_with("*\t") || line.substr(at) == "*";
}

struct Piece {
  std::int64_t s1 = 0, s2 = 0, len1 = 0, len2 = 0, matches = 0;
  std::string cs;
};

void emit_piece(const Piece& p, std::int64_t strand, const std::string& ref, const std::string& contig,
                const CaParams& params, std::vector<Mapping>& out) {
  if (p.len2 < params.min_alignment || p.cs.empty() || p.len1 == 0) return;
  // Identity is measured against the longer side, so inserted and deleted bases lower it: 190
  // matches over 200 reference and 196 contig bases give 95.0.
  const double idy = round2(static_cast<double>(p.matches) * 100.0 / static_cast<double>(std::max(p.len1, p.len2)));
  if (!(idy >= params.min_identity)) return;
  Mapping m;
  m.reference = ref;
  m.contig = contig;
  m.cs_tag = p.cs;
  m.s1 = p.s1;
  m.e1 = p.s1 + p.len1 - 1;
  m.s2 = p.s2;
  // On the reverse strand the end lies below the start: s2 = 500 with len2 = 100 ends at 401.
  m.e2 = p.s2 + (p.len2 - 1) * strand;
  m.len1 = p.len1;
  m.len2 = p.len2;
  m.idy = idy;
  out.push_back(std::move(m));
}

// Cuts a low-identity alignment at events of 21 bases or more on either sequence.
void split_align(std::string_view cs_field, std::int64_t s1, std::int64_t s2, std::int64_t strand,
                 const std::string& ref, const std::string& contig, const CaParams& params, std::vector<Mapping>& out) {
  Piece p;
  p.s1 = s1;
  p.s2 = s2;
  std::int64_t subs = 0;
  std::string subs_text;
  // A small event joins the current piece, adding to its lengths but not to its matches. A large
  // one closes the piece and belongs to neither side: with s1 = 1001 and len1 = 300, a 25-base
  // deletion starts the next piece at reference 1326, while the contig position moves by len2
  // alone.
  auto event = [&](std::int64_t rl, std::int64_t cl, const std::string& text) {
    if (rl < 21 && cl < 21) {
      p.len1 += rl;
      p.len2 += cl;
      p.cs += text;
      return;
    }
    emit_piece(p, strand, ref, contig, params, out);
    p.s1 += p.len1 + rl;
    p.s2 += (p.len2 + cl) * strand;
    p.len1 = p.len2 = p.matches = 0;
    p.cs.clear();
  };
  for (const std::string& op : parse_cs_tag(cs_field)) {
    if (op.front() == '*') {
      ++subs;
      subs_text += op;
      continue;
    }
    // Neighbouring mismatches are pooled and measured as one event, so a run of 21 cuts the
    // alignment although a single one does not. They are flushed before the current operation to
    // keep the lengths and the difference string in order.
    if (subs > 0) {
      event(subs, subs, subs_text);
      subs = 0;
      subs_text.clear();
    }
    const auto bases = static_cast<std::int64_t>(op.size() - 1);
    if (op.front() == ':') {
      std::int64_t n = 0;
      auto [ptr, ec] = std::from_chars(op.data() + 1, op.data() + op.size(), n);
      if (ec != std::errc()) n = 0;
      p.cs += op;
      p.len1 += n;
      p.len2 += n;
      p.matches += n;
    } else if (op.front() == '+') {
      event(0, bases, op);
    } else {
      event(bases, 0, op);
    }
  }
  emit_piece(p, strand, ref, contig, params, out);
}

}  // namespace

// Identities are compared with the threshold after this rounding, so 94.996 becomes 95.0 and
// passes a minimum of 95.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

std::string_view preset_for_identity(double min_identity) {
  if (min_identity < 90.0) return "asm20";
  if (min_identity < 99.0) return "asm10";
  return "asm5";
}

std::pair<anchormap::IndexOptions, anchormap::MapOptions> build_map_opt(const CaParams& params) {
  anchormap::IndexOptions io;
  anchormap::MapOptions mo;
  // Defaults come first, then the preset, then the settings below. Later steps overwrite earlier
  // ones, so the order decides which value stands.
  anchormap::set_opt(std::nullopt, io, mo);
  if (anchormap::set_opt(preset_for_identity(params.min_identity), io, mo)) {
    throw base::Error("preset asm valide");  // the three asm presets are always known
  }
  mo.flags |= anchormap::FLAG_CIGAR | anchormap::FLAG_OUT_CG | anchormap::FLAG_OUT_CS;
  if (!params.large_genome) {
    mo.mismatch_penalty = 5;
    mo.gap_open = 4;
    mo.gap_open2 = 16;
    mo.flags |= kNoLongJoin;
    mo.band_width = static_cast<std::int32_t>(static_cast<std::uint32_t>(params.local_mis_size));
    mo.max_secondary = params.combined_ref ? 100 : 50;
    mo.min_local_score = static_cast<std::int32_t>(static_cast<std::uint32_t>(params.min_alignment));
    mo.zdrop = 200;
  }
  mo.mask_level = params.combined_ref ? 1.0f : 0.9f;
  mo.max_seed_occ = 200;
  mo.max_gap = 2500;
  mo.ambiguous_penalty = 2;
  return {io, mo};
}

std::vector<Mapping> parse_anchormap_output(std::string_view paf, const CaParams& params) {
  std::vector<Mapping> out;
  std::size_t pos = 0;
  while (pos < paf.size()) {
    std::size_t nl = paf.find('\n', pos);
    std::string_view line = paf.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? paf.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto f = split_tabs(line);
    if (f.size() < 11) continue;
    auto qstart = signed_field(f[2]), qend = signed_field(f[3]), tstart = signed_field(f[7]);
    auto block = signed_field(f[10]);
    // A block length of 0 would divide by zero below. An unreadable match count is tolerated
    // instead and gives an identity of 0.
    if (!qstart || !qend || !tstart || !block || *block == 0) continue;
    const std::int64_t matches = signed_field(f[9]).value_or(0);
    std::string_view cs_field, cigar_field;
    if (f.back().starts_with("cs")) {
      cs_field = f.back();
      cigar_field = f[f.size() - 2];
    } else {
      cigar_field = f.back();
    }
    if (auto colon = cigar_field.rfind(':'); colon != std::string_view::npos) cigar_field.remove_prefix(colon + 1);
    const bool reverse = f[4] == "-";
    const std::int64_t strand = reverse ? -1 : 1;
    // PAF positions are 0-based with an open end, so the first forward base is qstart + 1, and a
    // reverse alignment begins at qend itself: without clips, 100 to 600 reversed runs from 600
    // down to 101.
    std::int64_t contig_start = reverse ? *qend : *qstart + 1;
    std::int64_t ref_span = 0, contig_span = 0;
    for (auto [n, op] : parse_cigar(cigar_field)) {
      const auto c = static_cast<std::int64_t>(n);
      switch (op) {
        case 'M':
        case '=':
        case 'X':
          ref_span += c;
          contig_span += c;
          break;
        case 'D':
          ref_span += c;
          break;
        case 'I':
          contig_span += c;
          break;
        case 'S':
        case 'H':
          contig_start += c;
          break;
        default:
          break;
      }
    }
    const double idy = round2(static_cast<double>(matches) * 100.0 / static_cast<double>(*block));
    if (f[5] == "*") continue;
    const std::string ref(f[5]), contig(f[0]);
    // Length is not tested here: analyze_contigs drops short alignments when it gathers its
    // candidates, whereas cut pieces are already tested in emit_piece.
    if (idy >= params.min_identity) {
      Mapping m;
      m.reference = ref;
      m.contig = contig;
      m.s1 = *tstart + 1;
      m.e1 = *tstart + ref_span;
      m.s2 = contig_start;
      m.e2 = contig_start + (contig_span - 1) * strand;
      m.len1 = ref_span;
      m.len2 = contig_span;
      m.idy = idy;
      m.cs_tag = std::string(base::utf8::trim(cs_field));
      out.push_back(std::move(m));
    } else {
      split_align(cs_field, *tstart + 1, contig_start, strand, ref, contig, params, out);
    }
  }
  return out;
}

AlignOutcome align_contigs_native(const std::filesystem::path& coords_path, const std::filesystem::path& reference,
                                  const std::filesystem::path& contigs, const CaParams& params) {
  const auto [io, mo] = build_map_opt(params);
  std::vector<std::string> names, seqs;
  {
    auto refs = read_fasta_one_time(reference);
    if (refs.empty()) return AlignOutcome::NoReference;
    for (auto& r : refs) {
      names.push_back(std::move(r.name));
      seqs.push_back(std::move(r.seq));
    }
  }
  const auto idx = anchormap::AmIdx::from_seqs(io.w, io.k, (io.flags & 1) != 0, names, seqs);
  seqs.clear();
  auto records = read_fasta_one_time(contigs);
  // Alignments are told apart by contig name from here on: two contigs of one name would each be
  // judged with the other's alignments.
  {
    // The views point at names inside records, so the set must be gone before erase_if moves the
    // records; the enclosing block sees to that.
    std::unordered_set<std::string_view> seen;
    for (const auto& c : records) {
      if (!seen.insert(c.name).second) {
        throw base::Error("duplicate contig name '" + c.name + "' in " + contigs.string());
      }
    }
  }
  // Names are checked over every contig (the length tables keep one record per name), then the
  // contigs below the minimum length are left out.
  std::erase_if(records, [&](const FastaRecord& c) { return c.seq.size() < params.min_contig; });
  std::string paf;
  for (const auto& c : records) {
    for (const auto& line : anchormap::am_map_paf(idx, mo, c.seq, c.name)) {
      // The mapper writes a line with target "*" for a contig it cannot place; such a contig
      // adds nothing, so an assembly with no placed contig is told apart.
      if (is_unplaced(line)) continue;
      paf += line;
      paf += '\n';
    }
  }
  if (base::utf8::trim(paf).empty()) return AlignOutcome::NoAlignments;
  std::string coords;
  // Alignments can still all fail the identity and length tests here. The coordinate text is then
  // empty, but it is written and the outcome is still Written.
  for (const auto& m : parse_anchormap_output(paf, params)) {
    coords += m.coords_str();
    coords += '\n';
  }
  base::write_own_file(coords_path, coords);
  return AlignOutcome::Written;
}

}  // namespace orvan::asmqual::ca
