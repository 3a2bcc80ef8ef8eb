# Writes into the site's service worker (SITE/sw.js) the list of every other
# file of the site with its SHA-256, and the build's name: a hash of that list
# and of the worker itself. The worker caches exactly what ships, checks each
# file against its hash and keeps one build as a whole; a new build is a new
# sw.js, which is what the browser compares to find an update.
# usage: cmake -DSITE=folder -P cmake/page_worker.cmake   (again on a changed
# folder, it writes the list anew)
if(NOT IS_DIRECTORY "${SITE}" OR NOT EXISTS "${SITE}/sw.js")
  message(FATAL_ERROR "page_worker.cmake: SITE=${SITE} holds no sw.js")
endif()

set(begin "// <build>")
set(end "// </build>")
file(READ "${SITE}/sw.js" worker)
string(FIND "${worker}" "${begin}" at_begin)
string(FIND "${worker}" "${end}" at_end)
if(at_begin LESS 0 OR at_end LESS at_begin)
  message(FATAL_ERROR "page_worker.cmake: ${SITE}/sw.js has no ${begin} ... ${end} block")
endif()
string(SUBSTRING "${worker}" 0 ${at_begin} head)
string(SUBSTRING "${worker}" ${at_end} -1 tail)

file(GLOB_RECURSE names LIST_DIRECTORIES false RELATIVE "${SITE}" "${SITE}/*")
list(REMOVE_ITEM names sw.js)
list(SORT names)
set(entries "")
set(summary "${head}${tail}")
foreach(name IN LISTS names)
  if(name MATCHES "[\"\\\\]")
    message(FATAL_ERROR "page_worker.cmake: a file name the worker cannot list: ${name}")
  endif()
  file(SHA256 "${SITE}/${name}" digest)
  string(APPEND entries "  \"${name}\": \"${digest}\",\n")
  string(APPEND summary "${name} ${digest}\n")
endforeach()
string(REGEX REPLACE ",\n$" "\n" entries "${entries}")
string(SHA256 build "${summary}")

file(WRITE "${SITE}/sw.js" "${head}${begin} written by cmake/page_worker.cmake
var BUILD = \"${build}\";
var FILES = {
${entries}};
${tail}")
