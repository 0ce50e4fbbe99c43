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
//
// The /dev/null that holds a closed standard descriptor's number is never taken for the user's
// stream: standard input is opened on it for writing only and standard output for reading only, so
// that every read of the one and every write to the other fails (EBADF), whichever road the program
// takes to them; standard error is opened for both, so that a closed standard error keeps the run's
// status. What a program prints on its standard output must reach it: a run whose write there failed
// (a full device, a reader gone, a standard output closed at the start) publishes no output (the
// output set's commit refuses) and does not end with status 0 (at its exit, the status 0 becomes 1
// with a message).
#pragma once

#include <string_view>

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

// Refuses, before anything is written, a run that writes `what` (its result: "the table", "the
// reads") to its standard output by default or as "-" when the standard output was closed at the
// program's start. Throws base::Error "cannot write <what> to the standard output: it was closed when
// the program started".
void claim_standard_output(std::string_view what);

// Whether something written to the standard output (through stdio or std::cout) failed to reach it;
// flushes stdio's standard output first. False in a process that never called start_program.
bool standard_output_failed();
// Throws base::Error "cannot write to the standard output: <reason>" when standard_output_failed
// (and the standard output carries more than a run log, see below).
void check_standard_output();

// For a program whose standard output carries nothing but its run log, each line of which may be
// lost when its write fails (the log's own rule: the run goes on): a failed write there then
// neither refuses a commit nor turns an exit with status 0 into a failure. Called where the run
// log begins: its help and its version, printed before, are no log and must reach the output.
void standard_output_carries_a_log();

}  // namespace orvan::base
