# The distribution's hardening, as far as the compiler and the target have it: fortified library
# calls, a stack protector, and for ELF executables position independence and full RELRO. What the
# caller has set already stays as it is: position independence, a stack protector option, a level
# of fortification. fourbars_hardening carries it to the targets that link it.
#
# Windows executables get none of it: PIE and RELRO are ELF's, and mingw-w64 provides the stack
# protector and fortified calls through libssp, a DLL the program would then need beside it.
# WebAssembly gets none either: it has no addresses to randomise or relocations to protect, its
# return addresses lie outside the memory a program can write, and emscripten's C library has no
# stack protector to link (no __stack_chk_guard).

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

add_library(fourbars_hardening INTERFACE)
target_compile_options(fourbars_hardening INTERFACE -Wformat -Werror=format-security)
if(WIN32 OR EMSCRIPTEN)
  return()
endif()

check_pie_supported(LANGUAGES CXX)
if(NOT DEFINED CMAKE_POSITION_INDEPENDENT_CODE)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

check_cxx_compiler_flag(-fstack-protector-strong FOURBARS_HAVE_STACK_PROTECTOR)
if(FOURBARS_HAVE_STACK_PROTECTOR AND NOT CMAKE_CXX_FLAGS MATCHES "stack-protector")
  target_compile_options(fourbars_hardening INTERFACE -fstack-protector-strong)
endif()

check_linker_flag(CXX "LINKER:-z,relro" FOURBARS_HAVE_RELRO)
check_linker_flag(CXX "LINKER:-z,now" FOURBARS_HAVE_BIND_NOW)
if(FOURBARS_HAVE_RELRO AND FOURBARS_HAVE_BIND_NOW)
  target_link_options(fourbars_hardening INTERFACE "LINKER:-z,relro" "LINKER:-z,now")
endif()

# Fortification works only with the optimiser, so only the optimised configurations get it, and
# only those whose flags do not name _FORTIFY_SOURCE already (defined at a level of the caller's
# choice, or undefined on purpose).
# FOURBARS_FORTIFIED_CONFIGS tells the hardening test which ones to judge.
set(FOURBARS_FORTIFIED_CONFIGS "")
foreach(config Release RelWithDebInfo MinSizeRel)
  string(TOUPPER "${config}" upper)
  if(NOT "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}}" MATCHES "_FORTIFY_SOURCE")
    list(APPEND FOURBARS_FORTIFIED_CONFIGS "${config}")
  endif()
endforeach()
if(FOURBARS_FORTIFIED_CONFIGS)
  list(JOIN FOURBARS_FORTIFIED_CONFIGS "," configs)
  target_compile_definitions(fourbars_hardening INTERFACE
    "$<$<CONFIG:${configs}>:_FORTIFY_SOURCE=2>")
endif()
