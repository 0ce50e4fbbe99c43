# The reshape commands' files (see CMakeLists.txt).
set(RESHAPE_SOURCES
  molbench-core/src/commands/go_rand.cpp
  molbench-core/src/commands/go_rand_cooked.cpp
  molbench-core/src/commands/sample_cmd.cpp
  molbench-core/src/commands/two_pass_index.cpp
  molbench-core/src/commands/shuffle_cmd.cpp
  molbench-core/src/commands/sort_cmd.cpp
  molbench-core/src/commands/slash_path.cpp
  molbench-core/src/commands/split_parts.cpp
  molbench-core/src/commands/split_cmd.cpp
  molbench-core/src/commands/split2_cmd.cpp
  molbench-core/src/commands/list_values.cpp
  molbench-core/src/commands/edit_regex.cpp
  molbench-core/src/commands/replace_cmd.cpp
  molbench-core/src/commands/mutate_cmd.cpp)
# The sources compile in these groups, one translation unit each (see CMakeLists.txt); sort, split
# and mutate each have their own is_digit helper, so they sit in different groups.
set(RESHAPE_GROUPS
  reshape_order molbench-core/src/commands/go_rand.cpp molbench-core/src/commands/go_rand_cooked.cpp
    molbench-core/src/commands/sample_cmd.cpp molbench-core/src/commands/two_pass_index.cpp
    molbench-core/src/commands/shuffle_cmd.cpp molbench-core/src/commands/sort_cmd.cpp
  reshape_split molbench-core/src/commands/slash_path.cpp molbench-core/src/commands/split_parts.cpp
    molbench-core/src/commands/split_cmd.cpp molbench-core/src/commands/split2_cmd.cpp
  reshape_edit molbench-core/src/commands/list_values.cpp molbench-core/src/commands/edit_regex.cpp
    molbench-core/src/commands/replace_cmd.cpp molbench-core/src/commands/mutate_cmd.cpp)
set(RESHAPE_TESTS
  tests/sample_test.cpp
  tests/two_pass_index_test.cpp
  tests/shuffle_test.cpp
  tests/sort_test.cpp
  tests/split_test.cpp
  tests/edit_test.cpp
  tests/reshape_program_test.cpp)
set(RESHAPE_RULES_TESTS
  tests/go_rand_test.cpp
  tests/sort_rules_test.cpp
  tests/split_rules_test.cpp
  tests/edit_rules_test.cpp)
# The editing commands' expressions take the syntax users write for them (RE2).
pkg_check_modules(RESHAPE_RE2 REQUIRED IMPORTED_TARGET re2)
set(RESHAPE_LIBS PkgConfig::RESHAPE_RE2)

# Writes go_rand_cooked.cpp (seconds of matrix powers); built only when asked for by name.
add_executable(molbench_lagged_fib_table_gen EXCLUDE_FROM_ALL gen/lagged_fib_table_gen.cpp)
target_link_libraries(molbench_lagged_fib_table_gen PRIVATE orvan_flags)
