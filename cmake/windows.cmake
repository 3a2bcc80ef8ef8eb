# Windows: the program over the real user32, gdi32 and kernel32, started by the
# toolchain's own start-up code for GUI programs, which calls WinMain.
#
# The program's objects go straight into the executable: WinMain lives in the
# program library, and GNU ld would meet the start-up code's reference to it
# only after it had already passed over the archive.
add_executable(skivora WIN32 $<TARGET_OBJECTS:skivora_program>)
target_link_libraries(skivora PRIVATE user32 gdi32)
skivora_warnings(skivora)
# No link time in the PE header, so that building one commit twice gives the
# same bytes.
if(MINGW)
  target_link_options(skivora PRIVATE -Wl,--no-insert-timestamp)
endif()
# build/<preset>/skivora.exe with every generator; the generator expression
# keeps multi-configuration generators from adding a folder per configuration.
set_target_properties(skivora PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<1:${PROJECT_BINARY_DIR}>)

# PlotLine timed on the real GDI, for the benchmarks side by side.
if(NOT DEFINED SKIVORA_BENCH OR SKIVORA_BENCH)
  include(${PROJECT_SOURCE_DIR}/bench/windows.cmake)
endif()

if(SKIVORA_TESTS)
  enable_testing()
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_HOST_WIN32 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    # Cross-built test programs run under Wine, each in a prefix and display
    # of its own, set up by the desktop tests' Wine launcher. Debian's
    # python3-xlib belongs to the system's Python.
    find_program(SKIVORA_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
    find_program(SKIVORA_SYSTEM_PYTHON3 python3 REQUIRED)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_COMMAND} -E env PYTHONPATH=${PROJECT_SOURCE_DIR}/tests
        ${SKIVORA_SYSTEM_PYTHON3} -m desktop.wine run)
  endif()
  add_subdirectory(tests/windows)
endif()
