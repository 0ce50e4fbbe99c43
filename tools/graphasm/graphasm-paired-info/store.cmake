# Pair-information store, bounded path search, statistics and distance estimation.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::XXHASH)
  pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET GLOBAL libxxhash)
endif()
set(STORE_SOURCES
  src/clustered_index.cpp
  src/histogramme_compact.cpp
  src/buffer_apparie.cpp
  src/statistiques.cpp
  src/estimation.cpp
  src/scaffolding.cpp)
set(STORE_LIBS PkgConfig::XXHASH)
set(STORE_TESTS
  tests/path_processor_test.cpp
  tests/clustered_index_test.cpp
  tests/histogramme_compact_test.cpp
  tests/buffer_apparie_test.cpp
  tests/statistiques_test.cpp
  tests/estimation_test.cpp
  tests/simulation_test.cpp
  tests/donnees_reelles_test.cpp)
