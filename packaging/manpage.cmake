# Makes the manual page from the game's own --help and the hand-written sections in salvo.h2m.
# Its description is description.txt's, as the package's and the AppStream data's are.
cmake_minimum_required(VERSION 3.20)
# cmake -DHELP2MAN=... -DSALVO=<binary> -DSECTIONS=salvo.h2m -DDESCRIPTION=description.txt -DVERSION=...
#       -DOUTPUT=salvo.6 -P manpage.cmake
foreach(var HELP2MAN SALVO SECTIONS DESCRIPTION VERSION OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "manpage.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${SALVO}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SALVO} --help failed (${status})")
endif()

# The name line is the help's first line: "Salvo: what the game is."
string(REGEX MATCH "^Salvo: ([^\n]*)\\.\n" first "${help}")
if(NOT first)
  message(FATAL_ERROR "the help's first line does not read \"Salvo: ...\"")
endif()
set(name "${CMAKE_MATCH_1}")

# The statuses the help lists must be the ones the page explains, no more and no fewer.
string(REGEX MATCH "Exit status: ([^\n]*)" footer "${help}")
string(REGEX MATCHALL "(^| )[0-9]+ " helpStatuses "${CMAKE_MATCH_1}")
list(TRANSFORM helpStatuses STRIP)
file(READ "${SECTIONS}" sections)
string(REGEX MATCH "\\[EXIT STATUS\\]\n(.*)" exitSection "${sections}")
string(REGEX REPLACE "\n\\[.*" "" exitSection "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\.TP\n\\.B [0-9]+" pageStatuses "${exitSection}")
list(TRANSFORM pageStatuses REPLACE "\\.TP\n\\.B " "")
list(SORT helpStatuses)
list(SORT pageStatuses)
if(NOT helpStatuses OR NOT helpStatuses STREQUAL pageStatuses)
  message(FATAL_ERROR "exit statuses differ: --help lists '${helpStatuses}', ${SECTIONS} explains '${pageStatuses}'")
endif()

# The description's paragraphs in roff: hyphens as minus signs (options are typed so), no line
# read as a request.
file(READ "${DESCRIPTION}" description)
string(STRIP "${description}" description)
string(REPLACE "\\" "\\(rs" description "${description}")
string(REPLACE "-" "\\-" description "${description}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" description "${description}")
string(REGEX REPLACE "\n\n+" "\n.PP\n" description "${description}")
string(FIND "${sections}" "@DESCRIPTION@" at)
if(at LESS 0)
  message(FATAL_ERROR "${SECTIONS} has no @DESCRIPTION@ for the description")
endif()
string(REPLACE "@DESCRIPTION@" "${description}" sections "${sections}")
file(WRITE "${OUTPUT}.h2m" "${sections}")

execute_process(
  COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section=6 --manual=Games "--source=Salvo ${VERSION}"
          "--version-string=${VERSION}" "--name=${name}" "--include=${OUTPUT}.h2m" "--output=${OUTPUT}" "${SALVO}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()
