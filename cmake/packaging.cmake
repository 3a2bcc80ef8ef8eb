# What `cmake --install` puts where, and the release packages CPack makes of
# it: a Debian package on Linux, a zip for the Windows build.
# scripts/package.sh builds both.

if(NOT TARGET skivora)
  message(STATUS "No skivora executable in this build: nothing to install or package")
  return()
endif()
# The page is a folder for a web server: scripts/package.sh web zips it.
if(EMSCRIPTEN)
  return()
endif()

set(SKIVORA_PACKAGE_MAINTAINER "Skivora developers <skivora@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(skivora_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(skivora_generated ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${skivora_generated})

# A umask of 077 or 002 on the packaging machine must not leak into the
# package's folders.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME skivora)
set(CPACK_PACKAGE_VENDOR "The Skivora developers")
set(CPACK_PACKAGE_CONTACT "${SKIVORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draw a line pixel by pixel with the mouse")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

if(WIN32)
  # Explorer's icon and file details for the executable.
  enable_language(RC)
  set(skivora_ico ${skivora_packaging}/icons/skivora.ico)
  configure_file(${skivora_packaging}/skivora.rc.in ${skivora_generated}/skivora.rc @ONLY)
  target_sources(skivora PRIVATE ${skivora_generated}/skivora.rc)

  # A folder to unpack anywhere: the program and its texts side by side, the
  # texts with Windows line ends and names Explorer opens in Notepad.
  install(TARGETS skivora RUNTIME DESTINATION .)
  configure_file(${skivora_packaging}/README-windows.txt ${skivora_generated}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${skivora_generated}/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/THIRD_PARTY_NOTICES.md
                 ${skivora_generated}/THIRD_PARTY_NOTICES.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${skivora_generated}/README.txt ${skivora_generated}/LICENSE.txt
                ${skivora_generated}/THIRD_PARTY_NOTICES.txt
          DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME skivora-${PROJECT_VERSION}-win64)
else()
  include(GNUInstallDirs)
  install(TARGETS skivora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${skivora_packaging}/skivora.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${skivora_packaging}/icons/skivora.svg DESTINATION ${icons}/scalable/apps)
  foreach(size 48 256)
    install(FILES ${skivora_packaging}/icons/skivora-${size}.png
            DESTINATION ${icons}/${size}x${size}/apps RENAME skivora.png)
  endforeach()

  # Debian wants the manual page and the changelog compressed without a name
  # or time stamp, so that rebuilding gives the same bytes. configure_file
  # makes CMake re-run this when either source changes.
  configure_file(${skivora_packaging}/skivora.1.in ${skivora_generated}/skivora.1 @ONLY)
  configure_file(${skivora_packaging}/changelog ${skivora_generated}/changelog COPYONLY)
  foreach(file skivora.1 changelog)
    execute_process(COMMAND gzip -9n -c ${skivora_generated}/${file}
                    OUTPUT_FILE ${skivora_generated}/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  install(FILES ${skivora_generated}/skivora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The Debian-format copyright file is the licence record dpkg tools read;
  # LICENSE and the notice stay too, for anyone reading the folder.
  install(FILES ${skivora_packaging}/copyright ${skivora_generated}/changelog.gz
                ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD_PARTY_NOTICES.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

  file(STRINGS ${skivora_packaging}/changelog changelog_top LIMIT_COUNT 1)
  if(NOT changelog_top MATCHES "^skivora \\(${PROJECT_VERSION}\\) ")
    message(WARNING "packaging/changelog has no entry for ${PROJECT_VERSION} at its top")
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SKIVORA_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION education)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Whatever the executable links (SDL2, X11, the C++ runtime), found by
  # dpkg-shlibdeps, so the dependencies follow the build.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Skivora opens one fixed-size window with a white client area. While the
left mouse button is held down, it draws a rubber-band line from where the
button went down to the cursor, one pixel at a time with an integer line
rasteriser, in a new random colour every frame, and shows the coordinates of
both ends. Esc, X, F9 or F12 ends it.
.
It is a small Win32 program that runs here on its own implementation of the
Win32 calls it makes, over SDL2.")
endif()

include(CPack)
