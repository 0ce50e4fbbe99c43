# LibLZMA::LibLZMA and BZip2::BZip2, the compression libraries the readers link, found without the
# standard find modules: those compile and link up to three test programs at every configuration of
# every build folder (the fuzz builds' too), about a second each time, to check symbols that every
# supported release of both libraries has. liblzma comes through its pkg-config file; libbz2, which
# has none, by its header and library.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
if(NOT TARGET LibLZMA::LibLZMA)
  pkg_check_modules(ORVAN_LZMA REQUIRED IMPORTED_TARGET GLOBAL liblzma)
  add_library(LibLZMA::LibLZMA ALIAS PkgConfig::ORVAN_LZMA)
endif()
if(NOT TARGET BZip2::BZip2)
  find_path(ORVAN_BZIP2_INCLUDE_DIR bzlib.h REQUIRED)
  find_library(ORVAN_BZIP2_LIBRARY bz2 REQUIRED)
  add_library(BZip2::BZip2 UNKNOWN IMPORTED GLOBAL)
  set_target_properties(BZip2::BZip2 PROPERTIES IMPORTED_LOCATION "${ORVAN_BZIP2_LIBRARY}"
                                                INTERFACE_INCLUDE_DIRECTORIES "${ORVAN_BZIP2_INCLUDE_DIR}")
endif()
