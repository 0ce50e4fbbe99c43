# Command line, read loading, k-mer counting, the K loop and its per-K stages.
set(PIPELINE_SOURCES
  src/compteur_disque.cpp
  src/compteur_partitionne.cpp
  src/comptage.cpp
  src/index_extension.cpp)
set(PIPELINE_TESTS
  tests/fixtures.cpp
  tests/compteur_disque_test.cpp
  tests/comptage_test.cpp
  tests/index_extension_test.cpp)
