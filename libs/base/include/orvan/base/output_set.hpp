// The outputs of one run, checked before anything is opened and committed together.
//
// A run declares its inputs and its outputs first. An output that is an input, or that is
// another output, is refused by file identity (device and inode; by name when the file does
// not exist yet), as is an output whose folder is missing or not writable, and (when asked)
// an output that already exists. Regular files are then written under a temporary name in
// the same folder and renamed over the final name by `commit`; symbolic links are followed,
// and FIFOs and devices are written into directly, except at a name of the program's own
// (`add_own_output`, or any name the command line did not give: see
// outputs_named_by_command_line), where whatever is there is replaced. A name of one of the
// process's descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is written through that
// descriptor, in place: into a pipe, and after what a `>>` redirection keeps. Temporaries are removed when the run
// fails (the set is destroyed without `commit`), when the process leaves through
// `remove_pending_outputs`, and on SIGINT, SIGTERM, SIGHUP and SIGPIPE; so are the files
// named by a live `RemovedOnSignal`.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::base {

class OutputSet {
 public:
  // With `keep_existing`, an output that already exists is refused instead of replaced.
  // Without `synced`, regular files are not forced to disk before their rename, nor the
  // renames after it: for scratch files that the writing process reads back and removes
  // itself, which no other program or later run reads.
  explicit OutputSet(bool keep_existing = false, bool synced = true);
  // Removes the temporaries of a set that was not committed.
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Declares an input: "-" is the standard input; a name that does not exist is ignored
  // (the reader reports it).
  void add_input(const std::filesystem::path& path);
  // Declares an output and checks it against the inputs and outputs so far; throws
  // base::Error naming the path. "-" is the standard output, which the program writes itself:
  // refused when it was closed at the program's start (claim_standard_output), and the same output
  // as another name of it (/dev/stdout, /dev/fd/1).
  void add_output(const std::filesystem::path& path);
  // Declares an output at a name the program chooses in a folder of its own (its log, a side
  // file): whatever is at that name, a symbolic link or a FIFO among them, is replaced by the
  // rename, never written through; a folder there is refused. Checked as add_output checks.
  void add_own_output(const std::filesystem::path& path);
  // Checks that outputs can be created in the folder of `path` (used for outputs whose
  // names are made later, such as numbered files); throws base::Error.
  void check_folder(const std::filesystem::path& path) const;

  // Opens an output for writing (declaring it first when needed) and returns its file
  // descriptor, which stays owned by the set until `close`. Throws base::Error.
  int open(const std::filesystem::path& path);
  // Flushes a regular file to disk (unless the set is not synced) and closes the descriptor;
  // throws base::Error.
  void close(int fd);
  // Writes a whole output at once (open, write, close).
  void write(const std::filesystem::path& path, std::string_view data);

  // Renames every temporary over its final name, in the order they were opened, and makes
  // the renames durable. Every descriptor must have been closed. Throws base::Error (the
  // temporaries not yet renamed are then removed).
  void commit();
  // Removes every temporary now (also done by the destructor of an uncommitted set).
  void discard();

  // The name an output is written to before `commit` (the final name for FIFOs and devices).
  std::filesystem::path writing_name(const std::filesystem::path& path) const;

 private:
  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;        // as given, for messages
    std::string key;         // absolute, normal name when the file does not exist yet
    bool shared_ok = false;  // devices may be named several times (e.g. /dev/null)
    int descriptor = -1;     // the process's descriptor the name stands for, "-" for 1
  };
  static Identity standard_output_identity();
  struct Entry {
    std::filesystem::path path;    // as given
    std::filesystem::path target;  // after following symbolic links
    std::filesystem::path temp;    // empty when written directly
    int fd = -1;
    int slot = -1;  // cleanup slot of the temporary
    bool opened = false;
    bool own = false;     // a name of the program's own: never followed nor written through
    int descriptor = -1;  // the descriptor a name such as /dev/stdout names, written through
  };
  Identity identify(const std::filesystem::path& path, bool& exists) const;
  void declare(const std::filesystem::path& path, bool own);
  friend void refuse_outputs_over_inputs(const std::vector<std::filesystem::path>& inputs,
                                         const std::vector<std::filesystem::path>& outputs);
  friend void refuse_repeated_outputs(const std::vector<std::filesystem::path>& outputs);
  Entry* find(const std::filesystem::path& path);
  const Entry* find(const std::filesystem::path& path) const;

  bool keep_existing_;
  bool synced_;
  bool committed_ = false;
  std::vector<Identity> inputs_;
  std::vector<Identity> outputs_;
  std::vector<std::unique_ptr<Entry>> entries_;
};

