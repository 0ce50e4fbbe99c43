// The switch of a database's files from one set to the next, whole or not at all, killed or not.
//
// The new files are written first, each complete under its temporary name (its final name, links
// followed, with ".tmp" and the process id added). The switch then keeps each old file under a
// second name (".old" and the process id, a hard link), writes a record of the switch beside the
// database ("<db>" and the layout's record suffix, through a temporary of its own), renames the new
// files over the old ones, marks the record done, and removes the old files' second names and the
// record. A process killed part way leaves the record: the next command that names the database
// rolls a switch not marked done back (the old files return, the new ones go) and finishes one
// marked done (what is left to remove goes), and says which in one line.
//
// Commands that meet one database exclude each other by locks that the system drops when their
// holder ends, however it ends; no file is made for them, and commands that use other databases, of
// the same folder or not, never wait for them. The lock of a database is on one of its files that
// every database has and every reader opens (the layout's lock file), taken through a descriptor
// open for reading, so a reader that can read the database's files takes it whatever it may do with
// the folder. A command reading databases holds each one's lock (shared) for as long as it reads
// them, and opens every file of each before its work begins, reading them through those
// descriptors; a switch holds the lock alone (exclusive), on the old lock file and on the new one,
// from before its first rename (the lock file's, first) to after its record is gone. So a reader
// never opens some files from before a switch and some from after it, and a record that a command
// finds while it holds the lock is that of a process that is gone: only then is it settled. A
// command writing a database also holds, from before it reads the database to after its switch, a
// lock on the database's index file (the layout's), so that two commands writing one database run
// one after the other and neither builds on files that the other replaces; it then removes what
// writers of the database that have ended left there (temporaries, second names). A command that
// must wait says so in one line naming the database. Where no such lock can be had (no lock file
// there, or its file system refuses the lock), a command goes without the exclusion and settles a
// record only when its process has ended; one whose process may still run is refused, naming that
// process, and nothing is changed. A reader then still reads one set of files: it opens them again
// until none was switched while it opened them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::base {

// What one kind of database is to its switch: a database is a prefix (a path that its files'
// names continue, "<folder>/" for a set that is a folder's files) and its files' suffixes.
struct SwitchLayout {
  std::string program;             // the program, in what commands say ("another <program> command")
  std::string line_start;          // what the lines said to standard error begin with
  std::vector<std::string> files;  // the suffixes of every file a switch may replace or remove
  std::string lock_file;           // the suffix of the file whose lock is the database's
  std::string index_file;          // the suffix of the file whose lock is its writer's (DatabaseWriting)
  std::string record_suffix;       // the suffix of the record of a switch
  std::string head;                // the first line of that record
  bool folder_set = false;         // the prefix is a folder ("db/"): named without its last "/"
  // The files' names are the program's own (in a folder it was given): a link there is replaced by
  // the switch, never followed.
  bool own_names = false;
};

// A switch or a reading that cannot go on: a record left by another process, or that is no
// switch's, or a change to the database while its writer worked. The message ends with a line end.
class SwitchRefused : public Error {
 public:
  using Error::Error;
};

// The file a write to `path` replaces: its final name with links followed (the name itself when
// it cannot be resolved).
std::string switch_target(const std::string& path);
// Where the new content of `path` is written before the switch, by the process `pid`.
std::string switch_temp(const std::string& path, long pid);
// This process's temporary for `path`, readied to be made anew: a file or link an earlier process
// of the same id left there (killed, or on another boot) is removed, the link itself, so that a
// rerun works; a folder there is refused. Throws Error naming it.
std::string own_switch_temp(const std::string& path);
// The same for a file of a database of `layout`, whose own names are never followed.
std::string switch_target(const SwitchLayout& layout, const std::string& path);
std::string switch_temp(const SwitchLayout& layout, const std::string& path, long pid);
std::string own_switch_temp(const SwitchLayout& layout, const std::string& path);

// Removes what processes that have ended left beside `target` (its final name): their temporaries
// ("<target>.tmp<pid>", and a temporary's own, ".tmp<pid>.tmp<pid>") and, with `second_names`, the
// old files' second names ("<target>.old<pid>"). Only regular files at those names, and only of
// processes that are gone: one whose id is in use may be writing them.
void clear_ended_temporaries(const std::string& target, bool second_names);

