#include "runner/display_path.hpp"

#include "orvan/base/utf8.hpp"

namespace orvan::engine {

std::string display_path(const std::filesystem::path& path) {
  // Here "/" alone separates: a backslash or a leading "\\?\" is a byte of a name, which the
  // text keeps, so that a program given the path opens the file the engine checked (a folder
  // named "a\b" taken for "a/b" sent a stage's files outside the run).
  return base::utf8::decode_lossy(path.string());
}

}  // namespace orvan::engine
