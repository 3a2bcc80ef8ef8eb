# What `cmake --install` puts where: on Linux what the Debian package holds
# (debian/rules builds it with debhelper, which adds the copyright file and
# the changelogs), for the Windows build the zip CPack makes of it.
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
  # Which source tarball the GPL's offer is, beside the licence texts.
  configure_file(${skivora_packaging}/SOURCE-web.in ${skivora_generated}/SOURCE.txt @ONLY)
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
    COMMAND ${CMAKE_COMMAND} -E copy ${skivora_generated}/SOURCE.txt ${site}/licences/SOURCE.txt
    COMMAND ${CMAKE_COMMAND} -DSITE=${site} -P ${PROJECT_SOURCE_DIR}/cmake/page_worker.cmake
    COMMENT "Putting the page's files in ${site}"
    VERBATIM)
  add_dependencies(skivora_site skivora)
  return()
endif()

# A umask of 077 or 002 on the packaging machine must not leak into the
# package's folders.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_PACKAGE_NAME skivora)
  set(CPACK_PACKAGE_VENDOR "${SKIVORA_AUTHORS}")
  set(CPACK_PACKAGE_CONTACT "${SKIVORA_AUTHORS} <${SKIVORA_EMAIL}>")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draw a line pixel by pixel with the mouse")
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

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
  include(CPack)
else()
  include(GNUInstallDirs)
  # Stripped, with its debug symbols kept apart, by dh_strip.
  install(TARGETS skivora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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

  # Debian wants the manual page compressed without a name or time stamp, so
  # that rebuilding gives the same bytes. configure_file makes CMake re-run
  # this when its source changes.
  configure_file(${skivora_packaging}/skivora.1.in ${skivora_generated}/skivora.1 @ONLY)
  execute_process(COMMAND gzip -9n -c ${skivora_generated}/skivora.1
                  OUTPUT_FILE ${skivora_generated}/skivora.1.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${skivora_generated}/skivora.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The notice the copyright file (debian/copyright) points to stays beside
  # it. The README is the user's, not the developers' (whose links lead
  # nowhere here).
  configure_file(${skivora_packaging}/README.in ${skivora_generated}/README @ONLY)
  install(FILES ${skivora_generated}/README ${PROJECT_SOURCE_DIR}/THIRD_PARTY_NOTICES.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
