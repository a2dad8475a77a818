# One layering check: compiles a file that includes HEADER, with exactly the include path INCLUDES
# ('|'-separated) of one target, and fails unless the outcome is the expected one: with
# MISSING "-" the file must compile; otherwise the compiler must stop at MISSING, not found.
#   cmake -DCOMPILER=… -DINCLUDES=… -DHEADER=… -DMISSING=… -DWORK=<folder> -P CompileCheck.cmake
# A file of its own for each run, so that runs of the same check at once (two test runs in one
# build folder) do not write over each other's.
file(MAKE_DIRECTORY "${WORK}")
string(TIMESTAMP stamp "%s%f")
string(RANDOM LENGTH 12 run)
set(source "${WORK}/check-${stamp}-${run}.cpp")
file(WRITE "${source}" "#include \"${HEADER}\"\n")
string(REPLACE "|" ";" dirs "${INCLUDES}")
set(args -std=c++20 -fsyntax-only)
foreach(dir ${dirs})
  list(APPEND args "-I${dir}")
endforeach()
execute_process(COMMAND "${COMPILER}" ${args} "${source}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE "${source}")

if(MISSING STREQUAL "-")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADER} should compile with this include path but did not:\n${out}")
  endif()
  message(STATUS "${HEADER} compiles")
  return()
endif()
string(REPLACE "." "\\." missing_re "${MISSING}")
# GCC: "fatal error: X: No such file or directory"; Clang: "fatal error: 'X' file not found".
if(result EQUAL 0)
  message(FATAL_ERROR "${HEADER} compiled, but ${MISSING} should be out of reach of this target")
elseif(NOT out MATCHES "fatal error: '?${missing_re}'?(: No such file or directory| file not found)")
  message(FATAL_ERROR "${HEADER} failed to compile, but not because ${MISSING} was missing:\n${out}")
endif()
message(STATUS "${HEADER} does not compile: ${MISSING} is out of reach")
