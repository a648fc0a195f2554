# What `cmake --install` puts where, and the packages CPack makes of it: a Debian package on
# Linux (the program, its desktop entry, icons, software-centre data and manual page), a .zip on
# Windows (the program and its console twin, the virtual camera, a README). scripts/package builds them, and the
# Windows installer (packaging/windows/camera_snapshot.wxs.in) from the same installed files.
include(GNUInstallDirs)

# CAMSNAP_DESKTOP_ID (CMakeLists.txt) names the desktop entry, the icon and the software-centre
# data; the program sets it as Qt's desktop file name, so that a desktop matches the window to its
# launcher.
# The day PROJECT_VERSION was released, as ISO 8601 and as Debian's change log writes it.
set(CAMSNAP_RELEASE_DATE 2027-01-03)
set(CAMSNAP_RELEASE_DATE_RFC2822 "Sun, 03 Jan 2027 00:00:00 +0000")
set(CAMSNAP_HOMEPAGE_URL "https://www.quorve.com/camera-snapshot/" CACHE STRING
    "The program's web page (software-centre data, Debian package)")
set(CAMSNAP_SCREENSHOT_URL "${CAMSNAP_HOMEPAGE_URL}camera-window-linux.png" CACHE STRING
    "Where docs/camera-window-linux.png is published (software-centre data)")
set(CAMSNAP_MAINTAINER "Quorve <support@quorve.com>" CACHE STRING "The packages' maintainer")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(staged ${PROJECT_BINARY_DIR}/packaging)
set(CPACK_PACKAGE_NAME camera-snapshot)
set(CPACK_PACKAGE_VENDOR Quorve)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "take still pictures from a camera")
set(CPACK_PACKAGE_CONTACT "${CAMSNAP_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${CAMSNAP_HOMEPAGE_URL}")
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)

if(CAMSNAP_TARGET STREQUAL "linux")
  install(TARGETS camera_snapshot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${packaging}/linux/${CAMSNAP_DESKTOP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${packaging}/linux/${CAMSNAP_DESKTOP_ID}.metainfo.xml.in
                 ${staged}/${CAMSNAP_DESKTOP_ID}.metainfo.xml @ONLY)
  install(FILES ${staged}/${CAMSNAP_DESKTOP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon: the Windows icon's own pictures (16 to 256 pixels) and the same drawing scalable.
  set(icons ${PROJECT_SOURCE_DIR}/app/windows/camera_snapshot.ico)
  install(FILES ${packaging}/linux/${CAMSNAP_DESKTOP_ID}.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  find_program(CAMSNAP_CONVERT convert)  # ImageMagick
  if(CAMSNAP_CONVERT)
    set(icon_files)
    foreach(entry 0:16 1:24 2:32 3:48 4:256)  # the icon file's pictures in order
      string(REPLACE ":" ";" entry ${entry})
      list(GET entry 0 index)
      list(GET entry 1 size)
      set(png ${staged}/icons/${size}/${CAMSNAP_DESKTOP_ID}.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}/icons/${size}
        COMMAND ${CAMSNAP_CONVERT} ${icons}[${index}] -strip png32:${png}
        DEPENDS ${icons} VERBATIM)
      list(APPEND icon_files ${png})
      install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
  else()
    message(WARNING "ImageMagick's convert not found: the installed tree has no bitmap icons")
  endif()

  # The manual page, compressed as Debian keeps them (no time stamp in the gzip header).
  configure_file(${packaging}/linux/camera-snapshot.1.in ${staged}/camera-snapshot.1 @ONLY)
  add_custom_command(OUTPUT ${staged}/camera-snapshot.1.gz
    COMMAND gzip -9nkf ${staged}/camera-snapshot.1
    DEPENDS ${staged}/camera-snapshot.1 VERBATIM)
  install(FILES ${staged}/camera-snapshot.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  add_custom_target(camsnap_package_files ALL DEPENDS ${icon_files} ${staged}/camera-snapshot.1.gz)

  # The package's copyright and change log, where Debian keeps them.
  configure_file(${packaging}/linux/changelog.in ${staged}/changelog @ONLY)
  add_custom_command(OUTPUT ${staged}/changelog.gz
    COMMAND gzip -9nkf ${staged}/changelog
    DEPENDS ${staged}/changelog VERBATIM)
  add_custom_target(camsnap_package_changelog ALL DEPENDS ${staged}/changelog.gz)
  install(FILES ${packaging}/linux/copyright ${staged}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/camera-snapshot)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The summary line comes first by itself (CPACK_PACKAGE_DESCRIPTION_SUMMARY).
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Camera snapshot shows one window: pick a camera, start the live picture,\ntype a customer or image name and save the picture as a BMP file named\nafter the name and the moment. Test cameras let it be tried without one.")
  # The shared libraries' packages, computed by dpkg-shlibdeps from the program itself.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Not linked, so not found by dpkg-shlibdeps: the GStreamer elements the capture back end makes
  # by name at run time. plugins-base has appsink, videoconvert and the test cameras' sources;
  # plugins-good has the camera source (v4l2src) and its device provider, without which no camera
  # is listed.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
  # Not linked either: the image libraries the codecs load on first use (imaging/CMakeLists.txt);
  # their packages are those that hold the libraries built against.
  foreach(library ${TIFF_LIBRARY} ${GIF_LIBRARY} ${JXRGLUE_LIBRARY})
    get_filename_component(real ${library} REALPATH)
    execute_process(COMMAND dpkg-query -S ${real} OUTPUT_VARIABLE owner RESULT_VARIABLE failed
                    ERROR_QUIET)
    string(REGEX MATCH "^[^:,]+" owner "${owner}")
    if(failed OR NOT owner)
      message(WARNING "No Debian package holds ${real}: the package will not depend on it")
      continue()
    endif()
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${owner}")
  endforeach()
  # The program is shipped stripped; with CAMSNAP_SPLIT_DEBUG its debug information goes to a
  # -dbgsym package of its own (CPack strips the program then itself).
  if(CAMSNAP_SPLIT_DEBUG)
    set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
  else()
    set(CPACK_STRIP_FILES ON)
  endif()
else()
  # The windows program, its console twin camera-snapshot.com (for the command line), the
  # virtual camera.
  install(TARGETS camera_snapshot camera_snapshot_console RUNTIME DESTINATION .)
  install(TARGETS virtual_camera RUNTIME DESTINATION . ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
  configure_file(${packaging}/windows/README.txt.in ${staged}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${staged}/README.txt DESTINATION .)
  # The installer's source, its files taken from an installed tree (scripts/package).
  configure_file(${packaging}/windows/camera_snapshot.wxs.in ${staged}/camera_snapshot.wxs @ONLY)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME camera-snapshot-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
endif()

include(CPack)
