# The gap closer stage, seed paths and dumps, and the file-level writers.
set(OUTPUT_STAGE_SOURCES)
set(OUTPUT_STAGE_TESTS)
