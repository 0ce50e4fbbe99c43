# Paths and their container, the graph coverage map, weight counters, extension choosers and path
# extension.
set(PATHS_SOURCES
  src/gap.cpp
  src/path.cpp
  src/path_container.cpp
  src/pe_utils.cpp
  src/paired_library.cpp
  src/weight_counter.cpp
  src/extension_chooser.cpp
  src/loop_resolution.cpp
  src/path_extender.cpp
  src/unique_edge_analyzer.cpp
  src/extender_assembly.cpp
  src/composite_extender.cpp)
set(PATHS_LIBS orvan_graphasm_paired_info)
set(PATHS_TESTS
  tests/requetes_graphe_test.cpp
  tests/path_test.cpp
  tests/pe_utils_test.cpp
  tests/weight_test.cpp
  tests/chooser_test.cpp
  tests/extender_test.cpp
  tests/assembly_test.cpp)
