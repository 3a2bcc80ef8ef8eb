# What `cmake --install` puts where, and the release packages CPack makes of
# it: a Debian package on Linux, a zip for the Windows build.
# scripts/package.sh builds both.

if(NOT TARGET skivora)
  message(STATUS "No skivora executable in this build: nothing to install or package")
  return()
endif()
set(skivora_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(skivora_generated ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${skivora_generated})

# NEWS is where a release is written down; every package's notes come from it.
include(${PROJECT_SOURCE_DIR}/cmake/news.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/NEWS)
skivora_read_news(${PROJECT_SOURCE_DIR}/NEWS)
list(GET SKIVORA_RELEASES 0 newest)
if(NOT newest STREQUAL PROJECT_VERSION)
  message(WARNING "NEWS has no entry for ${PROJECT_VERSION} at its top (it starts with ${newest})")
endif()

# The page is a folder for a web server, build/<preset>/site: the page's own
# files and the texts its licences ask for, nothing else of the build folder.
# scripts/serve-web.sh serves it and scripts/package.sh web zips it. The texts
# are named .txt, so that any web server sends them as text for the browser
# to show rather than a file to save; the service worker in it lists every
# file with its hash (cmake/page_worker.cmake), so it keeps what ships.
if(EMSCRIPTEN)
  set(site ${PROJECT_BINARY_DIR}/site)
  configure_file(${skivora_packaging}/README-web.in ${skivora_generated}/README.txt @ONLY)
  # The page's own files, as platform/web lists them.
  file(STRINGS ${PROJECT_BINARY_DIR}/page-files.txt page_names)
  list(TRANSFORM page_names PREPEND ${PROJECT_BINARY_DIR}/ OUTPUT_VARIABLE page_files)
  # The glyphs are GPL-2+, libc++ and compiler-rt Apache-2.0 with the LLVM
  # exception: a browser user has neither text on disk, so both ship, with
  # the record of every part of Emscripten's runtime and libraries.
  set(emscripten_copyright /usr/share/doc/emscripten/copyright)
  # Made again on every build: a few small copies.
  add_custom_target(skivora_site ALL
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${site}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${site}/licences
    COMMAND ${CMAKE_COMMAND} -E copy ${page_files} ${skivora_generated}/README.txt ${site}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/NEWS ${site}/NEWS.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${site}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/THIRD_PARTY_NOTICES.md
            ${site}/THIRD_PARTY_NOTICES.txt
    COMMAND ${CMAKE_COMMAND} -E copy /usr/share/common-licenses/GPL-2 ${site}/licences/GPL-2.txt
    COMMAND ${CMAKE_COMMAND} -E copy /usr/share/common-licenses/Apache-2.0
            ${site}/licences/Apache-2.0.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${emscripten_copyright}
            ${site}/licences/emscripten-copyright.txt
    COMMAND ${CMAKE_COMMAND} -DSITE=${site} -P ${PROJECT_SOURCE_DIR}/cmake/page_worker.cmake
    COMMENT "Putting the page's files in ${site}"
    VERBATIM)
  add_dependencies(skivora_site skivora)
  return()
endif()

set(SKIVORA_PACKAGE_MAINTAINER "${SKIVORA_AUTHORS} <${SKIVORA_EMAIL}>"
    CACHE STRING "Maintainer named in the Debian package")

# A umask of 077 or 002 on the packaging machine must not leak into the
# package's folders.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME skivora)
set(CPACK_PACKAGE_VENDOR "${SKIVORA_AUTHORS}")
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
  set(skivora_manifest ${skivora_generated}/skivora.exe.manifest)
  configure_file(${skivora_packaging}/skivora.exe.manifest.in ${skivora_manifest} @ONLY)
  configure_file(${skivora_packaging}/skivora.rc.in ${skivora_generated}/skivora.rc @ONLY)
  target_sources(skivora PRIVATE ${skivora_generated}/skivora.rc)
  # The resource script embeds our manifest; the linker must not add its own.
  if(MSVC)
    target_link_options(skivora PRIVATE /MANIFEST:NO)
  endif()
  set_property(SOURCE ${skivora_generated}/skivora.rc APPEND PROPERTY OBJECT_DEPENDS
               ${skivora_manifest} ${skivora_ico})

  # A folder to unpack anywhere: the program and its texts side by side, the
  # texts with Windows line ends and names Explorer opens in Notepad.
  install(TARGETS skivora RUNTIME DESTINATION .)
  # binutils' strip writes a time into the PE header (SOURCE_DATE_EPOCH, else
  # now); stripped once more with 0 it carries none, as the linker left it.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env SOURCE_DATE_EPOCH=0 \"${CMAKE_STRIP}\"
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/skivora.exe\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  configure_file(${skivora_packaging}/README-windows.txt ${skivora_generated}/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/NEWS ${skivora_generated}/NEWS.txt @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${skivora_generated}/LICENSE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/THIRD_PARTY_NOTICES.md
                 ${skivora_generated}/THIRD_PARTY_NOTICES.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${skivora_generated}/README.txt ${skivora_generated}/LICENSE.txt
                ${skivora_generated}/NEWS.txt ${skivora_generated}/THIRD_PARTY_NOTICES.txt
                ${skivora_packaging}/japanese-line.png
          DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME skivora-${PROJECT_VERSION}-win64)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/normalize_zip.cmake)
