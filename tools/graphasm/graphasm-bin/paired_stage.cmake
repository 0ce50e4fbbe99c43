# The paired-information stage after the K loop.
set(PAIRED_STAGE_SOURCES)
set(PAIRED_STAGE_TESTS)
