# Writes a manual page from its configured source: every line `.\" SECTION name` becomes what
# `GENERATOR name` prints (the program's own tables in roff, src/manual/ManualSections.cpp).
#   cmake -DGENERATOR=… -DINPUT=… -DOUTPUT=… -P ManualSections.cmake
file(READ ${INPUT} page)
string(REGEX MATCHALL "\\.\\\\\" SECTION [a-z]+\n" markers "${page}")
foreach(marker IN LISTS markers)
  string(REGEX REPLACE ".* SECTION ([a-z]+)\n" "\\1" name "${marker}")
  execute_process(COMMAND ${GENERATOR} ${name} OUTPUT_VARIABLE section RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} ${name} failed (${status})")
  endif()
  string(REPLACE "${marker}" "${section}" page "${page}")
endforeach()
file(WRITE ${OUTPUT}.new "${page}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
