/*
 * Cleans, splits and joins paths purely as text; go_dir and go_join both hand their result to
 * go_clean, while go_base does not.
 */
#include "slash_path.hpp"

#include <vector>

#include "../command.hpp"

namespace orvan::molbench::slash_path {

std::string go_clean(const std::string& path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string> keep;
  for (const auto& piece : split_on(path, '/')) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      // A ".." cancels the piece before it unless that is itself a kept "..". At the root it
      // vanishes: "/../a" gives "/a", while "a/../../b" gives "../b".
      if (!keep.empty() && keep.back() != "..")
        keep.pop_back();
      else if (!rooted)
        keep.push_back("..");
      continue;
    }
    keep.push_back(piece);
  }
  std::string joined;
  for (std::size_t i = 0; i < keep.size(); ++i) {
    if (i) joined.push_back('/');
    joined += keep[i];
  }
  if (rooted) return "/" + joined;
  return joined.empty() ? "." : joined;
}

std::string go_dir(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // The slash stays in the cut text so that "/a" yields "/" and not an empty path.
  return go_clean(path.substr(0, slash + 1));
}

// Trailing slashes are dropped first, so "a/b//" gives "b"; dots are not resolved, so "a/.." gives
// "..".
std::string go_base(const std::string& path) {
  if (path.empty()) return ".";
  std::string p = path;
  while (!p.empty() && p.back() == '/') p.pop_back();
  if (p.empty()) return "/";
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string go_join(const std::string& a, const std::string& b) {
  if (a.empty()) return go_clean(b);
  if (b.empty()) return go_clean(a);
  // A rooted second path does not win: "a" and "/x" give "a/x".
  return go_clean(a + "/" + b);
}

}  // namespace orvan::molbench::slash_path
