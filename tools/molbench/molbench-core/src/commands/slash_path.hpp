// Paths as "/"-separated text, cleaned lexically (no file-system access): the forms that
// messages and derived output names take.
#pragma once
#include <string>

namespace orvan::molbench::slash_path {

// "." and empty pieces dropped, ".." resolved against the pieces before it ("." when nothing is
// left).
std::string go_clean(const std::string& path);
// Everything before the last "/", cleaned ("." without one).
std::string go_dir(const std::string& path);
// The last element of a path ("." for an empty text, "/" for slashes only).
std::string go_base(const std::string& path);
// The two joined by "/" and cleaned; an empty side is left out.
std::string go_join(const std::string& a, const std::string& b);

}  // namespace orvan::molbench::slash_path
