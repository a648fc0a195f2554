# Debug information in files of their own, for packages that ship the programs stripped: on
# Windows camsnap_split_debug(TARGET) keeps NAME.debug beside the built file and links it from
# there (.gnu_debuglink, which gdb follows); on Linux the Debian package's -dbgsym package holds
# it (Packaging.cmake).
option(CAMSNAP_SPLIT_DEBUG "Keep the programs' debug information in separate files" OFF)

# Call in the folder that made TARGET.
function(camsnap_split_debug target)
  if(NOT CAMSNAP_SPLIT_DEBUG OR NOT CAMSNAP_TARGET STREQUAL "windows")
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
            $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}> VERBATIM)
endfunction()
