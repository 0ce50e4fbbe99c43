# Per-read outputs of an assembled template.
set(PERREAD_SOURCES)
set(PERREAD_TESTS)
