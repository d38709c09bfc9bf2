# Writes the manual page of tidelantern-cli from the program's own usage
# (the same command table it prints), so the page never falls behind it:
#   cmake -DPROGRAM=... -DOUTPUT=... -DVERSION=... -P cli_man_page.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE out ERROR_VARIABLE usage
                RESULT_VARIABLE status)
string(APPEND usage "${out}")
if(NOT status EQUAL 0 OR NOT usage MATCHES "^usage: ")
  message(FATAL_ERROR "${PROGRAM} --help gave no usage")
endif()

# roff takes a leading "." or "'" as a request and "\" as an escape.
function(roff_text text result)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE "\n" ";" lines "${usage}")
set(synopsis "")
set(commands "")
set(notes "")
foreach(line IN LISTS lines)
  if(line MATCHES "^usage: tidelantern-cli (.*)$")
    set(synopsis "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  (.+)$")
    roff_text("${CMAKE_MATCH_1}" entry)
    string(APPEND commands ".TP\n.B ${entry}\n")
  elseif(NOT line MATCHES "^commands:$" AND NOT line STREQUAL "")
    roff_text("${line}" text)
    string(APPEND notes "${text}\n")
  endif()
endforeach()
roff_text("${synopsis}" synopsis)
string(TIMESTAMP month "%B %Y" UTC)

file(WRITE ${OUTPUT} ".TH TIDELANTERN-CLI 1 \"${month}\" \"tidelantern-cli ${VERSION}\" \"User Commands\"
.SH NAME
tidelantern-cli \\- command line and headless monitor of the Tidelantern web-page change monitor
.SH SYNOPSIS
.B tidelantern-cli
${synopsis}
.SH DESCRIPTION
Drives the same engine and files as the desktop program
.BR tidelantern (1):
the settings file, the profile in the cache directory and the cache tree.
Every text the desktop shows in a message box is printed on standard error.
A command that did nothing because of such a message ends with status 1,
bad usage with status 2.
.SH OPTIONS
.TP
.BI \\-\\-settings \" FILE\"
The settings file to use.
.TP
.B \\-\\-json
Commands that print results print one JSON document.
.TP
.B \\-\\-yes
Answer Yes to the questions the desktop asks.
.TP
.B \\-\\-wait
Wait while another Tidelantern process holds the working directory.
.SH COMMANDS
${commands}.PP
${notes}.SH SEE ALSO
.BR tidelantern (1),
.BR systemctl (1)
for the user service
.BR tidelantern.service .
")
