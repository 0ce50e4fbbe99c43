// The run itself: output layout, configuration folders, stage list and description files, the
// one start of graphasm-bin, the check of its K values and the publication of its results.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/driver/options.hpp"
#include "orvan/graphasm/driver/parametres.hpp"

namespace orvan::graphasm::driver {

class Journal;

// Returns only when every stage succeeded; every failure ends the process through the journal.
// `graphasm_bin` is the program as the log and the description files name it; when given,
// `graphasm_bin_lance` is the file started for it (see plateforme::lancer).
void executer_pipeline(const Parametres& p,
                       const std::vector<std::pair<TypeLectures, std::vector<std::string>>>& entrees,
                       const std::string& graphasm_bin, Journal& journal, const std::string& graphasm_bin_lance = {});

// The environment graphasm-bin gets: `base` ("NAME=value" texts) without the assembler's and
// the worker pool's variables, with LC_ALL=C, then `affectations` applied in order.
std::vector<std::string> environnement_enfant(const std::vector<std::string>& base,
                                              const std::vector<std::string>& affectations);

}  // namespace orvan::graphasm::driver
