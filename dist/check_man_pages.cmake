# Renders each manual page with man -l and fails on any warning.
string(REPLACE "," ";" pages "${PAGES}")  # the pages, comma-separated
foreach(page IN LISTS pages)
  if(NOT EXISTS ${page})
    message(FATAL_ERROR "missing ${page}")
  endif()
  execute_process(COMMAND man --warnings -l ${page}
                  OUTPUT_VARIABLE shown ERROR_VARIABLE warnings RESULT_VARIABLE status)
  message(STATUS "${page}: rendered")
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR shown STREQUAL "")
    message(FATAL_ERROR "${page}: status ${status}\n${warnings}")
  endif()
endforeach()
