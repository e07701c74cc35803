# Runs the layer check on a fixture and passes when it fails reporting exactly the lines of
# EXPECTED, no more and no fewer. Run with -DCHECK=<its -D arguments, joined by |>
# -DEXPECTED=<file> -DSCRIPT=<LayerOrder.cmake>.

string(REPLACE "|" ";" args "${CHECK}")
execute_process(COMMAND ${CMAKE_COMMAND} ${args} -P ${SCRIPT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "The layer check passed a fixture it must refuse:\n${out}")
endif()

# Each finding is a line of its own, indented below its heading.
string(REGEX MATCHALL "\n    [^\n]+" found "${out}")
list(TRANSFORM found STRIP)
list(SORT found)
file(STRINGS "${EXPECTED}" expected)
list(SORT expected)
if(NOT found STREQUAL expected)
  list(JOIN found "\n  " found)
  list(JOIN expected "\n  " expected)
  message(FATAL_ERROR "The layer check reported\n  ${found}\nwhere the fixture expects\n  ${expected}\n${out}")
endif()
