# Fails when the switches of the engine's help screens ("fleckfix -?" and "fleckfix -??") and
# those that its manual page describes differ.
# cmake -DENGINE=<fleckfix> -DMAN_PAGE=<fleckfix.1> -P check_man_page.cmake

# A switch line of a help screen starts in the first column: "-gN  Detection Algorithm",
# "-rMapFileName", "-version", "-??  Advanced Help". The switch is its lower-case letters or
# question marks; an upper-case part names the value.
set(help_switches "")
foreach(screen "-?" "-??")
  execute_process(COMMAND "${ENGINE}" "${screen}" OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ENGINE} ${screen} ended with ${status}")
  endif()
  string(REGEX MATCHALL "\n-([a-z]+|[?]+)" lines "${text}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n-" "" switch "${line}")
    list(APPEND help_switches "${switch}")
  endforeach()
endforeach()

# In the manual page every switch is the tag of a .TP paragraph: ".BI \-g N", ".B \-version".
set(man_switches "")
file(STRINGS "${MAN_PAGE}" lines)
set(after_tp FALSE)
foreach(line IN LISTS lines)
  if(after_tp AND line MATCHES "^\\.BI? \\\\-([a-z]+|[?]+)")
    list(APPEND man_switches "${CMAKE_MATCH_1}")
  endif()
  if(line STREQUAL ".TP")
    set(after_tp TRUE)
  else()
    set(after_tp FALSE)
  endif()
endforeach()

foreach(list_name help_switches man_switches)
  list(REMOVE_DUPLICATES ${list_name})
  list(SORT ${list_name})
endforeach()
list(LENGTH help_switches count)
if(count LESS 20)
  message(FATAL_ERROR "only ${count} switches found in the help screens: ${help_switches}")
endif()
if(NOT help_switches STREQUAL man_switches)
  set(missing ${help_switches})
  list(REMOVE_ITEM missing ${man_switches})
  set(extra ${man_switches})
  list(REMOVE_ITEM extra ${help_switches})
  message(FATAL_ERROR "the manual page is out of step with the help screens\n"
                      "  not in the manual page: ${missing}\n  not in the help screens: ${extra}")
endif()
message(STATUS "${count} switches, the same in the help screens and the manual page")
