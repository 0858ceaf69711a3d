# Fails when a Windows program imports a DLL other than the few of Windows' own
# it is known to need (cmake/windows_dlls.txt): the MinGW runtime
# (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) must be linked in, or the
# program will not start on a machine without MinGW.
#   cmake -DOBJDUMP=... -DPROGRAM=... -P check_windows_imports.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/windows_dlls.txt" windows_own_dlls REGEX "^[^#]")
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${PROGRAM}: no imports found; is it a Windows program?")
endif()
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  message(STATUS "${dll}")
  string(TOLOWER "${dll}" name)
  if(name MATCHES "^lib")
    message(FATAL_ERROR "${PROGRAM} needs ${dll}, which Windows does not ship")
  endif()
  if(NOT name IN_LIST windows_own_dlls)
    message(FATAL_ERROR "${PROGRAM} needs ${dll}, which is not among the DLLs it may use (${windows_own_dlls})")
  endif()
endforeach()
