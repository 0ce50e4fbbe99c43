# The split-database run: its part streams and their merge.
set(SPLIT_SOURCES
  src/pipeline/spltdb_merge.cpp
  src/pipeline/spltdb_run.cpp
  src/output/template_results.cpp)
set(SPLIT_TESTS
  tests/spltdb_merge_test.cpp
  tests/spltdb_run_test.cpp)
# The sources compile as one translation unit (see CMakeLists.txt), with the sparse run's
# (sparse.cmake): their file-local names are apart.
set(SPLIT_GROUPS
  split src/pipeline/spltdb_merge.cpp src/pipeline/spltdb_run.cpp src/output/template_results.cpp
    src/pipeline/sparse_matches.cpp src/output/matrix_events.cpp)
# The run tests start the program itself for each database part.
function(_refhits_split_test_needs_program)
  if(TARGET refhits_tests AND TARGET refhits)
    add_dependencies(refhits_tests refhits)
  endif()
endfunction()
cmake_language(DEFER CALL _refhits_split_test_needs_program)
