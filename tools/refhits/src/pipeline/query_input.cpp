// Query reads into the converted-query stream: format detection, record reading, trimming,
// QC statistics and the packed or single-template records.
#include "orvan/refhits/query_input.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>

#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/length_file.hpp"
#include "orvan/refhits/sparse_count.hpp"

namespace orvan::refhits {

namespace {

base::LineEnds line_ends(const FileBuff& in) { return in.old_mac ? base::LineEnds::old_mac : base::LineEnds::lf; }

bool at_end(FileBuff& in) { return in.pos >= in.bytes && in.refill() == 0; }

// The next byte, or -1 at the end of the input.
int next_byte(FileBuff& in) {
  if (at_end(in)) return -1;
  return in.buffer[in.pos++];
}

// Skips up to and including the line's end (an LF, or in an old Mac file a CR LF or a lone CR);
// false when the input ends first.
bool skip_line(FileBuff& in) {
  for (;;) {
    if (at_end(in)) return false;
    const auto* start = reinterpret_cast<const char*>(in.buffer.data() + in.pos);
    if (const char* end = base::find_line_end(start, in.bytes - in.pos, line_ends(in))) {
      in.pos += static_cast<std::size_t>(end - start) + 1;
      if (*end == '\r') finish_cr_line_end(in);
      return true;
    }
    in.pos = in.bytes;
  }
}

void put_code(std::vector<std::uint8_t>& buf, std::uint32_t at, std::uint8_t code) {
  if (at + 1 >= buf.size()) buf.resize(std::max<std::size_t>(2 * buf.size(), at + 2), 0);
  buf[at] = code;
}

template <typename T>
void put_le(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

std::pair<FileBuff, FormatTag> detect_format(const std::string& path, std::ostream& err, bool read_ahead) {
  FileBuff in = FileBuff::open(path, read_ahead);  // filled once
  // An input that begins with a NUL byte is no sequence text (a file of zeros, a device's bytes),
  // not an empty input: it is refused below as any other byte that opens no record.
  if (in.bytes == 0) {
    err << "Empty file:\t" << path << '\n';
    return {std::move(in), 0};
  }
  FormatTag tag;
  if (in.buffer[0] == '>')
    tag = kFasta;
  else if (in.buffer[0] == '@')
    tag = kFastq;
  else
    throw base::Error("Cannot determine format of file:\t" + path);
  if (in.compressed()) tag |= kCompressedBit;
  return {std::move(in), tag};
}

Read new_query_record() {
  Read r;
  r.header.reserve(256);
  r.seq.assign(1025, 0);
  r.qual.assign(1025, 0);
  return r;
}

bool read_next_record(Read& r, FileBuff& in, bool fastq, const std::array<std::uint8_t, 256>& table) {
  r.len = 0;
  if (at_end(in)) return false;
  // A record cut short or out of shape stops the run: mapping the readable part would report
  // a damaged input as a complete one.
  auto malformed = [&](std::string_view what) -> base::Error {
    return base::Error(in.name + ": record " + std::to_string(in.records + 1) + ": " + std::string(what));
  };
  // A byte that is no sequence text (a NUL of a zeroed file, say) is not skipped as a blank.
  auto refuse_binary = [&](std::uint8_t b) {
    const char c = static_cast<char>(b);
    if (base::binary_byte(std::string_view(&c, 1)) != 0) return;
    throw malformed(base::binary_byte_text(b) + " (not FASTA or FASTQ text)");
  };
  if (fastq && in.buffer[in.pos] != '@') throw malformed("Malformed input.");

  // Header line, marker included; it ends at an LF, or in an old Mac file at a CR LF or a lone CR.
  r.header.clear();
  for (;;) {
    if (at_end(in)) throw malformed("truncated record (the input ends in its header line)");
    const auto* start = reinterpret_cast<const char*>(in.buffer.data() + in.pos);
    const std::size_t avail = in.bytes - in.pos;
    const char* end = base::find_line_end(start, avail, line_ends(in));
    const std::size_t n = end ? static_cast<std::size_t>(end - start) + 1 : avail;
    r.header.append(start, n);
    in.pos += n;
    if (end && *end == '\r') finish_cr_line_end(in);
    if (end) break;
  }
  check_header_line_ends(in, r.header);
  ++in.lines;
  while (!r.header.empty() && (r.header.back() == ' ' || (r.header.back() >= 9 && r.header.back() <= 13)))
    r.header.pop_back();

  std::uint32_t len = 0;
  // Quality bytes the line may hold past the sequence kept: those of the bytes dropped from its end.
  std::uint32_t dropped_qualities = 0;
  if (!fastq) {
    // Letters over any number of lines up to the next record's marker; other bytes skipped.
    for (;;) {
      if (at_end(in)) break;
      const std::uint8_t b = in.buffer[in.pos];
      if (b == '>') break;
      ++in.pos;
      const std::uint8_t code = table[b];
      if (code <= 7)
        put_code(r.seq, len++, code);
      else if (code == 8)
        refuse_binary(b);
      else if (code == 16)
        ++in.lines;
    }
  } else {
    // The line is taken a buffer span at a time into the room the sequence buffer already has
    // (it grows as one letter at a time would grow it): the reading of every record's bytes is
    // most of a conversion's work.
    // The line ends at an LF (code 16), and in an old Mac file at a CR (code 8, as other blanks),
    // which may begin a CR LF.
    // The last run of code-8 bytes (a no-call's `.` or `-`, blanks, CRs before the LF): it is
    // dropped from the sequence below, and the quality line may still hold a byte for each of its
    // bytes but the CRs that end it (a CR inside the line is one of its bytes).
    std::uint32_t run_start = 0, run_end = 0, run_crs = 0;
    const auto note_other = [&](std::uint32_t at, std::uint8_t b) {
      if (at != run_end) run_start = at, run_crs = 0;
      run_end = at + 1;
      run_crs = b == '\r' ? run_crs + 1 : 0;
    };
    for (bool ended = false; !ended;) {
      if (at_end(in)) throw malformed("truncated record (the input ends in its sequence line)");
      const std::uint8_t* from = in.buffer.data() + in.pos;
      const std::size_t avail = in.bytes - in.pos;
      if (std::size_t{len} + 2 > r.seq.size()) {
        const std::uint8_t code = table[*from];
        in.pos += 1;
        if (code == 16) break;
        if (code == 8) {
          if (*from == '\r' && in.old_mac) {
            finish_cr_line_end(in);
            break;
          }
          refuse_binary(*from);
          note_other(len, *from);
        }
        put_code(r.seq, len++, code);
        continue;
      }
      const std::size_t span = std::min(avail, r.seq.size() - 1 - len);
      std::uint8_t* to = r.seq.data() + len;
      std::size_t i = 0;
      bool cr = false;
      for (; i < span; ++i) {
        const std::uint8_t code = table[from[i]];
        if (code == 16) {
          ended = true;
          break;
        }
        if (code == 8) {
          if (from[i] == '\r' && in.old_mac) {
            ended = cr = true;
            break;
          }
          refuse_binary(from[i]);
          note_other(len + static_cast<std::uint32_t>(i), from[i]);
        }
        to[i] = code;
      }
      len += static_cast<std::uint32_t>(i);
      in.pos += i + (ended ? 1 : 0);
      if (cr) finish_cr_line_end(in);
    }
    if (run_end == len && run_end > 0) dropped_qualities = run_end - run_start - run_crs;
  }
  while (len > 0 && r.seq[len - 1] == 8) --len;
  put_code(r.seq, len, 0);
  if (!fastq) {
    r.len = len;
    ++in.records;
    return true;
  }

  if (at_end(in) || in.buffer[in.pos] != '+') throw malformed("missing '+' separator line");
  if (!skip_line(in)) throw malformed("truncated record (the input ends in its separator line)");
  if (r.qual.size() < std::size_t{len} + 1) r.qual.resize(std::max<std::size_t>(2 * r.qual.size(), len + 1), 0);
  for (std::uint32_t i = 0; i < len;) {
    if (at_end(in)) throw malformed("truncated record (the input ends in its quality line)");
    const std::uint8_t* from = in.buffer.data() + in.pos;
    const std::size_t span = std::min<std::size_t>(in.bytes - in.pos, len - i);
    std::uint8_t* to = r.qual.data() + i;
    for (std::size_t j = 0; j < span; ++j) {
      const std::uint8_t b = from[j];
      if (b == '\n' || b == '\r') throw malformed("quality line shorter than the sequence");
      to[j] = b;
    }
    i += static_cast<std::uint32_t>(span);
    in.pos += span;
  }
  r.qual[len] = 0;
  // The rest of the quality line: the qualities of the bytes dropped from the sequence line's end,
  // if any, then a line end, or the end of a file whose last line has none.
  std::uint32_t extra = 0;
  for (int b = next_byte(in); b >= 0 && b != '\n';) {
    if (b == '\r' && in.old_mac) {
      finish_cr_line_end(in);
      break;
    }
    if (b == '\r') {
      // CRs before the LF are the line end's; one that another byte follows is a quality's.
      std::uint32_t crs = 0;
      while (b == '\r') ++crs, b = next_byte(in);
      if (b < 0 || b == '\n') break;
      extra += crs;
    } else {
      ++extra;
      b = next_byte(in);
    }
    if (extra > dropped_qualities) throw malformed("quality line longer than the sequence");
  }
  r.len = len;
  ++in.records;
  in.lines += 3;  // the sequence, separator and quality lines
  return true;
}

std::uint32_t detect_phred_scale(const FileBuff& in, const FileBuff* mate) {
  auto scan = [](const FileBuff& b) {
    return static_cast<std::uint32_t>(detect_phred(b.buffer.data() + b.pos, b.bytes - b.pos, b.old_mac));
  };
  std::uint32_t scale = scan(in);
  if (scale == 0 && mate) scale = scan(*mate);
  return scale;
}

void QcStats::add_read(const Read& read, bool fastq, std::uint32_t scale, const Trimmed& kept, std::int32_t min_length,
                       std::int32_t max_length_option) {
  ++input_sequence_count;
  input_base_count += read.len;
  if (static_cast<std::int64_t>(read.len) > max_length_option) return;
  const std::uint64_t kept_len = kept.end - kept.start;
  if (fastq ? static_cast<std::int64_t>(kept.kept) < min_length : static_cast<std::int64_t>(kept_len) < min_length)
    return;
  double errors = 0.0;
  if (fastq)
    for (std::uint32_t i = kept.start; i < kept.end; ++i)
      errors += std::pow(10.0, (static_cast<double>(read.qual[i]) - scale) * -0.1);
  ++sequence_count;
  base_count += kept_len;
  for (std::uint32_t i = kept.start; i < kept.end; ++i) {
    const std::uint8_t c = read.seq[i];
    gc_count += c == 1 || c == 2;
    n_count += c == 4;
  }
  error_sum += errors;
  if (kept_len > max_length) {
    if ((kept_len >> length_shift) >= 512) {
      std::uint64_t shift = length_shift;
      while ((kept_len >> shift) > 511) ++shift;
      const std::uint64_t d = shift - length_shift;
      for (std::size_t i = 1; i < 512; ++i) {
        length_histogram[i >> d] += length_histogram[i];
        length_histogram[i] = 0;
      }
      length_shift = shift;
    }
    max_length = kept_len;
  }
  const double expected = std::ceil(-10.0 * std::log10(errors / static_cast<double>(kept_len)));
  if (expected >= 0.0 && expected <= 255.0) ++quality_histogram[static_cast<std::size_t>(expected)];
  ++length_histogram[kept_len >> length_shift];
}

std::uint64_t QcStats::n50() const {
  const std::uint64_t B = base_count, M = max_length, W = std::uint64_t{1} << length_shift;
  if (2 * M >= B) return M;
  std::uint64_t sum = 0;
  if (length_shift == 0) {
    for (std::uint64_t i = 0; i < 512; ++i) {
      sum += std::uint64_t{length_histogram[i]} * i;
      if (2 * sum > B) return i;
    }
    return 0;
  }
  for (std::uint64_t i = 1; i < 512; ++i) {
    const double prev = length_histogram[i - 1], cur = length_histogram[i];
    if (prev == 0) continue;
    const double s = static_cast<double>((i - 1) * W);
    const double u = cur / (prev + cur) * static_cast<double>(W);
    sum += static_cast<std::uint64_t>(prev * (s + u));
    if (2 * sum > B) return static_cast<std::uint64_t>(s + u);
  }
  return 511 * W;
}

void write_qc_json(const QcStats& q, std::FILE* out, const MappingOptions& o, bool trim_keys) {
  auto put = [out](const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
      throw base::Error(std::string("QC document: ") + std::strerror(errno));
  };
  auto fixed = [](double v) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return std::string(buf);
  };
  auto line = [&](const char* key, const std::string& value, bool last = false) {
    put(std::string("\t\"") + key + "\": " + value + (last ? "\n" : ",\n"));
  };
  auto list = [](const auto& values) {
    std::string s = "[";
    for (std::size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + std::to_string(values[i]);
    return s + "]";
  };
  const bool qualities = q.error_sum != 0.0;  // NaN counts as present
  put("{\n");
  line("Maximum Trim length", std::to_string(o.max_length));
  line("Minimum Trim length", std::to_string(o.min_length));
  line("5'-clip", std::to_string(o.trim_5p));
  line("3'-clip", std::to_string(o.trim_3p));
  if (qualities) {
    const std::int32_t end_trim = std::max(o.min_phred, o.min_internal_phred);
    line("Minimum Q", std::to_string(trim_keys ? end_trim : o.min_avg_quality));
    line("End Trim Q", std::to_string(trim_keys ? o.min_avg_quality : end_trim));
    line("Hard Mask Q", std::to_string(o.min_internal_phred));
    line("Phred Scale", std::to_string(q.phred_scale));
  }
  line("Fragment Count", std::to_string(q.fragment_count));
  line("Org. Fragment Count", std::to_string(q.input_fragment_count));
  line("Sequence Count", std::to_string(q.sequence_count));
  line("Org. Sequence Count", std::to_string(q.input_sequence_count));
  line("Bp Count", std::to_string(q.base_count));
  line("Org. Bp Count", std::to_string(q.input_base_count));
  line("Mean Read Length", fixed(q.sequence_count ? double(q.base_count) / double(q.sequence_count) : 0.0));
  line("Org. Mean Read Length",
       fixed(q.input_sequence_count ? double(q.input_base_count) / double(q.input_sequence_count) : 0.0));
  line("GC Content", fixed(q.base_count != q.n_count ? double(q.gc_count) / double(q.base_count - q.n_count) : 0.0));
  line("Max Sequence Length", std::to_string(q.max_length));
  line("N50", std::to_string(q.n50()));
  if (qualities) {
    line("E(Q)", fixed(-10.0 * std::log10(q.error_sum / double(q.base_count))));
    line("Q Distribution", list(q.quality_histogram));
  }
  line("Length Resolution", std::to_string(std::uint64_t{1} << q.length_shift));
  line("Length Distribution", list(q.length_histogram), true);
  put("}\n");
}

void VectorSink::write(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + n);
}

void FileSink::write(const void* data, std::size_t n) {
  if (n && std::fwrite(data, 1, n, f_) != n)
    throw base::Error(std::string("writing the query stream: ") + std::strerror(errno));
}

void write_packed_query(const Read& record, std::uint32_t start, std::uint32_t end, CompDna& packed,
                        std::int32_t header_length, ByteSink& out) {
  const std::uint32_t n = end - start;
  packed.reserve(n, n);
  packed.compress(record.seq.data() + start, n);
  const std::uint32_t ns = packed.n_list[0];
  std::uint8_t head[16];
  put_le(head, static_cast<std::int32_t>(n));
  put_le(head + 4, static_cast<std::int32_t>(packed.complen));
  put_le(head + 8, static_cast<std::int32_t>(ns));
  put_le(head + 12, header_length);
  out.write(head, sizeof head);
  out.write(packed.words.data(), 8 * std::size_t{packed.complen});
  out.write(packed.n_list.data() + 1, 4 * std::size_t{ns});
  // The header without its marker, then a zero byte.
  const std::size_t text = record.header.size() - 1;
  out.write(record.header.data() + 1, text);
  out.write("", 1);
  packed.seqlen = packed.complen = 0;
  packed.n_list[0] = 0;
}

void write_single_query(ByteSink& out, bool boot, const Read& record, std::uint32_t start, std::uint32_t end,
                        CompDna& packed) {
  const auto header_length = static_cast<std::int32_t>(record.header.size());
  const std::uint32_t n = end - start;
  if (!boot || n < 1025) {
    write_packed_query(record, start, end, packed, header_length, out);
    return;
  }
  for (std::uint32_t o = 0;; o += 512) {
    write_packed_query(record, start + o, start + o + 1024, packed, header_length, out);
    if (!(o + 1536 < n)) {
      write_packed_query(record, start + o + 512, end, packed, header_length, out);
      return;
    }
  }
}

void write_mt1_query(const Read& record, const std::uint8_t* codes, std::uint32_t count, std::uint32_t template_length,
                     std::int32_t flag, ByteSink& out) {
  const auto header_length = static_cast<std::int32_t>(record.header.size());
  const std::int32_t head[8] = {
      0, static_cast<std::int32_t>(count), 1, 0, 0, static_cast<std::int32_t>(template_length), header_length, flag};
  std::uint8_t bytes[32];
  for (int i = 0; i < 8; ++i) put_le(bytes + 4 * i, head[i]);
  out.write(bytes, sizeof bytes);
  out.write(codes, count);
  out.write(record.header.data() + 1, record.header.size() - 1);
  out.write("", 1);
}

std::uint32_t mt1_template_length(const MappingOptions& o) {
  const std::string& db = o.template_dbs.at(0);
  const auto lengths = read_length_file(db).second;
  const auto t = static_cast<std::int64_t>(o.single_template);
  if (t < 1 || t > static_cast<std::int64_t>(lengths.size()))
    throw base::Error("template " + std::to_string(t) + " hors du " + db + ".length.b (" +
                      std::to_string(lengths.size()) + " templates)");
  return lengths[static_cast<std::size_t>(t - 1)];
}

namespace {

void reverse_complement_codes(std::uint8_t* codes, std::uint32_t n) {
  std::reverse(codes, codes + n);
  for (std::uint32_t i = 0; i < n; ++i)
    if (codes[i] < 4) codes[i] = static_cast<std::uint8_t>(3 - codes[i]);
}

// Letters outside the table stay as code 8 in FASTQ sequences; they are packed as N.
void codes_as_bases(Read& r, const Trimmed& t) {
  for (std::uint32_t i = t.start; i < t.end; ++i)
    if (r.seq[i] > 4) r.seq[i] = 4;
}

}  // namespace

std::uint64_t convert_queries(const std::vector<std::string>& paths, InputMode mode, const MappingOptions& o,
                              ByteSink& out, QcStats* qc, std::ostream& err, std::uint32_t template_length,
                              TrimSinks* trim_sinks) {
  const auto& table = letter_table();
  const TrimOptions trim{o.min_length,         o.max_length,      o.min_phred,
                         o.min_internal_phred, o.min_avg_quality, o.qc_level > 0};
  const bool mt1 = template_length > 0;
  const bool paired = mode == InputMode::paired, two_mates = mode != InputMode::single_end;
  Read mate1 = new_query_record(), mate2 = new_query_record();
  CompDna packed = CompDna::with_capacity(1024);
  std::uint64_t fragments = 0;
  std::uint32_t last_scale = 33;
  const std::size_t step = paired ? 2 : 1;
  for (std::size_t p = 0; p + step <= paths.size(); p += step) {
    // With more than one thread, files are decompressed on threads of their own while this one
    // takes their records apart (the later stages are idle meanwhile).
    auto [in1, tag1] = detect_format(paths[p], err, o.threads > 1);
    std::unique_ptr<FileBuff> in2;
    if (paired) {
      auto [b, tag2] = detect_format(paths[p + 1], err, o.threads > 1);
      if (tag1 != tag2)
        throw base::Error("Inputfiles:\t" + paths[p] + " " + paths[p + 1] + "\nAre in different format.");
      err << "# Reading inputfile:\t" << paths[p] << ' ' << paths[p + 1] << '\n';
      in2 = std::make_unique<FileBuff>(std::move(b));
    } else if (tag1 & 3) {
      err << "# Reading inputfile: \t" << paths[p] << '\n';
    }
    if ((tag1 & 3) == 0) continue;
    const bool fastq = (tag1 & 1) != 0;
    std::uint32_t scale = 33;
    if (fastq) {
      scale = detect_phred_scale(in1, in2.get());
      err << "# Phred scale:\t" << scale << '\n';
      last_scale = scale;
    }
    FileBuff& second = paired ? *in2 : in1;
    for (;;) {
      const bool got1 = read_next_record(mate1, in1, fastq, table);
      const bool got2 = two_mates && read_next_record(mate2, second, fastq, table);
      if (!got1 && !got2) break;
      // Mates pair by position: a file that ends first means a lost or damaged mate file.
      if (paired && got1 != got2) {
        const FileBuff& shorter = got1 ? second : in1;
        const FileBuff& longer = got1 ? in1 : second;
        throw base::Error(shorter.name + ": mate file ends after record " + std::to_string(shorter.records) +
                          " while " + longer.name + " goes on (unequal mate files)");
      }
      if (!got1) mate1.len = 0;
      if (!got2) mate2.len = 0;
      if (qc) ++qc->input_fragment_count;

      const Trimmed t1 = trim_read(mate1, fastq, static_cast<int>(scale), trim);
      if (qc) qc->add_read(mate1, fastq, scale, t1, o.min_length, o.max_length);
      Trimmed t2;
      if (two_mates) {
        t2 = trim_read(mate2, fastq, static_cast<int>(scale), trim);
        if (qc) qc->add_read(mate2, fastq, scale, t2, o.min_length, o.max_length);
        // FASTA mates are cut to the first mate's kept length, never past the second's own bases.
        if (!fastq) t2.end = std::min(t2.start + (t1.end - t1.start), std::max(t2.start, mate2.len));
      }
      const bool ok1 = got1 && static_cast<std::int64_t>(t1.kept) >= o.min_length;
      const bool ok2 = two_mates && got2 && static_cast<std::int64_t>(t2.kept) >= o.min_length;
      if (ok1) codes_as_bases(mate1, t1);
      if (ok2) codes_as_bases(mate2, t2);
      if (trim_sinks && (ok1 || ok2)) {
        if (ok1 && ok2) {
          write_fastq_record(trim_sinks->pairs, mate1, t1.start, t1.end, fastq);
          write_fastq_record(trim_sinks->pairs, mate2, t2.start, t2.end, fastq);
        } else if (ok1) {
          write_fastq_record(trim_sinks->reads, mate1, t1.start, t1.end, fastq);
        } else {
          write_fastq_record(trim_sinks->reads, mate2, t2.start, t2.end, fastq);
        }
      } else if (ok1 && ok2) {
        if (mt1) {
          write_mt1_query(mate1, mate1.seq.data() + t1.start, t1.end - t1.start, template_length, 97, out);
          reverse_complement_codes(mate2.seq.data() + t2.start, t2.end - t2.start);
          write_mt1_query(mate2, mate2.seq.data() + t2.start, t2.end - t2.start, template_length, 145, out);
        } else {
          write_packed_query(mate1, t1.start, t1.end, packed, -static_cast<std::int32_t>(mate1.header.size()), out);
          write_packed_query(mate2, t2.start, t2.end, packed, static_cast<std::int32_t>(mate2.header.size()), out);
        }
      } else if (ok1 || ok2) {
        const Read& r = ok1 ? mate1 : mate2;
        const Trimmed& t = ok1 ? t1 : t2;
        if (mt1)
          write_mt1_query(r, r.seq.data() + t.start, t.end - t.start, template_length, 0, out);
        else
          write_single_query(out, o.bootstrap, r, t.start, t.end, packed);
      } else {
        continue;
      }
      ++fragments;
      if (qc) ++qc->fragment_count;
    }
  }
  if (qc && !paths.empty()) qc->phred_scale = last_scale;
  return fragments;
}

void convert_all_inputs(const MappingOptions& o, ByteSink& out, std::ostream& err) {
  const auto started = std::chrono::steady_clock::now();
  const std::uint32_t template_length = o.single_template ? mt1_template_length(o) : 0;
  if (o.paired_end_files.size() % 2 != 0) throw RunOptionError(RunOptionError::Kind::OddPeFiles);
  std::vector<std::string> single = o.single_end_files;
  if (single.empty() && o.paired_end_files.empty() && o.interleaved_files.empty()) single.push_back("--");

  // The QC report takes its name only once it is whole; a run that fails first leaves none.
  std::unique_ptr<ReplacingFile> json;
  std::unique_ptr<QcStats> qc;
  if (o.qc_level >= 1) {
    json = std::make_unique<ReplacingFile>(o.output_prefix + ".json");
    if (o.qc_level > 1) throw base::Error("native C export memory requires Linux x86_64");
    qc = std::make_unique<QcStats>();
  }
  std::uint64_t total = convert_queries(single, InputMode::single_end, o, out, qc.get(), err, template_length);
  total += convert_queries(o.paired_end_files, InputMode::paired, o, out, qc.get(), err, template_length);
  total += convert_queries(o.interleaved_files, InputMode::interleaved, o, out, qc.get(), err, template_length);
  if (qc) {
    write_qc_json(*qc, json->get(), o);
    json->commit();
  }
  if (template_length > 0) {
    const std::int32_t end_mark = -1;
    out.write(&end_mark, 4);
  }
  err << "#\n# Total number of query fragment after trimming:\t" << total << '\n';
  if (o.status) {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", s);
    err << "#\n# Total time used for converting query: " << buf << " s.\n#\n";
  } else {
    err << "#\n# Query converted\n#\n";
  }
}

}  // namespace orvan::refhits
