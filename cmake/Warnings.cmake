# Warnings for the project's own targets (never for third-party code), errors with CAMSNAP_WERROR.
add_library(camsnap_warnings INTERFACE)
target_compile_options(camsnap_warnings INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
if(CAMSNAP_WERROR)
  target_compile_options(camsnap_warnings INTERFACE -Werror)
endif()
if(CAMSNAP_TARGET STREQUAL "windows")
  # Windows headers use casts and function-pointer conversions that these would flag.
  target_compile_options(camsnap_warnings INTERFACE -Wno-cast-function-type)
endif()

set(CAMSNAP_SANITIZE "" CACHE STRING "Sanitizers for the native build: empty, 'address,undefined' or 'thread'")
if(CAMSNAP_SANITIZE)
  add_compile_options(-fsanitize=${CAMSNAP_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${CAMSNAP_SANITIZE})
endif()
