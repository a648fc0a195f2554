# Fails when the program's start maps a library that a codec loads on first use: the objects
# the dynamic linker loads for PROGRAM (all of them, through every dependency, as ldd lists
# them) must include none of DEFERRED.
#   cmake -DPROGRAM=camera-snapshot "-DDEFERRED=libtiff.so.6;libgif.so.7" -P check_startup_libraries.cmake
if(NOT PROGRAM OR NOT DEFERRED)
  message(FATAL_ERROR "check_startup_libraries: PROGRAM and DEFERRED are required")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_TRACE_LOADED_OBJECTS=1 ${PROGRAM}
                OUTPUT_VARIABLE loaded RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT loaded MATCHES "libc\\.so")
  message(FATAL_ERROR "check_startup_libraries: cannot list what ${PROGRAM} loads (${rc})")
endif()
set(failed FALSE)
foreach(library IN LISTS DEFERRED)
  string(REPLACE "." "\\." pattern "${library}")
  if(loaded MATCHES "(^|[\n\t ])${pattern} ")
    message(SEND_ERROR "check_startup_libraries: ${PROGRAM} loads ${library} at its start")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "check_startup_libraries: failed")
endif()
message(STATUS "${PROGRAM} loads none of: ${DEFERRED}")
