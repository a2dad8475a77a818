# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -Wno-multichar)
if(PICTRA_WERROR)
  add_compile_options(-Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 misreports these on std::vector/std::string inlining at -O2 and above.
  add_compile_options(-Wno-stringop-overflow -Wno-array-bounds -Wno-restrict -Wno-maybe-uninitialized)
endif()

if(PICTRA_SANITIZE)
  set(_san -fsanitize=${PICTRA_SANITIZE} -fno-omit-frame-pointer)
  if(PICTRA_SANITIZE MATCHES "undefined")
    list(APPEND _san -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
  add_compile_definitions(PICTRA_SANITIZED=1)
  if(PICTRA_SANITIZE MATCHES "thread")
    add_compile_definitions(PICTRA_TSAN=1)
  endif()
endif()

if(PICTRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PICTRA_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Hardening of the release builds (the ones packaged): checked buffer functions, stack
# protectors, a read-only relocation table bound at start-up, and position-independent programs.
# Builds with sanitizers or fuzzing instrument the same functions their own way, and
# _FORTIFY_SOURCE needs the optimiser, so Debug and instrumented builds go without.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
if(NOT PICTRA_SANITIZE AND NOT PICTRA_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(PICTRA_HARDENED ON)
  # A toolchain may predefine another level; this one is the one the package promises.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
else()
  set(PICTRA_HARDENED OFF)
endif()
# For the package's test, which checks the hardening only where the build asks for it.
set(PICTRA_HARDENED ${PICTRA_HARDENED} CACHE INTERNAL "Release hardening flags in use")
