# Run by CPack once it has written the zip: writes it again with its entries
# in sorted order, each stamped with SOURCE_DATE_EPOCH. CPack adds files in
# whatever order the file system lists them, which differs between file
# systems, so two builds of one commit could differ.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
  get_filename_component(folder "${CPACK_TEMPORARY_DIRECTORY}" NAME)
  # GLOB sorts what it finds; TIMESTAMP reads SOURCE_DATE_EPOCH when set.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${top}" "${top}/${folder}/*")
  string(TIMESTAMP mtime "%Y-%m-%d %H:%M:%S UTC" UTC)
  file(REMOVE "${package}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${package}" --format=zip
                          "--mtime=${mtime}" -- ${files}
                  WORKING_DIRECTORY "${top}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
