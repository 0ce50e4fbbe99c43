# Read-to-template alignment, template assignment, local assembly and consensus.
set(ALIGNMENT_SOURCES
  src/align/hashmapcci.cpp
  src/align/nw.cpp
  src/align/chainseeds.cpp
  src/align/refhitsscore.cpp
  src/assembly/significance.cpp
  src/assembly/assemble.cpp
  src/assembly/alnfrags.cpp
  src/vozarevo/vozarevo.cpp
  src/align/stage.cpp)
set(ALIGNMENT_TESTS
  tests/align_kernels_test.cpp
  tests/significance_test.cpp
  tests/align_read_test.cpp
  tests/assembly_test.cpp
  tests/fragments_test.cpp
  tests/vozarevo_test.cpp
  tests/align_stage_test.cpp
  tests/realgene_test.cpp)
# The sources compile in these groups, one translation unit each (see CMakeLists.txt); the alignment
# stage, among the slowest sources, compiles alone.
set(ALIGNMENT_GROUPS
  align src/align/hashmapcci.cpp src/align/nw.cpp src/align/chainseeds.cpp src/align/refhitsscore.cpp
    src/assembly/significance.cpp
  assembly src/assembly/assemble.cpp src/assembly/alnfrags.cpp src/vozarevo/vozarevo.cpp)
