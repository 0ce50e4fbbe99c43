# The gap closer stage, seed paths and dumps, and the file-level writers.
set(OUTPUT_STAGE_SOURCES
  src/sortie_chemins.cpp
  src/chemins_p31.cpp
  src/gap_closer_stage.cpp
  src/croissance.cpp)
set(OUTPUT_STAGE_LIBS orvan_graphasm_repeat_resolution orvan_graphasm_output orvan_graphasm_gap_closer
  orvan_graphasm_simplification)
set(OUTPUT_STAGE_TESTS
  tests/sortie_chemins_test.cpp
  tests/chemins_p31_test.cpp
  tests/gap_closer_stage_test.cpp
  tests/croissance_test.cpp)
