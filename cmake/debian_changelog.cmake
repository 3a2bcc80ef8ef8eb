# debian/changelog is made from NEWS, and committed, since a source package
# is built from what is in the tree:
#   cmake -P cmake/debian_changelog.cmake              writes it again
#   cmake -DCHECK=ON -P cmake/debian_changelog.cmake   fails when it is not
#                                                      what NEWS makes (a test)
cmake_minimum_required(VERSION 3.25)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include(${root}/packaging/project.cmake)
include(${root}/cmake/news.cmake)
skivora_read_news(${root}/NEWS)

set(made "${CMAKE_CURRENT_BINARY_DIR}/changelog-from-news")
skivora_write_debian_changelog("${made}" ${SKIVORA_COMMAND} "${SKIVORA_AUTHORS} <${SKIVORA_EMAIL}>"
                               ${SKIVORA_DEBIAN_REVISION})
if(CHECK)
  file(READ "${made}" want)
  file(READ "${root}/debian/changelog" have)
  file(REMOVE "${made}")
  if(NOT want STREQUAL have)
    message(FATAL_ERROR "debian/changelog is not what NEWS makes: "
                        "run cmake -P cmake/debian_changelog.cmake and commit it")
  endif()
else()
  file(RENAME "${made}" "${root}/debian/changelog")
endif()
