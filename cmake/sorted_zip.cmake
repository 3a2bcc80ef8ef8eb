# Run by CPack once it has written the zip: writes it again with Info-ZIP,
# its entries in sorted order, each with the time SOURCE_DATE_EPOCH names and
# nothing else of the file system's. CPack adds files in whatever order the
# file system lists them and stores their access and change times too, so two
# builds of one commit would differ.
find_program(SKIVORA_ZIP zip REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
  get_filename_component(folder "${CPACK_TEMPORARY_DIRECTORY}" NAME)
  # GLOB sorts what it finds; TIMESTAMP reads SOURCE_DATE_EPOCH when set.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${top}" "${top}/${folder}/*")
  string(TIMESTAMP epoch "%s" UTC)
  execute_process(COMMAND touch -d "@${epoch}" ${files} WORKING_DIRECTORY "${top}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${package}")
  # -X: no owner or extra times; -D: no folder entries. Zip times are local
  # times, so the zone is fixed.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${SKIVORA_ZIP}" -q -X -D -9
                          "${package}" ${files}
                  WORKING_DIRECTORY "${top}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
