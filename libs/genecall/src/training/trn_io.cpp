// The two stored layouts of a gene model: the tagged block and the untagged training file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/genecall/training_info.hpp"

namespace orvan::genecall {
namespace {

constexpr const char* kNotRegularFile = "n'est pas un fichier ordinaire";

constexpr char kTag[4] = {'G', 'N', 'C', 'L'};

// Copies fields to or from a byte image at fixed offsets (the machine is little-endian, as the
// layouts are).
template <bool Write>
class Image {
 public:
  using Byte = std::conditional_t<Write, std::uint8_t, const std::uint8_t>;
  explicit Image(Byte* base) : p_(base) {}
  template <class T>
  void field(std::size_t offset, T& value) {
    static_assert(std::endian::native == std::endian::little);
    if constexpr (Write) {
      std::memcpy(p_ + offset, &value, sizeof(T));
    } else {
      std::memcpy(&value, p_ + offset, sizeof(T));
    }
  }
  template <class T>
  void array(std::size_t offset, T* values, std::size_t n) {
    if constexpr (Write) {
      std::memcpy(p_ + offset, values, n * sizeof(T));
    } else {
      std::memcpy(values, p_ + offset, n * sizeof(T));
    }
  }

 private:
  Byte* p_;
};

// Offsets of the fields after `gc` and `trans_table`; the untagged layout has 4 more bytes
// before start_weight and another 4 after uses_sd.
template <bool Write, class Info>
void fields(Image<Write> img, Info& t, std::size_t pad) {
  img.field(0, t.gc);
  img.field(8, t.trans_table);
  const std::size_t a = 12 + pad;
  img.field(a, t.start_weight);
  img.array(a + 8, t.frame_bias.data(), 3);
  img.array(a + 32, t.start_type_weights.data(), 3);
  img.field(a + 56, t.uses_sd);
  const std::size_t b = a + 60 + pad;
  img.array(b, t.rbs_weights.data(), 28);
  img.array(b + 224, t.ups_comp[0].data(), 32 * 4);
  img.array(b + 1248, t.motif_weights.data(), kMotifCells);
  img.field(b + 1248 + kMotifCells * 8, t.no_motif_weight);
  img.array(b + 1256 + kMotifCells * 8, t.dicodon_scores.data(), 4096);
}

// A training file is read whole: only a regular file has an end (a device or a FIFO would be
// read forever). The kind is taken from the open descriptor, which does not wait on a FIFO.
std::vector<std::uint8_t> read_whole(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw base::Error(std::string("ouverture impossible : ") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw base::Error(std::string("lecture impossible : ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw base::Error(kNotRegularFile);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) bytes.resize(bytes.size() + 4096);  // a file that grew meanwhile
    const ssize_t k = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) throw base::Error(std::string("lecture impossible : ") + std::strerror(errno));
    if (k == 0) break;
    got += static_cast<std::size_t>(k);
  }
  bytes.resize(got);
  return bytes;
}

// Any file of the right length decodes, so a file that is no model (random bytes, another
// program's data) is caught by the values a model can hold: a known translation table, a GC
// fraction, a motif-model switch, and weights that are finite and of a sane size.
void check_model(const TrainingInfo& t) {
  static constexpr int kTables[] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25};
  const auto bad = [](const std::string& what) { return base::Error("fichier d'entraînement invalide : " + what); };
  if (std::find(std::begin(kTables), std::end(kTables), t.trans_table) == std::end(kTables))
    throw bad("table de traduction " + std::to_string(t.trans_table) + " inconnue");
  if (!(t.gc >= 0.0 && t.gc <= 1.0)) throw bad("GC " + std::to_string(t.gc) + " hors de [0, 1]");
  if (t.uses_sd != 0 && t.uses_sd != 1) throw bad("indicateur Shine-Dalgarno " + std::to_string(t.uses_sd));
  constexpr double kLimit = 1e6;
  const auto sane = [&](const char* field, const double* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      if (!(std::fabs(v[i]) <= kLimit)) throw bad(std::string("valeur hors limites dans ") + field);
  };
  sane("start_weight", &t.start_weight, 1);
  sane("frame_bias", t.frame_bias.data(), t.frame_bias.size());
  sane("start_type_weights", t.start_type_weights.data(), t.start_type_weights.size());
  sane("rbs_weights", t.rbs_weights.data(), t.rbs_weights.size());
  sane("ups_comp", t.ups_comp[0].data(), t.ups_comp.size() * 4);
  sane("motif_weights", t.motif_weights.data(), t.motif_weights.size());
  sane("no_motif_weight", &t.no_motif_weight, 1);
  sane("dicodon_scores", t.dicodon_scores.data(), t.dicodon_scores.size());
}

TrainingInfo decode_tagged_fields(const std::uint8_t* p) {
  TrainingInfo t;
  fields(Image<false>(p), t, 0);
  return t;
}

}  // namespace

std::vector<std::uint8_t> encode_tagged(const TrainingInfo& info) {
  std::vector<std::uint8_t> out(kTagged, 0);
  std::memcpy(out.data(), kTag, 4);
  TrainingInfo copy = info;
  fields(Image<true>(out.data() + 4), copy, 0);
  return out;
}

std::vector<std::uint8_t> encode_untagged(const TrainingInfo& info) {
  std::vector<std::uint8_t> out(kUntagged, 0);
  TrainingInfo copy = info;
  fields(Image<true>(out.data()), copy, 4);
  return out;
}

TrainingInfo read_trn_from_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), kTag, 4) != 0) {
    throw base::Error("Magic GNCL non trouvé dans la slice");
  }
  if (bytes.size() < kTagged) throw base::Error("Erreur lecture bloc GNCL depuis mémoire");
  return decode_tagged_fields(bytes.data() + 4);
}

TrainingInfo read_trn(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = read_whole(path);
  } catch (base::Error& e) {
    throw std::move(e).context("read_trn: " + path.string());
  }
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), kTag, 4) == 0) {
    if (bytes.size() < kTagged) throw base::Error("Erreur lecture format GNCL");
    TrainingInfo t = decode_tagged_fields(bytes.data() + 4);
    check_model(t);
    return t;
  }
  return read_trn_c_format(path);
}

TrainingInfo read_trn_c_format(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = read_whole(path);
  } catch (base::Error& e) {
    throw std::move(e).context("read_trn_c: " + path.string());
  }
  if (bytes.size() < kUntagged) {
    throw base::Error("Fichier .trn trop court pour format C (" + std::to_string(bytes.size()) + " < 558392)");
  }
  TrainingInfo t;
  fields(Image<false>(bytes.data()), t, 4);
  check_model(t);
  return t;
}

void write_trn(const std::filesystem::path& path, const TrainingInfo& info) {
  const auto image = encode_untagged(info);
  try {
    base::write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
  } catch (base::Error& e) {
    throw std::move(e).context("write_trn: " + path.string());
  }
}

}  // namespace orvan::genecall
