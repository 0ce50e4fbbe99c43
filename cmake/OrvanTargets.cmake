# Shared compile settings and helpers for every wing of the project.

# Our own code builds warning-free; outside headers come in as SYSTEM includes.
add_library(orvan_warnings INTERFACE)
target_compile_options(orvan_warnings INTERFACE -Wall -Wextra -Werror)

add_library(orvan_flags INTERFACE)
if(CMAKE_BUILD_TYPE STREQUAL "Release" OR CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  # Baseline ISA for laptops of the last decade; wider kernels are dispatched at run time.
  target_compile_options(orvan_flags INTERFACE -O2 -march=x86-64-v2)
endif()
if(ORVAN_SANITIZE)
  target_compile_options(orvan_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(orvan_flags INTERFACE -fsanitize=address,undefined)
endif()
target_link_libraries(orvan_flags INTERFACE orvan_warnings)

# orvan_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose public headers live in <wing>/include.
function(orvan_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE orvan_flags ${A_PRIVATE_LIBS})
endfunction()

# orvan_program(<name> SOURCES ... LIBS ...): a program installed into the build's bin folder.
function(orvan_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE orvan_flags ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()

# orvan_test(<name> SOURCES ... LIBS ...): a GoogleTest program registered with ctest.
# ORVAN_SOURCE_DIR and ORVAN_BINARY_DIR let tests find fixtures and built programs.
function(orvan_test name)
  if(NOT ORVAN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE orvan_flags ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORVAN_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ORVAN_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT ${A_TIMEOUT})
endfunction()
