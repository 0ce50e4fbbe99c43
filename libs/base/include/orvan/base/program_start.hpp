// What every program does first in its `main`, before it opens anything.
//
// Descriptors 0, 1 and 2 are made sure to be open (on /dev/null where they were closed): the
// system gives a file the lowest free number, so a file of the program's own would otherwise take
// a closed one, and what the program prints to its standard output or error would land in it. The
// descriptors open at that moment are recorded: a name of one of the process's descriptors
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N) that an output gives is written through that
// descriptor only when it was open then; one that was not (or that was made a /dev/null here) is
// refused naming it, for its number may since be a file of the program's own. SIGXFSZ is ignored,
// so that a file-size limit is a write error (EFBIG) that the writers report and clean up after,
// not a death that leaves their temporaries behind.
#pragma once

namespace orvan::base {

// The start of a program whose outputs are named on its command line: the above, then
// `outputs_named_by_command_line(argc, argv)` (orvan/base/output_set.hpp). Only the first call
// does anything.
void start_program(int argc, const char* const* argv);
// The same for a program that names no output on its command line (the engine, whose outputs its
// request names): links at every name are followed as before.
void start_program();

// Whether descriptor `fd` was open when the program started (before start_program made 0, 1 and
// 2 open); true for every descriptor in a process that never called start_program.
bool open_at_start(int fd);

}  // namespace orvan::base
