#include "orvan/anchormap/paf.hpp"

#include "../util.hpp"

namespace orvan::anchormap {

using detail::fail;

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

void tab_int(std::string& s, const char* tag, int64_t v) {
  s += '\t';
  s += tag;
  s += std::to_string(v);
}

}  // namespace

Cigar Cigar::from_words(const std::vector<uint32_t>& words) {
  Cigar c;
  c.ops.reserve(words.size());
  for (const uint32_t w : words) c.ops.emplace_back(w & 0xf, w >> 4);
  return c;
}

std::string Cigar::to_cg_string() const {
  static constexpr char kOps[] = "MIDNSHP=XB";
  std::string s;
  for (const auto& [op, len] : ops) {
    if (op > 9) fail("CIGAR operation <= 9");
    s += std::to_string(len);
    s += kOps[op];
  }
  return s;
}

void flush_run(std::string& out, std::string& run, bool short_form) {
  if (run.empty()) return;
  if (short_form) {
    out += ':';
    out += std::to_string(run.size());
  } else {
    out += '=';
    for (const char c : run) out += upper(c);
  }
  run.clear();
}

std::string gen_cs(const Cigar& cigar, std::string_view target, std::string_view query, bool short_form) {
  std::string out = "cs:Z:", run;
  size_t qo = 0, to = 0;
  for (const auto& [op, len] : cigar.ops) {
    if (op == 0 || op == 7 || op == 8) {  // M, = and X
      if (qo + len > query.size() || to + len > target.size()) fail("cs within the aligned stretches");
      for (uint32_t p = 0; p < len; ++p) {
        const char qc = query[qo + p], tc = target[to + p];
        if (qc == tc) {
          run += qc;
        } else {
          flush_run(out, run, short_form);
          out += '*';
          out += lower(tc);
          out += lower(qc);
        }
      }
      flush_run(out, run, short_form);
      qo += len, to += len;
    } else if (op == 1) {
      if (qo + len > query.size()) fail("cs within the aligned stretches");
      out += '+';
      for (uint32_t p = 0; p < len; ++p) out += lower(query[qo + p]);
      qo += len;
    } else if (op == 2) {
      if (to + len > target.size()) fail("cs within the aligned stretches");
      out += '-';
      for (uint32_t p = 0; p < len; ++p) out += lower(target[to + p]);
      to += len;
    }
    // The mapper's CIGARs hold only M, I and D; other operations add nothing here.
  }
  return out;
}

std::string PafRecord::unmapped(std::string_view query_name, int32_t query_length) {
  std::string s(query_name);
  s += '\t';
  s += std::to_string(query_length);
  s += "\t0\t0\t*\t*\t0\t0\t0\t0\t0\t0";
  return s;
}

std::string PafRecord::write(uint64_t flags, const std::optional<std::string>& target,
                             const std::optional<std::string>& query) const {
  std::string s = query_name;
  tab_int(s, "", query_length);
  tab_int(s, "", query_start);
  tab_int(s, "", query_end);
  s += reverse ? "\t-\t" : "\t+\t";
  s += target_name;
  tab_int(s, "", target_length);
  tab_int(s, "", target_start);
  tab_int(s, "", target_end);
  tab_int(s, "", matches);
  tab_int(s, "", block_length);
  tab_int(s, "", mapq);
  if (alignment) {
    tab_int(s, "NM:i:", static_cast<int64_t>(block_length) - matches + ambiguous_bases);
    tab_int(s, "ms:i:", alignment->max_local_score);
    tab_int(s, "AS:i:", alignment->align_score);
    tab_int(s, "nn:i:", ambiguous_bases);
    if (alignment->transcript_strand == 1 || alignment->transcript_strand == 2)
      s += alignment->transcript_strand == 1 ? "\tts:A:+" : "\tts:A:-";
  }
  s += (kind & 1) ? "\ttp:A:S" : "\ttp:A:P";
  tab_int(s, "cm:i:", anchor_count);
  tab_int(s, "s1:i:", chain_score);
  if (!(kind & 1)) tab_int(s, "s2:i:", secondary_score);
  if (!alignment) {
    if (divergence >= 0.0f && divergence <= 1.0f) {
      s += "\tdv:f:";
      if (divergence == 0.0f) {
        s += '0';
      } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(divergence));
        s += buf;
      }
    }
  } else {
    if (flags & FLAG_OUT_CG) {
      s += "\tcg:Z:";
      s += alignment->cigar.to_cg_string();
    }
    if ((flags & FLAG_OUT_CS) && target && query) {
      s += '\t';
      s += gen_cs(alignment->cigar, *target, *query, !(flags & FLAG_CS_LONG));
    }
  }
  return s;
}

std::vector<std::string> format_paf(const AmIdx& idx, const MapOptions& opt, std::string_view query_name,
                                    std::string_view query, const std::vector<AmReg1>& regs) {
  std::vector<std::string> lines;
  const auto qlen = static_cast<int32_t>(query.size());
  if (regs.empty()) {
    lines.push_back(PafRecord::unmapped(query_name, qlen));
    return lines;
  }
  lines.reserve(regs.size());
  for (const AmReg1& r : regs) {
    if (r.target_id < 0 || static_cast<size_t>(r.target_id) >= idx.seqs.size()) fail("region target in the index");
    const IdxSeq& t = idx.seqs[static_cast<size_t>(r.target_id)];
    PafRecord rec;
    rec.query_name = query_name;
    rec.target_name = t.name;
    rec.query_length = qlen;
    rec.query_start = r.query_start, rec.query_end = r.query_end;
    rec.target_length = static_cast<int32_t>(t.length);
    rec.target_start = r.target_start, rec.target_end = r.target_end;
    rec.matches = r.matches, rec.block_length = r.block_length;
    rec.mapq = r.mapq;
    rec.anchor_count = r.anchor_count;
    rec.chain_score = r.chain_score;
    rec.secondary_score = r.secondary_score;
    rec.divergence = r.divergence;
    rec.reverse = r.reverse;
    rec.kind = r.parent != r.id ? 1 : 0;
    std::optional<std::string> tletters, qletters;
    if (r.alignment) {
      rec.alignment = PafAlignment{Cigar::from_words(r.alignment->cigar), r.alignment->align_score,
                                   r.alignment->max_local_score, r.alignment->transcript_strand};
      rec.ambiguous_bases = r.alignment->ambiguous_bases;
      if (r.query_start < 0 || r.query_start > r.query_end || r.query_end > qlen || r.target_start < 0 ||
          r.target_start > r.target_end)
        fail("region within the query and target");
      const auto codes = idx.getseq(static_cast<uint32_t>(r.target_id), static_cast<uint32_t>(r.target_start),
                                    static_cast<uint32_t>(r.target_end));
      std::string& tl = tletters.emplace();
      tl.reserve(codes.size());
      for (const uint8_t c : codes) tl += c < 4 ? "ACGT"[c] : 'N';
      std::string& ql = qletters.emplace();
      const std::string_view slice =
          query.substr(static_cast<size_t>(r.query_start), static_cast<size_t>(r.query_end - r.query_start));
      ql.reserve(slice.size());
      if (r.reverse) {
        for (auto it = slice.rbegin(); it != slice.rend(); ++it) {
          const char c = upper(*it);
          ql += c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : 'N';
        }
      } else {
        for (const char c : slice) ql += upper(c);
      }
    }
    lines.push_back(rec.write(opt.flags, tletters, qletters));
  }
  return lines;
}

}  // namespace orvan::anchormap
