# casework_discover_tests(): one CTest test per case of a casework test program.
#
#   casework_discover_tests(TARGET
#                           [EXTRA_ARGS arg...]
#                           [TEST_PREFIX prefix] [TEST_SUFFIX suffix]
#                           [PROPERTIES name value...]
#                           [WORKING_DIRECTORY dir]
#                           [DISCOVERY_TIMEOUT seconds]
#                           [DISCOVERY_MODE POST_BUILD|PRE_TEST])
#
# The program's cases are read from its json listing, once it is built
# (POST_BUILD, the default for native builds: a listing that fails fails the
# build) or when ctest starts and the program is newer than the last listing
# (PRE_TEST, the default when cross-compiling: a listing that fails fails the
# ctest run). Cross-compiled programs are listed and run through their
# CROSSCOMPILING_EMULATOR. Each case becomes the test PREFIX + name + SUFFIX,
# which runs `TARGET --exact NAME EXTRA_ARGS...` (`TARGET --exact EXTRA_ARGS... -- NAME`
# for a name that begins with "-") in WORKING_DIRECTORY (default: the current
# binary directory). An ignored case gets the DISABLED property; the case's kind
# (unit, integration or example) is one of its LABELS, after any LABELS given in
# PROPERTIES. When EXTRA_ARGS hold --include-ignored or --ignored, the listing
# gets them too, so ignored cases are enabled (or only they are listed).
# Benchmarks are not added. CASEWORK_DISCOVERY_MODE, when set, is the default mode.

set_property(GLOBAL PROPERTY casework_discover_tests_script
             "${CMAKE_CURRENT_LIST_DIR}/caseworkDiscoverTestsScript.cmake")

include("${CMAKE_CURRENT_LIST_DIR}/caseworkBracket.cmake")

# The elements of the list named `list_var`, each as a bracket argument, separated by blanks.
function(_casework_bracket_all out list_var)
  set(code "")
  foreach(item IN LISTS ${list_var})
    _casework_bracket(quoted "${item}")
    string(APPEND code " ${quoted}")
  endforeach()
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

