/*
 * Tries three roads in a fixed order and returns the first that answers, as a location paired with
 * its configuration. The Linux road lists the distributions, runs a small Python probe in each
 * until one prints a root, then asks the engine found there for its configuration. Failures to
 * list or probe mean "try the next", while a failure after something has been found is thrown to
 * the caller.
 */
#include "runtime/engine_detection.hpp"

#include <orvan/base/json.hpp>
#include <system_error>

#include "orvan/base/digest.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/system_error.hpp"
#include "ready/bundle_check.hpp"
#include "runtime/engine_command.hpp"
#include "runtime/linux_launcher.hpp"
#include "text/text_fields.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoEngine =
    "Aucun moteur ORVAN local utilisable détecté. Les outils doivent être installés pour ce système ; aucun fichier "
    "de configuration manuel n\u2019est demandé.";

// Little-endian UTF-16; an odd last byte is dropped and lone surrogates become U+FFFD.
std::string utf16le_lossy(std::string_view bytes) {
  std::vector<char16_t> units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the other
    // half of the unit.
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    // A high surrogate counts as a pair only when a low one follows: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. The extra ++i then skips the low half.
    if (u >= 0xd800 && u <= 0xdbff && i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
      base::utf8::append_code_point(out,
                                    0x10000 + ((static_cast<char32_t>(u) - 0xd800) << 10) + (units[i + 1] - 0xdc00));
      ++i;
    } else if (u >= 0xd800 && u <= 0xdfff) {
      base::utf8::append_code_point(out, 0xfffd);
    } else {
      base::utf8::append_code_point(out, u);
    }
  }
  return out;
}

std::string_view strip_listing_line(std::string_view line) {
  // Returns how many bytes to drop at one end, 3 for a byte order mark and 1 for a blank, or 0 to
  // stop. front() and back() need a non-empty view, which both loops check first.
  auto strippable = [](std::string_view s, bool front) -> size_t {
    std::string_view bom = "\xef\xbb\xbf";
    if (front ? s.starts_with(bom) : s.ends_with(bom)) return bom.size();
    char c = front ? s.front() : s.back();
    return (c == '\r' || c == '\n' || c == ' ' || c == '\0') ? 1 : 0;
  };
  while (!line.empty()) {
    size_t n = strippable(line, true);
    if (!n) break;
    line.remove_prefix(n);
  }
  while (!line.empty()) {
    size_t n = strippable(line, false);
    if (!n) break;
    line.remove_suffix(n);
  }
  return line;
}

std::optional<DetectedEngine> linux_road() {
  CapturedOutput listing;
  try {
    listing = run_captured(launcher_command({"--list", "--quiet"}));
  } catch (const base::Error&) {
    return std::nullopt;  // no launcher on this machine
  }
  if (listing.exit_code != 0) return std::nullopt;
  for (const auto& distribution : parse_distribution_list(listing.out)) {
    std::string root;
    try {
      root = trim_ascii(command_stdout(launcher_command(
          {"--distribution", distribution, "--exec", "python3", "-c", engine_probe_program()})));
    } catch (const base::Error&) {
      continue;  // no Python 3, or the probe failed
    }
    // The probe prints an empty line when no root holds the engine.
    if (root.empty()) continue;
    EngineLocation location = EngineLocation::in_distribution(distribution, root + "/" + kEngineRelativePath);
    // Outside the try on purpose of the flow: an engine that is present but cannot answer ends the
    // detection with its error, and later distributions are not tried.
    nlohmann::json answer = run_engine_command(location, "auto-config", root);
    return DetectedEngine{location, Configuration::from_value(answer)};
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> parse_distribution_list(std::string_view bytes) {
  // ASCII characters, line breaks included, carry a zero high byte in UTF-16, which UTF-8 text
  // does not. A leading byte order mark survives the decoding as EF BB BF and is dropped by
  // strip_listing_line.
  std::string text = bytes.find('\0') != std::string_view::npos ? utf16le_lossy(bytes) : base::utf8::decode_lossy(bytes);
  std::vector<std::string> names;
  std::string_view rest(text);
  while (true) {
    size_t brk = rest.find('\n');
    std::string_view line = strip_listing_line(rest.substr(0, brk));
    if (!line.empty()) names.emplace_back(line);
    if (brk == std::string_view::npos) break;
    rest.remove_prefix(brk + 1);
  }
  return names;
}

const std::string& engine_probe_program() {
  // Appended in place: GCC 12 at -O2 reports a false out-of-bounds copy for the same text
  // joined with operator+ when <string> comes from a precompiled header.
  static const std::string program = [] {
    std::string text =
        "import os\n"
        "home = os.path.expanduser('~')\n"
        "found = ''\n"
        "for root in (home + '/orvan', home + '/src/orvan', home + '/dev/orvan', '/opt/orvan'):\n"
        "    if os.path.isfile(root + '/";
    // The same constant that linux_road appends to the printed root, so both name one file. It
    // lands inside a single-quoted Python string and must hold no quote or backslash.
    text += kEngineRelativePath;
    text +=
        "'):\n"
        "        found = root\n"
        "        break\n"
        "print(found)\n";
    return text;
  }();
  return program;
}

DetectedEngine detect_engine(const fs::path& folder) {
  std::error_code ec;
  // The mere presence of the bundle file settles the road: if check_native_bundle throws, the
  // other roads are not tried. An error while looking counts as absent.
  if (fs::exists(folder / kNativeBundleFile, ec)) {
    return DetectedEngine{EngineLocation::native(), check_native_bundle(folder)};
  }
  if (auto found = linux_road()) return std::move(*found);

  const fs::path trimmer = folder / kBareTrimmer;
  if (fs::is_regular_file(trimmer, ec)) {
    // Links are resolved first, so the recorded path and the digest below refer to the same real
    // file.
    fs::path resolved = fs::canonical(trimmer, ec);
    if (ec) platform::throw_system(ec.value());
    Configuration configuration;
    configuration.tools.readscrub = Tool{resolved, "readscrub fourni par le paquet", base::sha256_file(resolved)};
    return DetectedEngine{EngineLocation::native(), std::move(configuration)};
  }
  throw base::Error(kNoEngine);
}

}  // namespace orvan::engine