// Holds back, while it lives, the renames of every OutputSet this process commits (and of every
// output stream finished): their files are complete under their temporary names, and take their
// final names together at `publish`, in the order they were committed. A run that writes its
// outputs one after another (the parts of a split, one file per input) so publishes nothing when it
// fails part way: the guard ends without `publish`, the held temporaries are removed, and every
// earlier output stays as it was. Outputs written through (FIFOs, devices, descriptors) are not
// held, nor the scratch files of an unsynced set (which the run reads back itself). Guards do not nest: an inner one
// leaves the holding to the outer. A run must not read an output it wrote by its final name before `publish`: it reads
// it by `held_name`.
class PublishedTogether {
 public:
  PublishedTogether();
  // Removes the temporaries still held (a run that failed).
  ~PublishedTogether();
  PublishedTogether(const PublishedTogether&) = delete;
  PublishedTogether& operator=(const PublishedTogether&) = delete;
  // Renames every held temporary over its final name and makes the renames durable; throws
  // base::Error naming the output whose rename failed (the files renamed before it are put back as
  // they were, a name that had no file left without one, and every temporary is removed).
  void publish();
  // The name under which the run reads back an output it wrote whose rename a live guard holds (the
  // temporary of the latest one to that name); `path` itself when none is held.
  static std::filesystem::path held_name(const std::filesystem::path& path);

 private:
  bool outer_ = false;
};

// Tells the output facility which outputs the user named: the words of the program's command line
// (`argv` as main receives it; an option's value after "=" counts). A symbolic link at a name the
// user gave is the user's and is followed; every other name the program writes (its logs, side
// files and indexes, the files it names in a folder or after a prefix it was given) is its own:
// whatever is at it, a link among them, is replaced by the rename, never followed or written
// through, and a FIFO or a device there is replaced too (neither opened: a FIFO would block the
// run, a device would take its output). A node of the system's folders (/dev/null, /dev/stdout,
// /proc) that a program names itself is written into as before. A value glued to a short option
// ("-ofile") counts as given. Until a program calls this, links are followed at every name.
void outputs_named_by_command_line(int argc, const char* const* argv);
// Whether a symbolic link at `path` is followed: before that call, or a name the command line gave.
bool follows_link_at(const std::filesystem::path& path);

// Where a write to `path` lands: `target` is the node its symbolic links end at (which may
// not exist yet; `path` itself for a name of the program's own, see above), and `through` is
// set when that node exists and is not a regular file (a FIFO, a device, a socket), which is
// written into directly and never renamed over; never at a name of the program's own. A name of
// one of the process's descriptors (/dev/stdout) is written through: `descriptor` is that
// descriptor (-1 otherwise), and `target` the name as given. Throws base::Error on a loop of links.
// A descriptor that was not open when the program started (orvan/base/program_start.hpp) is named
// so too, with `closed_at_start`: open_through refuses it (EBADF), so that a caller written for the
// other nodes neither writes through it nor makes a file at its name.
struct OutputNode {
  std::filesystem::path target;
  bool through = false;
  int descriptor = -1;
  bool closed_at_start = false;
};
OutputNode resolve_output(const std::filesystem::path& path);
// Opens for writing, in place, an output that resolve_output found written through: a duplicate of
// the named descriptor (its offset and append mode shared, so that `>>` keeps what was there), or
// the node opened without truncation. The caller closes it. Returns -1 with errno set on failure
// (EBADF for a descriptor that was not open at the program's start).
int open_through(const OutputNode& node);

