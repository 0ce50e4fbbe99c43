#pragma once

// Group K's module tests: the shared module-test support with the group's fixture folder.

#include "module_test_support.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules::group_k_test {

namespace fs = std::filesystem;
using config::testing::LogRecorder;
using module_test::Ran;
using module_test::read_table;
using module_test::run_reportfold;
using module_test::slurp;
using GroupKTest = module_test::ModuleTest;

inline const fs::path kGroupKFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_k";

}  // namespace orvan::reportfold::modules::group_k_test
