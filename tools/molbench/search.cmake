# The search commands' files (see CMakeLists.txt).
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(HTSLIB REQUIRED IMPORTED_TARGET htslib)
find_package(TBB REQUIRED)
set(SEARCH_SOURCES
  molbench-core/src/commands/search_text.cpp
  molbench-core/src/commands/record_chunks.cpp
  molbench-core/src/commands/grep_cmd.cpp
  molbench-core/src/commands/locate_cmd.cpp
  molbench-core/src/commands/amplicon_cmd.cpp
  molbench-core/src/commands/fish_cmd.cpp
  molbench-core/src/commands/common_cmd.cpp
  molbench-core/src/commands/pair_cmd.cpp)
set(SEARCH_TESTS
  tests/grep_test.cpp
  tests/locate_test.cpp
  tests/amplicon_test.cpp
  tests/fish_test.cpp
  tests/common_test.cpp
  tests/pair_test.cpp
  tests/search_program_test.cpp)
set(SEARCH_RULES_TESTS
  tests/search_rules_test.cpp)
set(SEARCH_LIBS PkgConfig::RE2 PkgConfig::HTSLIB TBB::tbb)
# The sources compile in these groups, one translation unit each (see CMakeLists.txt); grep and
# locate keep apart (their alphabet tables share names), as do fish and the others' helpers.
set(SEARCH_GROUPS
  search_scan molbench-core/src/commands/search_text.cpp molbench-core/src/commands/record_chunks.cpp
    molbench-core/src/commands/grep_cmd.cpp molbench-core/src/commands/pair_cmd.cpp
  search_locate molbench-core/src/commands/locate_cmd.cpp molbench-core/src/commands/amplicon_cmd.cpp
  search_fish molbench-core/src/commands/fish_cmd.cpp molbench-core/src/commands/common_cmd.cpp)
