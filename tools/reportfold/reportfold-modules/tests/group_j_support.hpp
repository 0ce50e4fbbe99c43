#pragma once

// Group J's module tests: the shared module-test support with the group's fixture folder.

#include "module_test_support.hpp"
#include "reportfold/modules/group_j.hpp"

namespace orvan::reportfold::modules::group_j_test {

namespace fs = std::filesystem;
using config::testing::LogRecorder;
using module_test::other_warnings;
using module_test::Ran;
using module_test::read_table;
using module_test::replacements;
using module_test::run_reportfold;
using module_test::slurp;
using GroupJTest = module_test::ModuleTest;

inline const fs::path kGroupJFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_j";

}  // namespace orvan::reportfold::modules::group_j_test
