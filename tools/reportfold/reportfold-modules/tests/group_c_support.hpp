#pragma once

// Group C's module tests: the shared module-test support with the group's fixture folder.

#include "module_test_support.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules::group_c_test {

namespace fs = std::filesystem;
using config::testing::LogRecorder;
using config::testing::TempFolder;
using module_test::has;
using module_test::other_warnings;
using module_test::Ran;
using module_test::read_table;
using module_test::replacements;
using module_test::run_reportfold;
using module_test::slurp;
using GroupCTest = module_test::ModuleTest;

inline const fs::path kGroupCFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_c";

// Copies the module's fixture folder to `to`.
inline void stage(std::string_view module, const fs::path& to) { module_test::stage_from(kGroupCFixtures, module, to); }

}  // namespace orvan::reportfold::modules::group_c_test