else()
  include(GNUInstallDirs)
  install(TARGETS skivora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # What Debian's own strip takes out as well: the compilers' version strings
  # and the .note section, which nothing reads at run time.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/skivora\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  # The desktop entry is named after the AppStream id, as AppStream and the
  # freedesktop.org desktop-entry standard ask; software centres list the program from the metainfo.
  configure_file(${skivora_packaging}/skivora.desktop.in
                 ${skivora_generated}/${SKIVORA_APP_ID}.desktop @ONLY)
  skivora_appstream_releases(SKIVORA_APPSTREAM_RELEASES)
  configure_file(${skivora_packaging}/metainfo.xml.in
                 ${skivora_generated}/${SKIVORA_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${skivora_generated}/${SKIVORA_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${skivora_generated}/${SKIVORA_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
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
  skivora_write_debian_changelog(${skivora_generated}/changelog ${CPACK_PACKAGE_NAME}
                                 "${SKIVORA_PACKAGE_MAINTAINER}")
  foreach(file skivora.1 changelog)
    execute_process(COMMAND gzip -9n -c ${skivora_generated}/${file}
                    OUTPUT_FILE ${skivora_generated}/${file}.gz COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  install(FILES ${skivora_generated}/skivora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The Debian-format copyright file is the licence record dpkg tools read and
  # holds both licences in full; the notice it points to stays beside it. The
  # README is the user's, not the developers' (whose links lead nowhere here).
  configure_file(${skivora_packaging}/README.in ${skivora_generated}/README @ONLY)
  configure_file(${skivora_packaging}/copyright.in ${skivora_generated}/copyright @ONLY)
  install(FILES ${skivora_generated}/copyright ${skivora_generated}/changelog.gz
                ${skivora_generated}/README ${PROJECT_SOURCE_DIR}/THIRD_PARTY_NOTICES.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SKIVORA_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION education)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Whatever the executable links (XCB, xkbcommon, the C++ runtime), found by
  # dpkg-shlibdeps, so the dependencies follow the build.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Skivora opens one fixed-size window with a white 394 x 375 client area
(the inside of a 400 x 400 window). While the left mouse button is held
down, it draws a rubber-band line from where the button went down to the
cursor, one pixel at a time with an integer line rasteriser, in a new random
colour every frame, and shows the coordinates of both ends. Esc, X, F9 or F12
ends it. On a HiDPI screen each pixel is shown as a whole-number square.
.
It is a small Win32 program that runs here on its own implementation of the
Win32 calls it makes, over X11.")
endif()

include(CPack)
