// The SHA-256 record kept beside each file of a database ("<file>.sha256", one line "<hex>  <name>",
// the form the search databases keep and standard checksum tools read). The index's structure
// cannot tell a template length raised by one base, or a changed letter, from the builder's own;
// the record can. Databases built before records existed have none and are read on their
// structure alone.
#pragma once

#include <string>
#include <vector>

namespace orvan::refhits {

// "<file>.sha256".
std::string digest_record_of(const std::string& file);

// The record of the whole set of database `prefix` ("<prefix>.set.sha256", base::SetRecord): every
// file's digest in one record, made last by every writer and switched with the files, so that a
// file copied from another version of the database (its own record with it) is refused. Its index,
// length, name and sequence files; with `decon`, the record of the decontaminated form
// ("<prefix>.decon.set.sha256"): the decontamination map in place of the index, made by the step
// that makes the map.
inline constexpr const char* kSetRecordSuffix = ".set.sha256";
inline constexpr const char* kDeconSetRecordSuffix = ".decon.set.sha256";
std::string set_record_of(const std::string& prefix, bool decon = false);

// The records of new database files, each made whole under the switch temporary of its record
// (this process's): for `prefix` + each of `suffixes`, the digest of `sources[i]` (the new file's
// own temporary, or the file itself where the switch keeps it). Returns the records' suffixes, to
// be switched with the files; on a failure the records made so far go. Throws base::Error naming
// the record.
std::vector<std::string> stage_digests(const std::string& prefix, const std::vector<std::string>& suffixes,
                                       const std::vector<std::string>& sources);

// Makes the set record of `prefix` (of its decontaminated form with `decon`) under its switch
// temporary (this process's), from the files the switch puts in place (`prefix` + each of
// `suffixes`, its content the finished `sources[i]`) and those of the set it keeps, and returns
// its suffix: switched after the files. On a failure nothing of it stays; throws base::Error naming
// the record.
std::string stage_set_record(const std::string& prefix, const std::vector<std::string>& suffixes,
                             const std::vector<std::string>& sources, bool decon = false);

// Checks each of `files` that is there (a regular file: the readers refuse the others themselves)
// against its record, before it is read. A database's files have a record each or none: the
// builders write all of them, so one without its record lost it. Files without any record are
// those of a database made before records existed, and pass. A decontamination map, which a step
// of its own adds to a database of either kind, is checked where it has its record. Where the
// database has its set record, each file must be the one it lists. Throws base::Error naming the
// file (or the record) and ending "(damaged index)".
void check_index_digests(const std::vector<std::string>& files);

// The files of database `prefix` a reader takes: its index (the decontaminated one with `decon`)
// and the length, name and sequence files.
std::vector<std::string> database_files(const std::string& prefix, bool decon = false);

}  // namespace orvan::refhits