// The number of the process's descriptor that `path` names, its links followed (/dev/stdin,
// /dev/stdout, /dev/fd/N, /proc/self/fd/N), open or not; -1 for any other name.
int named_descriptor_number(const std::filesystem::path& path);

// Whether a side file that a program reads as its own when it is there (an index beside its input,
// a cache) is there to be read: a regular file (links followed). Anything else at its name (a FIFO,
// whose opening would wait for ever; a device, which would give what it gives; a folder) is never
// read as one: the program makes the file anew, and its rename replaces what was there.
bool regular_file_at(const std::filesystem::path& path);

// Refuses a prefix that a program makes several output names from ("<prefix>.fq", "<prefix>.json")
// when it names a device, a FIFO, a socket or one of the process's descriptors (/dev/stdout): the
// names made from it would land beside the system's nodes. Throws base::Error naming it.
void refuse_device_prefix(const std::filesystem::path& prefix);

// Refuses, by file identity (device and inode, links followed), an output that is one of the
// inputs: for programs that derive output names from a prefix and must check them all before
// anything is opened. An output that does not exist yet is no input; "-" stands for the
// standard input. Throws base::Error naming both.
void refuse_outputs_over_inputs(const std::vector<std::filesystem::path>& inputs,
                                const std::vector<std::filesystem::path>& outputs);

// Refuses two outputs that are one file: by identity when it exists (links followed), else by
// absolute normal name; devices may be named several times, but not one descriptor by two names
// ("-", the standard output, and /dev/stdout among them). For programs
// that open their outputs one by one, where the second rename would silently replace the first.
// Throws base::Error naming both.
void refuse_repeated_outputs(const std::vector<std::filesystem::path>& outputs);

// Refuses an input that is a file inside one of `folders` (links followed, sub-folders
// included): the folders a run fills with names it makes up as it goes (work, per-step or
// per-round folders), where any file may be written over. A folder that does not exist yet
// holds no input. Throws base::Error naming both.
void refuse_inputs_in_folders(const std::vector<std::filesystem::path>& inputs,
                              const std::vector<std::filesystem::path>& folders);

// Refuses, before a run empties, replaces or removes `folders` (an output folder made anew under
// a force option, a folder of an earlier run written again), an input that lies in one: by its
// name through any spelling or link of either (./d, d/, an absolute path, a link to the folder or
// to the input, a sub-folder), or as a file there (a hard or symbolic link to it). An entry that
// is a file is removed itself: an input that is that file is refused too. A folder that does not
// exist yet holds no input. Throws base::Error "refusing to empty the output folder <folder>: it
// holds the input <input>", with both as given, followed by " (as <entry>)" when the entry there
// bears another name (a link to the input, or the file the input's link names).
void refuse_emptying_folders_of_inputs(const std::vector<std::filesystem::path>& inputs,
                                       const std::vector<std::filesystem::path>& folders);

// The entries at and under `folder` (its files, sub-folders and what they hold; none when it is
// not a folder): a database folder's files, declared as inputs.
std::vector<std::filesystem::path> files_under(const std::filesystem::path& folder);

// A file in its final place that the run itself removes before it ends (a scratch file it
// reads back, or a file of a run whose outputs are not all written yet): while the guard lives,
// the signals above remove it too, with the temporaries. The guard leaves the file when it goes.
class RemovedOnSignal {
 public:
  explicit RemovedOnSignal(const std::filesystem::path& path);
  ~RemovedOnSignal();
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

 private:
  std::string name_;
  int slot_ = -1;
};

// Removes the temporaries of every live set and the files of every live `RemovedOnSignal`; safe
// to call from a signal handler and right before _exit.
void remove_pending_outputs() noexcept;

// Whether `entry` is the name of a temporary an OutputSet writes `name` under beside it, of this
// build (".<name>.<pid>.XXXXXX.part") or of an older one (".<name>.XXXXXX.part"): what a program
// that clears a stopped run's own folder may take for its own.
bool is_output_temporary(std::string_view entry, std::string_view name);

// A complete gzip stream holding no data (what an empty ".gz" output must contain).
std::string_view empty_gzip();

}  // namespace orvan::base
