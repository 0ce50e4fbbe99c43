# The reshape commands' files (see CMakeLists.txt).
set(RESHAPE_SOURCES)
set(RESHAPE_TESTS)
set(RESHAPE_RULES_TESTS)
set(RESHAPE_LIBS)
