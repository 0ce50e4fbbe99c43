# Read-to-template alignment, template assignment, local assembly and consensus.
set(ALIGNMENT_SOURCES)
set(ALIGNMENT_TESTS)
