# Install rules: the public headers, the library and the CMake package
# (lib/cmake/casework: the config, its version file, the exported targets and
# the discovery module with its script).
include(CMakePackageConfigHelpers)

set(casework_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/casework)

install(TARGETS casework EXPORT caseworkTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT caseworkTargets NAMESPACE casework:: DESTINATION ${casework_package_dir})

write_basic_package_version_file(${PROJECT_BINARY_DIR}/caseworkConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
          ${PROJECT_SOURCE_DIR}/cmake/caseworkConfig.cmake
          ${PROJECT_BINARY_DIR}/caseworkConfigVersion.cmake
          ${PROJECT_SOURCE_DIR}/cmake/caseworkDependencies.cmake
          ${PROJECT_SOURCE_DIR}/cmake/caseworkDiscoverTests.cmake
          ${PROJECT_SOURCE_DIR}/cmake/caseworkDiscoverTestsScript.cmake
          ${PROJECT_SOURCE_DIR}/cmake/caseworkBracket.cmake
        DESTINATION ${casework_package_dir})
