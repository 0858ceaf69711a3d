# Fails when a Windows program imports a DLL that Windows itself does not ship:
# the MinGW runtime (libstdc++-6, libgcc_s_seh-1, libwinpthread-1) must be
# linked in, or the program will not start on a machine without MinGW.
#   cmake -DOBJDUMP=... -DPROGRAM=... -P check_windows_imports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${PROGRAM}: no imports found; is it a Windows program?")
endif()
foreach(line IN LISTS imports)
  string(REPLACE "DLL Name: " "" dll "${line}")
  message(STATUS "${dll}")
  if(dll MATCHES "^lib")
    message(FATAL_ERROR "${PROGRAM} needs ${dll}, which Windows does not ship")
  endif()
endforeach()
