# Lists the cases of a casework test program and writes one CTest test per case.
# Run after the build (cmake -DCASEWORK_DISCOVERY_PARAMS=FILE -P this) or included
# by ctest; FILE is what casework_discover_tests() wrote for the program.
cmake_minimum_required(VERSION 3.25)

include("${CASEWORK_DISCOVERY_PARAMS}")

include("${CMAKE_CURRENT_LIST_DIR}/caseworkBracket.cmake")

function(_casework_discover)
  # The json listing, with each case's kind; the environment is the child's alone.
  execute_process(
    COMMAND "${casework_cmake}" -E env CASEWORK_EXPERIMENTAL=1 CASEWORK_LIST_KIND=1
            ${casework_emulator} "${casework_program}"
            -X experimental --list --format json ${casework_listing_args}
    WORKING_DIRECTORY "${casework_working_directory}"
    TIMEOUT ${casework_timeout}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    list(JOIN casework_emulator " " launcher)
    if(launcher)
      string(APPEND launcher " ")
    endif()
    list(JOIN casework_listing_args " " listing_args)
    # Indented lines are shown as they are, not refilled.
    set(said "${errors}${listing}")
    string(REGEX REPLACE "\r?\n$" "" said "${said}")
    string(REGEX REPLACE "\r?\n" "\n  " said "${said}")
    message(FATAL_ERROR
      "Listing the cases of ${casework_target} failed.\n"
      "  exit status: ${status}\n"
      "  command: CASEWORK_EXPERIMENTAL=1 CASEWORK_LIST_KIND=1 ${launcher}${casework_program} "
      "-X experimental --list --format json ${listing_args}\n"
      "  output:\n"
      "  ${said}\n")
  endif()

  _casework_bracket(b_workdir "${casework_working_directory}")
  _casework_bracket(b_program "${casework_program}")
  set(code "# The cases of ${casework_target}, as its listing gave them.\n")
  set(count 0)
  set(rest "${listing}")
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "\n" end)
    if(end EQUAL -1)
      set(line "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${end} line)
      math(EXPR next "${end} + 1")
      string(SUBSTRING "${rest}" ${next} -1 rest)
    endif()
    string(REGEX REPLACE "\r$" "" line "${line}")
    if(line STREQUAL "")
      continue()
    endif()
    string(JSON event ERROR_VARIABLE bad GET "${line}" event)
    if(bad)
      message(FATAL_ERROR
        "Listing the cases of ${casework_target} gave a line that is not a listing event:\n"
        "${line}")
    endif()
    string(JSON type ERROR_VARIABLE bad GET "${line}" type)
    if(NOT event STREQUAL "discovered" OR NOT type STREQUAL "test")
      continue()  # the listing's start and end, and benchmarks
    endif()
    string(JSON name GET "${line}" name)
    string(JSON ignored GET "${line}" ignore)
    string(JSON kind ERROR_VARIABLE no_kind GET "${line}" kind)

    _casework_bracket(b_test "${casework_prefix}${name}${casework_suffix}")
    _casework_bracket(b_name "${name}")
    # A case that skip() ends reports "ignored, REASON" on its line: CTest
    # counts it as skipped.
    _casework_bracket(b_skipped "(^|\n)test [^\n]* \\.\\.\\. ignored, ")
    if(name MATCHES "^-.")
      # An option word: after "--" it is a filter.
      set(arguments "${casework_extra_args_code} -- ${b_name}")
    else()
      set(arguments " ${b_name}${casework_extra_args_code}")
    endif()
    set(labels "${casework_labels}")
    if(NOT no_kind)
      list(APPEND labels "${kind}")
    endif()
    _casework_bracket(b_labels "${labels}")
    string(APPEND code
      "add_test(${b_test}${casework_emulator_code} ${b_program} --exact${arguments})\n"
      "set_tests_properties(${b_test} PROPERTIES WORKING_DIRECTORY ${b_workdir}"
      " SKIP_REGULAR_EXPRESSION ${b_skipped}${casework_properties_code}")
    if(NOT labels STREQUAL "")
      string(APPEND code " LABELS ${b_labels}")
    endif()
    if(ignored)
      string(APPEND code " DISABLED TRUE")
    endif()
    string(APPEND code ")\n")
    math(EXPR count "${count} + 1")
  endwhile()
  file(WRITE "${casework_tests_file}" "${code}")
endfunction()

_casework_discover()