function(casework_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT;DISCOVERY_MODE"
    "EXTRA_ARGS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "casework_discover_tests: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "casework_discover_tests: ${target} is not a target")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  if(NOT arg_DISCOVERY_MODE)
    if(CASEWORK_DISCOVERY_MODE)
      set(arg_DISCOVERY_MODE ${CASEWORK_DISCOVERY_MODE})
    elseif(CMAKE_CROSSCOMPILING)
      set(arg_DISCOVERY_MODE PRE_TEST)
    else()
      set(arg_DISCOVERY_MODE POST_BUILD)
    endif()
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR
      "casework_discover_tests: DISCOVERY_MODE must be POST_BUILD or PRE_TEST, not ${arg_DISCOVERY_MODE}")
  endif()

  # Each call for the target has files of its own.
  get_property(count TARGET ${target} PROPERTY casework_discovery_count)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR next "${count} + 1")
  set_property(TARGET ${target} PROPERTY casework_discovery_count ${next})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_cases${count}")

  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  if(NOT emulator AND CMAKE_CROSSCOMPILING)
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()

  # Ignored-case modes among the extra arguments shape the listing as well.
  set(listing_args "")
  foreach(word IN LISTS arg_EXTRA_ARGS)
    if(word STREQUAL "--include-ignored" OR word STREQUAL "--ignored")
      list(APPEND listing_args ${word})
    endif()
  endforeach()

  # User properties as code; their LABELS are kept apart to be joined with the kind.
  set(labels "")
  set(properties_code "")
  set(key "")
  foreach(item IN LISTS arg_PROPERTIES)
    if(key STREQUAL "")
      set(key "${item}")
      continue()
    endif()
    if(key STREQUAL "LABELS")
      list(APPEND labels "${item}")
    else()
      _casework_bracket(quoted "${item}")
      string(APPEND properties_code " ${key} ${quoted}")
    endif()
    set(key "")
  endforeach()
  if(NOT key STREQUAL "")
    message(FATAL_ERROR "casework_discover_tests: PROPERTIES ${key} has no value")
  endif()

  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(params_file "${base}_params-$<CONFIG>.cmake")
    set(tests_file "${base}_tests-$<CONFIG>.cmake")
    set(ctest_params_file "${base}_params-\${CTEST_CONFIGURATION_TYPE}.cmake")
    set(ctest_tests_file "${base}_tests-\${CTEST_CONFIGURATION_TYPE}.cmake")
  else()
    set(params_file "${base}_params.cmake")
    set(tests_file "${base}_tests.cmake")
    set(ctest_params_file "${params_file}")
    set(ctest_tests_file "${tests_file}")
  endif()

  get_property(script GLOBAL PROPERTY casework_discover_tests_script)
  _casework_bracket(b_cmake "${CMAKE_COMMAND}")
  _casework_bracket(b_target "${target}")
  _casework_bracket(b_program "$<TARGET_FILE:${target}>")
  _casework_bracket(b_prefix "${arg_TEST_PREFIX}")
  _casework_bracket(b_suffix "${arg_TEST_SUFFIX}")
  _casework_bracket(b_workdir "${arg_WORKING_DIRECTORY}")
  _casework_bracket(b_timeout "${arg_DISCOVERY_TIMEOUT}")
  _casework_bracket(b_tests_file "${tests_file}")
  _casework_bracket(b_labels "${labels}")
  _casework_bracket_all(emulator_code emulator)
  _casework_bracket_all(extra_code arg_EXTRA_ARGS)
  _casework_bracket_all(listing_code listing_args)
  _casework_bracket(b_emulator_code "${emulator_code}")
  _casework_bracket(b_extra_code "${extra_code}")
  _casework_bracket(b_properties_code "${properties_code}")
  file(GENERATE OUTPUT "${params_file}" CONTENT
"# What the discovery of ${target}'s cases needs; written by casework_discover_tests().
set(casework_cmake ${b_cmake})
set(casework_target ${b_target})
set(casework_program ${b_program})
set(casework_emulator${emulator_code})
set(casework_listing_args${listing_code})
set(casework_emulator_code ${b_emulator_code})
set(casework_extra_args_code ${b_extra_code})
set(casework_properties_code ${b_properties_code})
set(casework_labels ${b_labels})
set(casework_prefix ${b_prefix})
set(casework_suffix ${b_suffix})
set(casework_working_directory ${b_workdir})
set(casework_timeout ${b_timeout})
set(casework_tests_file ${b_tests_file})
")

  # At ctest time: the tests of the last listing, listed again first when there
  # is none or the program, the parameters or the script are newer.
  _casework_bracket(b_not_built "${target}_NOT_BUILT")
  set(include_file "${base}_include.cmake")
  file(WRITE "${include_file}"
"# The cases of ${target} as CTest tests; written by casework_discover_tests().
set(CASEWORK_DISCOVERY_PARAMS \"${ctest_params_file}\")
include(\"\${CASEWORK_DISCOVERY_PARAMS}\")
if(NOT EXISTS \"\${casework_program}\")
  add_test(${b_not_built} ${b_not_built})
else()
  if(NOT EXISTS \"\${casework_tests_file}\"
     OR \"\${casework_program}\" IS_NEWER_THAN \"\${casework_tests_file}\"
     OR \"\${CASEWORK_DISCOVERY_PARAMS}\" IS_NEWER_THAN \"\${casework_tests_file}\"
     OR \"${script}\" IS_NEWER_THAN \"\${casework_tests_file}\")
    include(\"${script}\")
  endif()
  include(\"\${casework_tests_file}\")
endif()
")
  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    add_custom_command(TARGET ${target} POST_BUILD
      BYPRODUCTS "${tests_file}"
      COMMAND "${CMAKE_COMMAND}" "-DCASEWORK_DISCOVERY_PARAMS=${params_file}" -P "${script}"
      VERBATIM)
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
