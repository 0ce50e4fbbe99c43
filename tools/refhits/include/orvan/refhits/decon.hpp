// Decontamination: marks every k-mer of a database that also occurs in contamination
// sequences, writing <db>.decon.comp.b beside the unchanged <db>.comp.b.
#pragma once

#include <string>
#include <vector>

namespace orvan::refhits {

// Progress on standard error; throws on failure. The mark is the template number DB_size. The
// index is read with no switch of the database's files running, and the map takes its name in a
// switch of its own (db_switch.hpp).
void decon_db(const std::string& db, const std::vector<std::string>& contamination_files);
// The same with the index read from `comp` (the database's own, or a new one not yet in place) and
// the map written to `out`.
void decon_db(const std::string& db, const std::vector<std::string>& contamination_files, const std::string& comp,
              const std::string& out);

}  // namespace orvan::refhits
