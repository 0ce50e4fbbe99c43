/*
 * Parses a file of binary models into Hmm values and checks an index against the byte offsets
 * where those models start. One Cursor moves forward through the bytes, and read_one takes a model
 * off it field by field until the bytes end exactly on a model boundary or an error stops the
 * scan. The layout has no field markers, so the read order must match write_pressed_model exactly.
 * Model fields are little-endian, while the index is big-endian. The starts gathered during
 * parsing are what pressed_index_fault later compares with the index.
 */
#include <fmt/format.h>

#include <algorithm>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/profile/pressed.hpp"

namespace orvan::profile {

namespace {

constexpr std::uint32_t kMagics[] = {0xe8ededba, 0xe8ededb9, 0xe8ededb8, 0xe8ededb0};

// Expects the number as Cursor::u32 assembled it; read_one also passes the byte-swapped number to
// tell a foreign byte order from a file of another kind.
bool accepted(std::uint32_t m) {
  for (auto a : kMagics) {
    if (a == m) return true;
  }
  return false;
}

// A cursor over the file's bytes; every read fails once the bytes run out.
struct Cursor {
  std::string_view bytes;
  std::size_t at = 0;

  // Cannot wrap, because each read checks left() before it moves `at`, which keeps `at` no greater
  // than bytes.size().
  std::size_t left() const { return bytes.size() - at; }
  bool u32(std::uint32_t& v) {
    if (left() < 4) return false;
    v = 0;
    // Goes from the highest byte down, so bytes 01 02 00 00 give 0x0201 = 513 whatever the host's
    // order. The cast to unsigned char stops a byte of 0x80 or more from being sign-extended over
    // the other bits.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    at += 4;
    return true;
  }
  bool i32(std::int32_t& v) {
    std::uint32_t u = 0;
    if (!u32(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
  }
  bool f32s(float* out, std::size_t n) {
    // Dividing the bytes left, instead of multiplying n by 4, keeps a huge n from wrapping round
    // and passing the check.
    if (left() / 4 < n) return false;
    std::memcpy(out, bytes.data() + at, n * 4);  // little-endian host
    at += n * 4;
    return true;
  }
  // A counted string; `present` false when its length is below 1.
  bool text(std::optional<std::string>& out) {
    std::int32_t n;
    if (!i32(n)) return false;
    // Zero and negative counts both mean an absent string. A count of 1 is different: it holds
    // only the terminator and gives a string that is present but empty.
    if (n < 1) {
      out.reset();
      return true;
    }
    if (left() < static_cast<std::size_t>(n)) return false;
    std::string_view raw = bytes.substr(at, n);
    at += n;
    // The count includes the terminator, so "abc" is stored with count 4 and its final NUL is
    // dropped here. A string stored without one keeps all its bytes. raw.back() is valid because n
    // is at least 1.
    if (raw.back() == '\0') raw.remove_suffix(1);
    out = base::utf8::decode_lossy(raw);
    return true;
  }
  // An annotation takes m + 2 bytes: one unused lead byte, m characters and a NUL. With m = 3 the
  // cursor moves 5 bytes and the text comes from the last 4, up to the first NUL. A null `out`
  // still moves the cursor, which is how unwanted lines are passed over.
  bool annotation(int m, std::optional<std::string>* out) {
    std::size_t n = static_cast<std::size_t>(m) + 2;
    if (left() < n) return false;
    std::string_view raw = bytes.substr(at + 1, n - 1);
    at += n;
    if (out) *out = base::utf8::decode_lossy(raw.substr(0, raw.find('\0')));
    return true;
  }
  bool skip(std::size_t n) {
    if (left() < n) return false;
    at += n;
    return true;
  }
};

// `end` means the bytes ran out exactly where a model would start; with `error`, read_one has
// already filled the PressedFileError.
enum class Step { model, end, error };

// A file that ends inside a record lost the end of its last model: the models before it are
// whole, but a scan of the rest would report nothing for the lost one, so the file is refused.
Step cut_short(const Cursor& c, std::size_t start, std::size_t number, const char* field, PressedFileError& error) {
  error = {PressedFileError::Kind::format,
           fmt::format("modèle {} (octet {}) coupé : le fichier finit à l'octet {} dans son champ {}", number, start,
                       c.bytes.size(), field)};
  return Step::error;
}

// Reads one model and appends it only after its last field has been read, so a failure never
// leaves a partial model in `models`. The flags word decides which optional fields are present; a
// wrong decision about one of them would shift every field after it.
Step read_one(Cursor& c, std::vector<Hmm>& models, std::vector<std::size_t>* offsets, PressedFileError& error) {
  using namespace hmm_flags;
  // `start` is the offset of the magic, kept for messages and for `offsets`; `number` counts from
  // 1.
  const std::size_t start = c.at, number = models.size() + 1;
  const auto cut = [&](const char* field) { return cut_short(c, start, number, field, error); };
  std::uint32_t magic, flags;
  std::int32_t m, code;
  // Must come before the magic is read: no bytes left is a clean end, while one to three bytes
  // left are a cut model.
  if (c.left() == 0) return Step::end;
  if (!c.u32(magic)) return cut("magic");
  if (!accepted(magic)) {
    if (accepted(__builtin_bswap32(magic))) {
      error = {PressedFileError::Kind::swapped, {}, magic};
    } else {
      error = {PressedFileError::Kind::bad_magic, {}, magic};
    }
    return Step::error;
  }
  if (!c.u32(flags)) return cut("flags");
  if (!c.i32(m)) return cut("M");
  if (!c.i32(code)) return cut("alphabet");
  // Codes 4 and 5 have rows of 2 and 6 residues, which no alphabet here has: a model read with
  // them could not be scored, so they are refused like any unknown code.
  if (code < 1 || code > 3) {
    error = {PressedFileError::Kind::format, fmt::format("abc_type={} non supporté", code)};
    return Step::error;
  }
  if (m < 0) {
    error = {PressedFileError::Kind::format, fmt::format("M={} négatif", m)};
    return Step::error;
  }
  // Row width: 20 for code 3, and 4 for codes 1 and 2.
  const std::size_t K = code == 3 ? 20 : 4;
  // A node count larger than the bytes left can hold is checked before its rows are made.
  if (c.left() / 4 / (2 * K + 7) < static_cast<std::size_t>(m)) return cut("émissions");
  // Each node needs at least 2K + 7 floats, K for match, K for insert and 7 for transitions, so 60
  // bytes when K is 4 and 188 when K is 20. The division above therefore bounds the allocation
  // made here by the size of the file.
  Hmm h(m, code == 1 ? Alphabet::rna() : code == 2 ? Alphabet::dna() : Alphabet::amino());
  // Row 0 of the match emissions is not stored in the file, so reading starts at row 1. The insert
  // rows do include row 0, hence m + 1 of them.
  if (!c.f32s(h.match_emissions.data() + K, static_cast<std::size_t>(m) * K)) return cut("émissions de match");
  if (!c.f32s(h.insert_emissions.data(), (static_cast<std::size_t>(m) + 1) * K)) return cut("émissions d'insertion");
  for (auto& t : h.transitions) {
    if (!c.f32s(t.data(), 7)) return cut("transitions");
  }
  std::optional<std::string> name;
  if (!c.text(name)) return cut("nom");
  // The name is the one string that must be present; an accession or description may have its flag
  // set and still be absent.
  if (!name) {
    error = {PressedFileError::Kind::format, "name NULL"};
    return Step::error;
  }
  h.name = std::move(*name);
  // Receives the two strings that are not kept, the log and the date; they have no flag and must
  // be read to move the cursor past them.
  std::optional<std::string> dropped;
  if ((flags & kAcc) && !c.text(h.accession)) return cut("accession");
  if ((flags & kDesc) && !c.text(h.description)) return cut("description");
  if ((flags & kRf) && !c.annotation(m, &h.reference_line)) return cut("RF");
  if ((flags & kMask) && !c.annotation(m, nullptr)) return cut("masque");
  if ((flags & kCons) && !c.annotation(m, &h.consensus_line)) return cut("consensus");
  if ((flags & kCs) && !c.annotation(m, &h.structure_line)) return cut("CS");
  if ((flags & kMask2) && !c.annotation(m, nullptr)) return cut("annotation");
  std::uint32_t checksum;
  if (!c.text(dropped)) return cut("journal");
  if (!c.i32(h.seq_count) || !c.f32s(&h.effective_seq_count, 1) || !c.i32(h.max_length)) return cut("nseq");
  if (!c.text(dropped)) return cut("date");
  // The map holds m + 1 four-byte entries, which are passed over without being stored.
  if ((flags & kMap) && !c.skip((static_cast<std::size_t>(m) + 1) * 4)) return cut("map");
  if (!c.u32(checksum)) return cut("checksum");
  if (!c.f32s(h.stats.data(), 6)) return cut("statistiques");
  if (!c.f32s(h.cutoffs.data(), 6)) return cut("seuils");
  if ((flags & kCompo) && !c.f32s(h.composition.data(), K)) return cut("composition");
  h.checksum = checksum;
  h.flags = flags;
  // The model and its offset are appended together, so a given position in both vectors refers to
  // the same model when both were empty at the start.
  models.push_back(std::move(h));
  if (offsets) offsets->push_back(start);
  return Step::model;
}

}  // namespace

std::string PressedFileError::display() const {
  switch (kind) {
    case Kind::io:
      return "io: " + message;
    case Kind::format:
      return "format binaire incohérent: " + message;
    case Kind::bad_magic:
      return fmt::format("magic invalide : 0x{:08x}", magic);
    case Kind::swapped:
      break;
  }
  return "byte order swap non supporté (input big-endian)";
}

// Reads models until a clean end; empty input gives an empty list. An error discards the models
// already read, but starts already appended to `offsets` stay there, so use that vector only on
// success.
Outcome<std::vector<Hmm>, PressedFileError> parse_pressed_models(std::string_view bytes,
                                                                 std::vector<std::size_t>* offsets) {
  std::vector<Hmm> models;
  Cursor c{bytes};
  PressedFileError error;
  for (;;) {
    switch (read_one(c, models, offsets, error)) {
      case Step::model:
        continue;
      case Step::end:
        return models;
      case Step::error:
        return error;
    }
  }
}

Outcome<std::vector<Hmm>, PressedFileError> read_pressed_models(const std::filesystem::path& path,
                                                                std::vector<std::size_t>* offsets) {
  // A pressed database is read once, through the shared opener: a device is refused by name.
  std::string bytes;
  try {
    bytes = base::read_file(path);
  } catch (const base::InputError& e) {
    return PressedFileError{PressedFileError::Kind::io, e.reason};
  } catch (const base::Error& e) {
    return PressedFileError{PressedFileError::Kind::io, e.what()};
  }
  return parse_pressed_models(bytes, offsets);
}

namespace {

// Reads a big-endian number of `width` bytes: 01 02 with width 2 gives 258. It does no bounds
// check, so callers must prove that the range lies inside `b`.
std::uint64_t be_at(std::string_view b, std::size_t at, std::size_t width) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

}  // namespace

// Returns a message for the first disagreement found, or nullopt when the index lists exactly the
// starts in `offsets`. `offsets` must hold one entry per model, because std::mismatch reads as
// many entries from it as the index lists.
std::optional<std::string> pressed_index_fault(std::string_view index, const std::vector<Hmm>& models,
                                               const std::vector<std::size_t>& offsets) {
  constexpr std::size_t kHeader = 78;
  if (index.size() < kHeader) return fmt::format("en-tête de {} octets au lieu de {}", index.size(), kHeader);
  if (index.substr(0, 4) != std::string_view("\xd3\xd3\xc9\xb3", 4)) return std::string("magic invalide");
  // These positions follow the header written by SsiIndex::write: offset width at 8, primary key
  // count at 14, primary key width at 34, primary record size at 46 and start of the primary
  // records at 62.
  const std::uint64_t width = be_at(index, 8, 4), keys = be_at(index, 14, 8), plen = be_at(index, 34, 4);
  const std::uint64_t record = be_at(index, 46, 4), first = be_at(index, 62, 8);
  if (width != 4 && width != 8) return fmt::format("taille d'offset {} (octets 8-11) ni 4 ni 8", width);
  if (keys != models.size()) {
    return fmt::format("{} modèles listés (octets 14-21) alors que le fichier des modèles en a {} entiers", keys,
                       models.size());
  }
  // The order of tests matters. The first makes `record` non-zero before it divides, the second
  // keeps the subtraction from wrapping, and the third proves that `keys` whole records fit. Only
  // then are the reserve and the be_at calls below within bounds.
  if (record < plen + 2 + width || first > index.size() || (index.size() - first) / record < keys) {
    return fmt::format("{} clés de {} octets à l'octet {} au-delà des {} octets de l'index", keys, record, first,
                       index.size());
  }
  std::vector<std::uint64_t> listed, read(offsets.begin(), offsets.end());
  listed.reserve(keys);
  // A primary record begins with the padded key and a two-byte file number; the model's offset
  // follows at plen + 2.
  for (std::uint64_t k = 0; k < keys; ++k) listed.push_back(be_at(index, first + k * record + plen + 2, width));
  // Index records are ordered by key and models by position in the file, so both lists are sorted
  // before they are compared.
  std::sort(listed.begin(), listed.end());
  std::sort(read.begin(), read.end());
  const auto [l, r] = std::mismatch(listed.begin(), listed.end(), read.begin());
  if (l != listed.end()) {
    return fmt::format("un modèle listé à l'octet {} du fichier des modèles, où un modèle commence à l'octet {}", *l,
                       *r);
  }
  return std::nullopt;
}

}  // namespace orvan::profile
