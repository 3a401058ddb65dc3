# _casework_bracket(): quoting for the files casework_discover_tests() writes, shared by
# the configure-time module and the listing script.

# `value` as a CMake bracket argument that reads back as exactly `value`.
function(_casework_bracket out value)
  set(equals "")
  while(TRUE)
    string(FIND "${value}]" "]${equals}]" at)
    if(at EQUAL -1)
      break()
    endif()
    string(APPEND equals "=")
  endwhile()
  set(newline "")
  if(value MATCHES "^\n")
    set(newline "\n")  # a bracket argument drops a line break right after its opening
  endif()
  set(${out} "[${equals}[${newline}${value}]${equals}]" PARENT_SCOPE)
endfunction()
