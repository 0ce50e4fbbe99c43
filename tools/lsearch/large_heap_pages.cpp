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

#include <cstdlib>

namespace {

// Both settings are read when the allocator starts, which is before the program's own
// initialisers run: this runs before the shared libraries' initialisers instead.
void prefer_large_pages(int, char**, char**) {
  // The allocator's own variables, when set, are the user's choice.
  if (std::getenv("MIMALLOC_LARGE_OS_PAGES") == nullptr) mi_option_enable(mi_option_large_os_pages);
  if (std::getenv("MIMALLOC_EAGER_COMMIT_DELAY") == nullptr) mi_option_set(mi_option_eager_commit_delay, 0);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const kPreferLargePages)(int, char**, char**) = prefer_large_pages;

}  // namespace
