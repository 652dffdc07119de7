# Checks the includes of one room of the workbench against the order of the
# rooms; the build runs it whenever a file of the room changes.
#   cmake -DROOM=render -DROOMS=files;sim;... -DDIR=host -DSTAMP=file -P check_room_includes.cmake
# A room's own files are included by name ("panel.h"), another room's as
# "room/file.h", and only a room at or below its own. A path with a ".."
# segment or a full path would reach around the rooms' include folders.
list(FIND ROOMS ${ROOM} own)
if(own LESS 0)
  message(FATAL_ERROR "${ROOM} is not one of the rooms ${ROOMS}")
endif()
list(SUBLIST ROOMS 0 ${own} below)
string(REPLACE ";" ", " below_text "${below}")
if(below_text STREQUAL "")
  set(below_text "none")
endif()

file(GLOB files ${DIR}/${ROOM}/*.h ${DIR}/${ROOM}/*.cpp)
set(problems "")
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  file(RELATIVE_PATH shown ${DIR}/.. ${file})
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
    if(path MATCHES "(^|/)\\.\\.(/|$)" OR path MATCHES "^/" OR path MATCHES "^[A-Za-z]:")
      string(APPEND problems "\n  ${shown}: #include \"${path}\": another room's file is included as room/file.h")
      continue()
    endif()
    string(REGEX MATCH "^[a-z_]+/" first "${path}")
    string(REPLACE "/" "" first "${first}")
    if(first STREQUAL "")
      continue()
    endif()
    list(FIND ROOMS ${first} theirs)
    if(theirs GREATER own)
      string(APPEND problems
             "\n  ${shown}: #include \"${path}\": ${ROOM} may include its own files and those of the rooms below it (${below_text}), not ${first}")
    endif()
  endforeach()
endforeach()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "host/${ROOM} reaches outside the rooms it may use:${problems}")
endif()
file(WRITE ${STAMP} "")
