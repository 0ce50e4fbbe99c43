// What processes that have ended may have left in a folder, listed once per folder per process:
// the clearings of a run (one per output it writes, from the output set and the temporaries made
// beside their targets) each read that one listing instead of listing the folder again, which in a
// folder of many unrelated files cost most of a short run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace orvan::base::detail {

// Calls `visit` with the name of each entry of `folder` that may be made of a process id (a name
// ending in digits, in digits and "-" with letters and digits, or a hidden ".part" or ".old"
// name), as found by the first call of the process for that folder (by its device, inode and
// birth time: a folder made anew is listed anew). Entries made later are not seen: only a process
// that ended during the run can have made one, and the next run clears it. A folder that cannot
// be listed visits nothing and is tried again by the next call. Throws what `visit` throws.
void for_each_leftover_name(const std::filesystem::path& folder, const std::function<void(const std::string&)>& visit);

}  // namespace orvan::base::detail
