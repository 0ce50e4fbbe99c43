# The paired-information stage after the K loop.
set(PAIRED_STAGE_SOURCES
  src/information_paire.cpp)
set(PAIRED_STAGE_LIBS
  orvan_graphasm_paired_info
  orvan_base)
# Seconds of its test program in the release and sanitizer passes (see orvan_test).
set(PAIRED_STAGE_COST 1 6)
set(PAIRED_STAGE_TESTS
  tests/information_paire_test.cpp)
