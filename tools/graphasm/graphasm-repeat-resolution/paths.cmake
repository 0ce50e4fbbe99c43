# Paths and their container, the graph coverage map, weight counters, extension choosers and path
# extension.
set(PATHS_SOURCES
  src/gap.cpp
  src/path.cpp
  src/path_container.cpp
  src/pe_utils.cpp)
set(PATHS_TESTS
  tests/requetes_graphe_test.cpp
  tests/path_test.cpp
  tests/pe_utils_test.cpp)
