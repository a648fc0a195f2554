# Debug information in files of their own. On Windows camsnap_split_debug(TARGET) always keeps
# NAME.debug beside the built file, strips it from the file and links it from there
# (.gnu_debuglink, which gdb follows): Wine reads a program's whole image at each start, and the
# debug sections are most of it (about 10 ms of the start-up under Wine). Packages ship the
# programs stripped; on Linux, with CAMSNAP_SPLIT_DEBUG, the Debian package's -dbgsym package
# holds the debug information (Packaging.cmake).
option(CAMSNAP_SPLIT_DEBUG "Keep the programs' debug information in separate files" OFF)

# Call in the folder that made TARGET.
function(camsnap_split_debug target)
  if(NOT CAMSNAP_TARGET STREQUAL "windows")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
            $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}> VERBATIM)
endfunction()
