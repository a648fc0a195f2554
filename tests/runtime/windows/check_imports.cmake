# Fails when a Windows executable imports a DLL that is not part of Windows itself, so the
# program runs on a bare system. Runs on the build host, not under Wine.
#   cmake -DOBJDUMP=... -DFILES="a.exe;b.exe" [-DDEFERRED="d3d9;winmm"] -P check_imports.cmake
# DEFERRED names system DLLs that the files must not import either: libraries that only a later
# action needs, which the program loads on first use so that its start-up does not load them.
if(NOT OBJDUMP OR NOT FILES)
  message(FATAL_ERROR "check_imports: OBJDUMP and FILES are required")
endif()

# System DLLs, compared case-insensitively; api-ms-win-* and ext-ms-win-* are API sets.
set(allowed
  kernel32 user32 gdi32 ole32 oleaut32 winmm advapi32 shell32 shlwapi comctl32 comdlg32
  msvcrt ucrtbase windowscodecs d3d9 d3d10 d3d10_1 d3d11 d2d1 dwrite dxgi gdiplus uuid
  strmiids quartz mf mfplat mfreadwrite version ws2_32 bcrypt ntdll imm32 uxtheme dwmapi
  setupapi rpcrt4 crypt32 secur32 winspool msimg32 usp10 opengl32 propsys)

set(failed FALSE)
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    message(SEND_ERROR "check_imports: ${file} does not exist")
    set(failed TRUE)
    continue()
  endif()
  execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "check_imports: ${OBJDUMP} failed on ${file}: ${err}")
    set(failed TRUE)
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
  if(NOT lines)
    message(SEND_ERROR "check_imports: no import table found in ${file}")
    set(failed TRUE)
    continue()
  endif()
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    string(REGEX REPLACE "\\.dll$" "" base "${lower}")
    list(APPEND names "${dll}")
    if(base MATCHES "^(api|ext)-ms-win-")
      continue()
    endif()
    list(FIND DEFERRED "${base}" deferred)
    if(NOT deferred EQUAL -1)
      message(SEND_ERROR "check_imports: ${file} imports ${dll}, which it must load on first use")
      set(failed TRUE)
    endif()
    list(FIND allowed "${base}" found)
    if(found EQUAL -1)
      message(SEND_ERROR "check_imports: ${file} imports ${dll}, which is not a Windows system DLL")
      set(failed TRUE)
    endif()
  endforeach()
  list(JOIN names ", " joined)
  message(STATUS "${file}: ${joined}")
endforeach()
if(failed)
  message(FATAL_ERROR "check_imports: failed")
endif()
