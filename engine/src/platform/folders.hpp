// Creating a folder with its missing parents, failing with the system's text; a folder held by
// its descriptor, in which folders are made.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace orvan::engine::platform {

// Creates `folder` and every missing folder above it; an existing folder is fine. Throws
// base::Error "<folder>: <system text>".
void create_folders(const std::filesystem::path& folder);

// A folder opened once by its name and held by its descriptor, with the path the system gives for
// what it holds (no link in it): a link of the name given, renamed meanwhile to lead elsewhere,
// changes neither what is checked by that path nor where a folder is made in it.
class HeldFolder {
 public:
  HeldFolder() = default;  // holds no folder
  // Throws base::Error "<folder>: <system text>" (a name that is no folder included).
  static HeldFolder open(const std::filesystem::path& folder);

  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder();

  bool held() const { return fd_ >= 0; }
  const std::filesystem::path& path() const { return path_; }
  // Makes the folder `name` in the held one, through its descriptor, and returns its path there.
  // A path that no longer names the folder made (a folder of the held one's path renamed since)
  // takes it back and throws base::Error "<path>: <kMovedFolder>"; a failure to make it throws
  // base::Error "<path>: <system text>".
  std::filesystem::path make_folder(const std::string& name, mode_t mode) const;
  // The same, the folder made then held by its own descriptor, through which files can be made in
  // it whatever its path leads to later.
  HeldFolder make_held_folder(const std::string& name, mode_t mode) const;
  // The folder `name` in the held one, made when missing, held by its own descriptor (a link or
  // anything but a folder there is refused with the system's text: no link is followed).
  HeldFolder hold_folder(const std::string& name, mode_t mode) const;
  // The descriptor (opened for paths only: a base for the *at calls), -1 when none is held.
  int descriptor() const { return fd_; }
  // Throws base::Error "<path>: <kReplacedFolder>" when the path no longer leads to the folder held
  // (the folder, or a folder above it, renamed, or replaced by a link leading elsewhere).
  void check_still_at_its_path() const;

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

inline constexpr const char* kMovedFolder = "dossier déplacé pendant sa création";
inline constexpr const char* kReplacedFolder = "dossier déplacé ou remplacé pendant l'analyse";

}  // namespace orvan::engine::platform
