/*
 * Serializes models into the binary layout that the pressed reader parses, and builds the
 * big-endian index that finds them by key. All output is appended to a caller's string, so models
 * can be written one after another. pressed_flags decides which optional fields a model has, and
 * write_pressed_model follows those flags exactly. The index works out its column widths first,
 * since record sizes and section offsets depend on them, and then writes header, files, primary
 * keys and secondary keys in that order.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "orvan/base/utf8.hpp"
#include "orvan/profile/pressed.hpp"

namespace orvan::profile {

namespace {

void put_le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_i32(std::string& out, std::int32_t v) { put_le32(out, static_cast<std::uint32_t>(v)); }
// Copies the float's bits into an integer, so the value is stored exactly and in little-endian
// order on any host.
void put_f32(std::string& out, float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  put_le32(out, u);
}
void put_f32s(std::string& out, const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) put_f32(out, v[i]);
}

template <class T>
void put_be(std::string& out, T v) {
  for (int i = sizeof(T) - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Row width of an alphabet code; 0 for codes no alphabet has.
int width_of_code(int code) {
  static constexpr int widths[] = {0, 4, 4, 20, 2, 6};
  return code >= 1 && code <= 5 ? widths[code] : 0;
}

// Writes the m + 2 bytes that Cursor::annotation reads. With m = 4, "ab" becomes 00 'a' 'b' 00 00
// 00; longer text is cut to m bytes, so the record size depends on m alone.
void annotation(std::string& out, const std::string& text, int m) {
  std::string line(static_cast<std::size_t>(m) + 2, '\0');
  std::memcpy(line.data() + 1, text.data(), std::min<std::size_t>(text.size(), m));
  out += line;
}

// Orders keys by unsigned byte value. Plain char may be signed, which would put bytes of 0x80 and
// above before the ASCII letters.
bool less_key(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

// Brings the flags into line with the fields that will really be written. Bits not touched here,
// such as those for the cutoffs, pass through from h.flags.
std::uint32_t pressed_flags(const Hmm& h) {
  using namespace hmm_flags;
  std::uint32_t f = h.flags;
  if (h.accession) f |= kAcc;
  if (h.description) f |= kDesc;
  // Cleared before being set again, because write_pressed_model dereferences these optional lines
  // on the strength of the flag alone. An accession or description flag left over without its text
  // does no such harm: it is written as a zero count, which reads back as absent.
  f &= ~(kRf | kCs | kCons);
  if (h.reference_line) f |= kRf;
  if (h.structure_line) f |= kCs;
  if (h.consensus_line) f |= kCons;
  if (std::any_of(h.stats.begin(), h.stats.end(), [](float s) { return s != 0; })) f |= kStats;
  if (h.checksum != 0) f |= kChecksum;
  // The map and both mask fields are never written, so their bits must be off or the reader would
  // take the following bytes for them.
  f &= ~(kMap | kMask2 | kCompo | kMask);
  if (h.has_composition()) f |= kCompo;
  return f;
}

// The count includes the NUL: "abc" gives 4, empty text gives 1 and absent text gives 0, so empty
// and absent stay distinct.
void write_counted_string(std::string& out, const std::optional<std::string>& text) {
  if (!text) {
    put_i32(out, 0);
    return;
  }
  put_i32(out, static_cast<std::int32_t>(text->size() + 1));
  out += *text;
  out.push_back('\0');
}

// Appends one model; out.size() before the call is the offset at which it starts. The field order
// is the one read_one expects.
void write_pressed_model(std::string& out, const Hmm& h) {
  using namespace hmm_flags;
  const std::uint32_t flags = pressed_flags(h);
  const int code = static_cast<int>(h.alphabet.kind);
  const auto K = static_cast<std::size_t>(width_of_code(code));
  const auto M = static_cast<std::size_t>(h.m);
  put_le32(out, kPressedMagic);
  put_le32(out, flags);
  put_i32(out, h.m);
  put_i32(out, code);
  // Match rows start at node 1 and insert rows at node 0. When K is 0 no emission rows are written
  // at all.
  for (std::size_t k = 1; k <= M && K; ++k) put_f32s(out, h.match(static_cast<int>(k)).data(), K);
  for (std::size_t k = 0; k <= M && K; ++k) put_f32s(out, h.insert(static_cast<int>(k)).data(), K);
  for (std::size_t k = 0; k <= M; ++k) put_f32s(out, h.transitions[k].data(), 7);
  write_counted_string(out, h.name);
  if (flags & kAcc) write_counted_string(out, h.accession);
  if (flags & kDesc) write_counted_string(out, h.description);
  if (flags & kRf) annotation(out, *h.reference_line, h.m);
  if (flags & kCons) annotation(out, *h.consensus_line, h.m);
  if (flags & kCs) annotation(out, *h.structure_line, h.m);
  write_counted_string(out, std::nullopt);  // command log
  put_i32(out, h.seq_count);
  put_f32(out, h.effective_seq_count);
  put_i32(out, -1);                         // maximum length
  write_counted_string(out, std::nullopt);  // creation time
  put_le32(out, h.checksum);
  put_f32s(out, h.stats.data(), 6);
  put_f32s(out, h.cutoffs.data(), 6);
  if (flags & kCompo) put_f32s(out, h.composition.data(), K);
}

// Always appends exactly `width` bytes, cutting a longer key. Because n is at most `width`, the
// padding length cannot wrap.
void write_padded_key(std::string& out, std::string_view key, std::uint32_t width) {
  std::size_t n = std::min<std::size_t>(key.size(), width);
  out.append(key.data(), n);
  out.append(width - n, '\0');
}

// Stores only the last path component, or the whole path if there is none, yet sizes the column
// from the whole path. "a/b.hmm" is stored as "b.hmm" with a width of 8, its 7 bytes plus a NUL.
// flen keeps the widest path added.
void SsiIndex::add_file(std::string_view path) {
  std::filesystem::path p{std::string(path)};
  std::string name = p.has_filename() ? base::utf8::decode_lossy(p.filename().string()) : std::string(path);
  files.push_back(File{std::move(name)});
  auto width = static_cast<std::uint32_t>(path.size() + 1);
  if (!flen || width > *flen) flen = width;
}

// Section offsets count from the first index byte, so `out` must be empty at the call for them to
// be positions in it.
void SsiIndex::write(std::string& out) const {
  std::uint32_t fl = 0, plen = 0, slen = 0;
  if (flen) {
    fl = *flen;
  } else {
    for (auto& f : files) fl = std::max<std::uint32_t>(fl, static_cast<std::uint32_t>(f.name.size() + 1));
  }
  for (auto& p : primary) plen = std::max<std::uint32_t>(plen, static_cast<std::uint32_t>(p.key.size() + 1));
  for (auto& s : secondary) {
    // Secondary records repeat the primary key padded to plen, so plen must cover those keys as
    // well as the primary ones.
    plen = std::max<std::uint32_t>(plen, static_cast<std::uint32_t>(s.primary_key.size() + 1));
    slen = std::max<std::uint32_t>(slen, static_cast<std::uint32_t>(s.key.size() + 1));
  }
  const std::uint64_t file_offset = 78;
  // The header takes 78 bytes. With one file and fl = 8 the primary section starts at 78 + 24 =
  // 102; three primary keys with plen = 5 take 31 bytes each, so the secondary section starts at
  // 195.
  const std::uint64_t primary_offset = file_offset + files.size() * (std::uint64_t{fl} + 16);
  const std::uint64_t secondary_offset = primary_offset + primary.size() * (std::uint64_t{plen} + 26);
  out += "\xd3\xd3\xc9\xb3";
  put_be<std::uint32_t>(out, header_flags);
  // Width in bytes of the stored file offsets; pressed_index_fault uses it to read them back.
  put_be<std::uint32_t>(out, 8);
  put_be<std::uint16_t>(out, static_cast<std::uint16_t>(files.size()));
  put_be<std::uint64_t>(out, primary.size());
  put_be<std::uint64_t>(out, secondary.size());
  put_be<std::uint32_t>(out, fl);
  put_be<std::uint32_t>(out, plen);
  put_be<std::uint32_t>(out, slen);
  put_be<std::uint32_t>(out, fl + 16);
  put_be<std::uint32_t>(out, plen + 26);
  put_be<std::uint32_t>(out, plen + slen);
  put_be<std::uint64_t>(out, file_offset);
  put_be<std::uint64_t>(out, primary_offset);
  put_be<std::uint64_t>(out, secondary_offset);
  for (auto& f : files) {
    write_padded_key(out, f.name, fl);
    for (std::uint32_t v : {f.format, f.flags, f.bytes_per_line, f.residues_per_line}) put_be(out, v);
  }
  // Sorts pointers, so the const vectors keep their order and no keys are copied. The stable sort
  // leaves equal keys in the order they were added.
  std::vector<const Primary*> ps;
  for (auto& p : primary) ps.push_back(&p);
  std::stable_sort(ps.begin(), ps.end(), [](auto* a, auto* b) { return less_key(a->key, b->key); });
  for (auto* p : ps) {
    write_padded_key(out, p->key, plen);
    put_be(out, p->file);
    put_be(out, p->record_offset);
    put_be(out, p->data_offset);
    put_be(out, p->length);
  }
  std::vector<const Secondary*> ss;
  for (auto& s : secondary) ss.push_back(&s);
  std::stable_sort(ss.begin(), ss.end(), [](auto* a, auto* b) { return less_key(a->key, b->key); });
  for (auto* s : ss) {
    write_padded_key(out, s->key, slen);
    write_padded_key(out, s->primary_key, plen);
  }
}

}  // namespace orvan::profile
