// Linked into the search programs: their heap is served in 2 MiB pages.
//
// A search writes tens of MiB of fresh work space in a run (word tables, each worker's scan,
// extension and traceback space, the query and subject copies). Faulted in 4 KiB at a time,
// that memory took a twentieth of a one-thread lsearchn run on a genome and a quarter of an
// eight-thread one, whose workers fault side by side (about 8,700 faults; about 750 in large
// pages). The general-purpose allocator that serves these programs (linked in place of the C
// library's) is told to advise its memory for large pages and to commit its segments whole,
// since a segment committed piece by piece is faulted in small pages.
#include <mimalloc.h>

#include <cstring>

namespace {

// Whether the environment `envp` sets `name`.
bool environment_sets(char** envp, const char* name) {
  const std::size_t n = std::strlen(name);
  for (char** e = envp; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=') return true;
  return false;
}

// Both settings are read when the allocator starts, which is before the program's own
// initialisers run: this runs before the shared libraries' initialisers instead. The C
// library's own environment (getenv) is not set up yet at that point, so the variables are
// looked up in the environment handed to this entry.
void prefer_large_pages(int, char**, char** envp) {
  // The allocator's own variables, when set, are the user's choice: a setting made here would
  // stand in their place, since the allocator reads its variables only for unset options.
  if (!environment_sets(envp, "MIMALLOC_LARGE_OS_PAGES")) mi_option_enable(mi_option_large_os_pages);
  if (!environment_sets(envp, "MIMALLOC_EAGER_COMMIT_DELAY")) mi_option_set(mi_option_eager_commit_delay, 0);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const kPreferLargePages)(int, char**, char**) = prefer_large_pages;

}  // namespace
