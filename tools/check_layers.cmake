# The layers of src/, bottom to top: a file may include from its own layer
# and from those below it, never from one above. CTest runs this (test
# "layering"); by hand: cmake -DSRC=src -P tools/check_layers.cmake
#   base      what both subsystems use: text, UTF-8, the console, interrupts
#   convert   the conversion: reading, extraction, folding, CSV output
#   dialogue  the console cycle, which calls the conversion steps
#   app       start-up and the report of a failure that ends the program
# A folder of src/ that is not in this list fails the check, so that a new
# one is given its place. The toolkit (Tcl/Tk) is the dialogue's: base, which
# every layer links, includes none of its headers. The console is the
# dialogue's to speak on: the conversion tells its caller what happens and
# includes no console header (base/message.h, base/console*.h).
set(layers base convert dialogue app)
set(toolkit_header "^[ \t]*#[ \t]*include[ \t]*<(tcl|tk)[A-Za-z]*\\.h>")
set(console_header "^base/(message|console[A-Za-z_]*)\\.h$")

if(NOT SRC)
  message(FATAL_ERROR "usage: cmake -DSRC=<src folder> -P check_layers.cmake")
endif()
file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*")
set(failures "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" layer "${file}")
  list(FIND layers "${layer}" rank)
  if(rank EQUAL -1 OR layer STREQUAL file)
    string(APPEND failures "${file}: not in a layer folder (${layers})\n")
    continue()
  endif()
  if(layer STREQUAL "base")
    file(STRINGS "${SRC}/${file}" toolkit_includes REGEX "${toolkit_header}")
    foreach(line IN LISTS toolkit_includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*" "\\1" included "${line}")
      string(APPEND failures "${file}: includes the toolkit's <${included}> in base\n")
    endforeach()
  endif()
  file(STRINGS "${SRC}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    if(NOT included MATCHES "/")
      string(APPEND failures "${file}: includes \"${included}\" without its layer folder\n")
      continue()
    endif()
    if(layer STREQUAL "convert" AND included MATCHES "${console_header}")
      string(APPEND failures "${file}: includes the console's \"${included}\" in convert\n")
    endif()
    string(REGEX MATCH "^[^/]+" to "${included}")
    list(FIND layers "${to}" to_rank)
    if(to_rank EQUAL -1)
      string(APPEND failures "${file}: includes \"${included}\" from no layer\n")
    elseif(to_rank GREATER rank)
      string(APPEND failures "${file}: includes \"${included}\", from ${to} above ${layer}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Includes against the layers (${layers}, bottom to top):\n${failures}")
endif()
message(STATUS "layers hold: ${layers}")
