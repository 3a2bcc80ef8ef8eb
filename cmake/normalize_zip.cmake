# Run by CPack once it has written the zip: strip-nondeterminism (Debian's
# tool for just this) sorts its entries, gives each the time SOURCE_DATE_EPOCH
# names and drops the file system's extra times and owners, so that two
# builds of one commit give the same bytes. CPack adds files in whatever order
# the file system lists them, with their access and change times.
find_program(SKIVORA_STRIP_NONDETERMINISM strip-nondeterminism REQUIRED)
string(TIMESTAMP epoch "%s" UTC)  # SOURCE_DATE_EPOCH when set
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    execute_process(COMMAND "${SKIVORA_STRIP_NONDETERMINISM}" --type zip --timestamp "${epoch}"
                            "${package}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
