# The key that every password is combined with; builds that must read each
# other's files have to agree on it.
set(KORVANIX_BUILTIN_KEY "5A3C96A5C369" CACHE STRING "Built-in scrambler key: 12 hex digits")
if(NOT KORVANIX_BUILTIN_KEY MATCHES "^[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
  message(FATAL_ERROR "KORVANIX_BUILTIN_KEY must be exactly 12 hex digits, got '${KORVANIX_BUILTIN_KEY}'")
endif()
set(KORVANIX_BUILTIN_KEY_BYTES "")
foreach(i RANGE 0 10 2)
  string(SUBSTRING "${KORVANIX_BUILTIN_KEY}" ${i} 2 pair)
  list(APPEND KORVANIX_BUILTIN_KEY_BYTES "0x${pair}")
endforeach()
string(REPLACE ";" "," KORVANIX_BUILTIN_KEY_BYTES "${KORVANIX_BUILTIN_KEY_BYTES}")
