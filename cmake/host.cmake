# What differs between the POSIX build and the Windows build: the DOS services' sources, the
# stand-in tools and their names, and which tests are about the host.

if(WIN32)
  # The POSIX implementation of the DOS services, and its tests.
  set(PARLOWEN_OTHER_HOST_SOURCES "(/dos_posix_[^/]*|_posix)\\.cpp$")
  # cmd.exe is the command interpreter; CMake adds .exe to every program.
  set(PARLOWEN_TOOLS split recvzip relaynet status check resend cancel)
  foreach(tool ${PARLOWEN_TOOLS})
    set(PARLOWEN_TOOL_OUTPUT_${tool} ${tool})
  endforeach()
  set(PARLOWEN_TOOL_OUTPUT_status parlowen-status)
  set(PARLOWEN_TOOL_OUTPUT_check parlowen-check)
  set(PARLOWEN_TOOL_OUTPUT_resend parlowen-resend)
  set(PARLOWEN_TOOL_OUTPUT_cancel parlowen-cancel)
  # Listing the tests runs each program under Wine: once, when ctest starts.
  set(PARLOWEN_TEST_DISCOVERY DISCOVERY_MODE PRE_TEST)
else()
  set(PARLOWEN_OTHER_HOST_SOURCES "(/dos_win32_[^/]*|_win32)\\.cpp$")
  # parlowen-status reports where each transfer of a node stands.
  set(PARLOWEN_TOOLS doscmd split recvzip relaynet status check resend cancel)
  set(PARLOWEN_TOOL_OUTPUT_status parlowen-status)
  set(PARLOWEN_TOOL_OUTPUT_check parlowen-check)
  set(PARLOWEN_TOOL_OUTPUT_resend parlowen-resend)
  set(PARLOWEN_TOOL_OUTPUT_cancel parlowen-cancel)
  set(PARLOWEN_TOOL_OUTPUT_doscmd doscmd)
  set(PARLOWEN_TOOL_OUTPUT_split split.exe)
  set(PARLOWEN_TOOL_OUTPUT_recvzip recvzip.exe)
  set(PARLOWEN_TOOL_OUTPUT_relaynet relaynet)
  set(PARLOWEN_TEST_DISCOVERY)
endif()

# Which tests build on which host follows from the file's name: a test of the POSIX host is
# named *_posix_test.cpp, a test of the Win32 host *_win32_test.cpp, and any other test builds on
# both. (The stand-in doscmd and its tests are built on POSIX only.) The Windows end-to-end tests
# (tests/windows) run the programs under cmd.exe instead.
if(WIN32)
  set(PARLOWEN_OTHER_HOST_TESTS "_posix_test\\.cpp$")
else()
  set(PARLOWEN_OTHER_HOST_TESTS "_win32_test\\.cpp$")
endif()

# Keeps, of the test files in the list variable, those that belong to this host.
function(parlowen_host_tests var)
  set(kept)
  foreach(file ${${var}})
    if(file MATCHES "${PARLOWEN_OTHER_HOST_TESTS}")
      continue()
    endif()
    list(APPEND kept ${file})
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# The end-to-end tests of the Windows programs under Wine with Wine's cmd.exe (tests/windows),
# one ctest test per case. The case "mixed" shares a network with the Linux programs of
# PARLOWEN_LINUX_BIN_DIR and is there when that build is.
function(parlowen_host_end_to_end_tests)
  if(NOT WIN32)
    return()
  endif()
  set(PARLOWEN_LINUX_BIN_DIR ${CMAKE_SOURCE_DIR}/build/bin
      CACHE PATH "bin of the Linux build, for the Windows end-to-end case that shares a network")
  set(cases sizes staged cancel refusals relay-missing resend heal)
  if(EXISTS ${PARLOWEN_LINUX_BIN_DIR}/parlowen)
    list(APPEND cases mixed)
  else()
    message(STATUS "No Linux build in ${PARLOWEN_LINUX_BIN_DIR}: the mixed-network case is left out")
  endif()
  foreach(case ${cases})
    add_test(NAME WindowsEndToEnd.${case}
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/windows/end_to_end.sh ${CMAKE_BINARY_DIR}/bin
                     ${case})
    set_tests_properties(WindowsEndToEnd.${case} PROPERTIES TIMEOUT 300
                         ENVIRONMENT PARLOWEN_LINUX_BIN_DIR=${PARLOWEN_LINUX_BIN_DIR})
  endforeach()
endfunction()
