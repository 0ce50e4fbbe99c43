# Paths and their container, the graph coverage map, weight counters, extension choosers and path
# extension.
set(PATHS_SOURCES)
set(PATHS_TESTS
  tests/requetes_graphe_test.cpp)
