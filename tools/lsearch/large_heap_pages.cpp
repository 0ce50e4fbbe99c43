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

#include <cstddef>
#include <cstring>
#include <new>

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

// The allocator's own C++ entries end the process by an abort when memory runs out (built as C, it
// finds no new-handler): a search whose word tables did not fit died with nothing said. Its plain
// entries answer null instead, which is turned here into what the language says, std::bad_alloc,
// which the program reports naming what asked too much.
void* operator new(std::size_t size) {
  if (void* p = mi_malloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = mi_malloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = mi_malloc_aligned(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = mi_malloc_aligned(size, static_cast<std::size_t>(align))) return p;
  throw std::bad_alloc();
}
