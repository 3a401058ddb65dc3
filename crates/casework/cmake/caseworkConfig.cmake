# The casework package: the casework::casework library with what it links (and
# source paths relative to the project that finds it), and casework_discover_tests().
include(CMakeFindDependencyMacro)
find_dependency(Threads)

set(casework_dependency_scope "")
include("${CMAKE_CURRENT_LIST_DIR}/caseworkDependencies.cmake")
if(NOT casework_dependencies_found)
  set(casework_FOUND FALSE)
  set(casework_NOT_FOUND_MESSAGE "casework needs ${casework_dependencies_missing}")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/caseworkTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/caseworkSourcePaths.cmake")
_casework_relative_source_paths(casework::casework)
include("${CMAKE_CURRENT_LIST_DIR}/caseworkDiscoverTests.cmake")
