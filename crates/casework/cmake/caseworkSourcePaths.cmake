# Workspace-relative source paths in a user's build. A case records the file it
# is defined in as the compiler names it, and CMake compiles every source by its
# absolute path, so listings, failure reports and report files would show
# /home/someone/project/tests/x_tests.cpp. This maps the top-level source
# directory (CMAKE_SOURCE_DIR where casework is found or added) away for every
# target that links casework, so they show tests/x_tests.cpp, as in casework's
# own workspace. Set CASEWORK_RELATIVE_SOURCE_PATHS to OFF before find_package
# or add_subdirectory to keep the paths as the compiler has them (or to keep a
# -fmacro-prefix-map of your own: of two maps that fit a path, GCC applies the
# later one, and this one comes after the options of a directory).
#
# _casework_relative_source_paths(TARGET [BUILD_ONLY]): BUILD_ONLY keeps the
# option out of an exported package, whose config adds it in the user's build.
function(_casework_relative_source_paths target)
  if(DEFINED CASEWORK_RELATIVE_SOURCE_PATHS AND NOT CASEWORK_RELATIVE_SOURCE_PATHS)
    return()
  endif()
  set(option "-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")
  set(option "$<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:${option}>")
  if(ARGN STREQUAL "BUILD_ONLY")
    set(option "$<BUILD_INTERFACE:${option}>")
  endif()
  # A second find_package(casework) in the same directory finds the target made.
  get_target_property(options ${target} INTERFACE_COMPILE_OPTIONS)
  if(options AND option IN_LIST options)
    return()
  endif()
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_COMPILE_OPTIONS "${option}")
endfunction()