// One switch, in two steps: `put_in_place` makes the new files the database's (a failure there, or
// the switch dropped before `finish`, brings the old ones back), and `finish` makes that final.
// Dropped before `put_in_place`, the temporaries go. Throws Error naming the file, SwitchRefused.
class DatabaseSwitch {
 public:
  DatabaseSwitch(const SwitchLayout& layout, const std::string& prefix, const std::vector<std::string>& replaced,
                 const std::vector<std::string>& removed = {});
  ~DatabaseSwitch();
  DatabaseSwitch(const DatabaseSwitch&) = delete;
  DatabaseSwitch& operator=(const DatabaseSwitch&) = delete;
  void put_in_place();
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Replaces the files `prefix` + each of `replaced` by their temporaries (already complete, by this
// process) and removes `prefix` + each of `removed`, as one switch, the lock file first and the
// others in the order given. On a failure before the switch is done every file is as it was and
// the temporaries are gone; throws Error naming the file, or SwitchRefused.
void switch_database(const SwitchLayout& layout, const std::string& prefix, const std::vector<std::string>& replaced,
                     const std::vector<std::string>& removed = {});

// Finishes or rolls back a switch of `prefix` that a killed process left, saying so on `say`;
// nothing when none is pending. It waits for a switch that is running (the record is then that live
// process's); where no lock can be had to wait with, it refuses a record whose process may run. A
// record that is no switch's (a link, a folder, other bytes) is refused naming it, and nothing is
// changed. Throws SwitchRefused.
void finish_interrupted_switch(const SwitchLayout& layout, const std::string& prefix, std::FILE* say);

// The files of one database, opened together (each that is there as a regular file), closed when
// this is dropped. `fd` is -1 for a file not opened.
struct DatabaseFiles {
  struct File {
    std::string suffix;
    int fd = -1;
    bool there = false;  // a file was at `from`: the one of `dev` and `ino`
    std::uint64_t dev = 0, ino = 0;
    std::string from;  // where it was opened: its name, or where a killed switch keeps the file
  };
  std::string prefix;
  std::vector<File> files;

  DatabaseFiles() = default;
  DatabaseFiles(DatabaseFiles&& other) noexcept;
  DatabaseFiles& operator=(DatabaseFiles&&) = delete;
  DatabaseFiles(const DatabaseFiles&) = delete;
  ~DatabaseFiles();
  int fd(const std::string& suffix) const;
};

// Opens every file of the database `prefix` at once (those of the layout that are there).
DatabaseFiles open_database_files(const SwitchLayout& layout, const std::string& prefix);

// The name to open `path` by: while a DatabaseReading holds the database whose file it is, the file
// it opened (a name of the descriptor, opened anew with an offset of its own), or a name of nothing
// when the set it holds has no such file; else `path` itself. Looked at or opened through it, a
// database file is the one of the set held.
std::string held_file(const std::string& path);
// Whether a DatabaseReading holds the database whose file `path` is, and found no file at that name
// when it opened the set: a file there now came with a later switch.
bool held_as_absent(const std::string& path);

// The databases `prefixes` held for reading while this lives: no switch of their files runs
// meanwhile (one running is waited for), and a switch that a killed process left is settled first
// (where this process may not settle it, the set that its settling keeps is read, and said so).
// Every file of them is opened here, and opened through held_file while this lives. Held while this
// process switches a database, the locks give way: a command gives its reading holds back before
// it switches (what it reads is open already). Throws SwitchRefused as finish_interrupted_switch does.
class DatabaseReading {
 public:
  DatabaseReading(const SwitchLayout& layout, const std::vector<std::string>& prefixes, std::FILE* say);
  ~DatabaseReading();
  DatabaseReading(const DatabaseReading&) = delete;
  DatabaseReading& operator=(const DatabaseReading&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The database `prefix` held for writing while this lives: a switch that a killed process left is
// settled, then another command writing the database is waited for (taken before any reading
// hold, so that no command waits for it while holding one). A switch of `prefix` made meanwhile
// is refused, nothing changed, when another index took its place all the same (a command begun
// before the database had an index, which had nothing to wait for). Throws SwitchRefused.
class DatabaseWriting {
 public:
  DatabaseWriting(const SwitchLayout& layout, const std::string& prefix, std::FILE* say);
  ~DatabaseWriting();
  DatabaseWriting(const DatabaseWriting&) = delete;
  DatabaseWriting& operator=(const DatabaseWriting&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvan::base
