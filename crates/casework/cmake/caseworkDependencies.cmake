# casework's link dependencies besides Threads, for its own build and for the installed package:
# on POSIX the terminfo library as casework::terminfo (the static one when there is one, so
# that programs load one shared library less). Sets casework_dependencies_found, and
# casework_dependencies_missing when something is not there.
# casework_dependency_scope: GLOBAL in casework's own build, empty in a consumer's.
set(casework_dependencies_found TRUE)
set(casework_dependencies_missing "")
if(NOT WIN32 AND NOT TARGET casework::terminfo)
  find_library(CASEWORK_TINFO_LIBRARY NAMES libtinfo.a tinfo ncurses)
  if(CASEWORK_TINFO_LIBRARY)
    add_library(casework::terminfo UNKNOWN IMPORTED ${casework_dependency_scope})
    set_target_properties(casework::terminfo PROPERTIES
      IMPORTED_LOCATION "${CASEWORK_TINFO_LIBRARY}")
  else()
    set(casework_dependencies_found FALSE)
    set(casework_dependencies_missing
        "the terminfo library (libtinfo or libncurses; Debian: libncurses-dev) was not found")
  endif()
endif()
