# Install rules: the public headers, the library, the CMake package
# (lib/cmake/casework: the config, its version file, the exported targets and
# the discovery module with its script) and a pkg-config file
# (lib/pkgconfig/casework.pc). lib/ is CMAKE_INSTALL_LIBDIR, which GNUInstallDirs
# fixes when configuring: lib/x86_64-linux-gnu on Debian for the prefix /usr.
include(CMakePackageConfigHelpers)

set(casework_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/casework)

install(TARGETS casework casework_main EXPORT caseworkTargets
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
          ${PROJECT_SOURCE_DIR}/cmake/caseworkSourcePaths.cmake
        DESTINATION ${casework_package_dir})

# pkg-config: the prefix is found from the file's own place, so that the file
# is right for whatever `cmake --install --prefix` says. What the library links
# is named as the linker options that casework::casework carries.
set(casework_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${casework_pc_dir}")
  set(casework_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH casework_pc_prefix "/prefix/${casework_pc_dir}" "/prefix")
  string(REGEX REPLACE "/$" "" casework_pc_prefix "${casework_pc_prefix}")
  set(casework_pc_prefix "\${pcfiledir}/${casework_pc_prefix}")
endif()
foreach(dir includedir libdir)
  string(TOUPPER ${dir} name)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${name}}")
    set(casework_pc_${dir} "${CMAKE_INSTALL_${name}}")
  else()
    set(casework_pc_${dir} "\${prefix}/${CMAKE_INSTALL_${name}}")
  endif()
endforeach()
if(WIN32)
  set(casework_pc_libs "-ldbghelp ${CMAKE_THREAD_LIBS_INIT}")
else()
  # The terminfo library found for casework::terminfo, by its link name.
  get_filename_component(casework_pc_tinfo "${CASEWORK_TINFO_LIBRARY}" NAME_WE)
  string(REGEX REPLACE "^lib" "" casework_pc_tinfo "${casework_pc_tinfo}")
  set(casework_pc_libs "-l${casework_pc_tinfo}")
  foreach(lib ${CMAKE_DL_LIBS})
    string(APPEND casework_pc_libs " -l${lib}")
  endforeach()
  string(APPEND casework_pc_libs " -pthread")
endif()
string(STRIP "${casework_pc_libs}" casework_pc_libs)
configure_file(${PROJECT_SOURCE_DIR}/cmake/casework.pc.in ${PROJECT_BINARY_DIR}/casework.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/casework.pc DESTINATION ${casework_pc_dir})
