// The switch of a refhits database's files from one set to the next, whole or not at all, killed or
// not: base's (orvan/base/set_switch.hpp), for a database "<db>" of the files "<db>.comp.b",
// "<db>.length.b", "<db>.name", "<db>.seq.b", the decontamination map and their digest records.
// The record of a switch is "<db>.pending"; the database's lock is on its name file ("<db>.name"),
// its writer's on its index file ("<db>.comp.b"). What is refused ends the command with status 1
// (ExitError), the message said as it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "orvan/base/set_switch.hpp"

namespace orvan::refhits {

// Base's names of the switch's temporaries and second names (orvan/base/set_switch.hpp).
using base::clear_ended_temporaries;
using base::own_switch_temp;
using base::switch_target;
using base::switch_temp;

// One switch, in two steps: `put_in_place` makes the new files the database's (a failure there, or
// the switch dropped before `finish`, brings the old ones back), and `finish` makes that final.
// Dropped before `put_in_place`, the temporaries go. Throws base::Error naming the file.
// Base's switch bound to refhits' layout, what it refuses ending the command with status 1.
class DatabaseSwitch : public base::DatabaseSwitch {
 public:
  DatabaseSwitch(const std::string& prefix, const std::vector<std::string>& replaced,
                 const std::vector<std::string>& removed = {});
  void put_in_place();
  void finish();
};

// Replaces the files `prefix` + each of `replaced` by their temporaries (already complete, by this
// process) and removes `prefix` + each of `removed`, as one switch. On a failure before the switch
// is done every file is as it was and the temporaries are gone; throws base::Error naming the file.
void switch_database(const std::string& prefix, const std::vector<std::string>& replaced,
                     const std::vector<std::string>& removed = {});

// Finishes or rolls back a switch of `prefix` that a killed process left, saying so on `say`;
// nothing when none is pending. It waits for a switch that is running (the record is then that live
// process's); where no lock can be had to wait with, it refuses a record whose process may run. A
// record that is no switch's (a link, a folder, other bytes) is refused naming it, and nothing is
// changed. Throws ExitError (status 1).
void finish_interrupted_switch(const std::string& prefix, std::FILE* say);

// The files of one database, opened together (each that is there as a regular file).
using DatabaseFiles = base::DatabaseFiles;

// Opens every file of the database `prefix` at once (its index, decontamination map, length, name
// and sequence files, those that are there).
DatabaseFiles open_database_files(const std::string& prefix);

// The files of the sets held for reading (orvan/base/set_switch.hpp).
using base::held_as_absent;
using base::held_file;

// The holds of base::DatabaseReading and base::DatabaseWriting on refhits' databases; what they
// refuse ends the command with status 1 (ExitError), its message as it is.
class DatabaseReading : public base::DatabaseReading {
 public:
  DatabaseReading(const std::vector<std::string>& prefixes, std::FILE* say);
};
class DatabaseWriting : public base::DatabaseWriting {
 public:
  DatabaseWriting(const std::string& prefix, std::FILE* say);
};

}  // namespace orvan::refhits
