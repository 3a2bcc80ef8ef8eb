# The Windows benchmark: PlotLine into a real window DC (Wine's GDI when
# cross-built), beside the same plain loops as on Linux. Included from
# cmake/windows.cmake; bench/run_all.sh runs it.
add_executable(plot_line_bench_win
  ${CMAKE_CURRENT_LIST_DIR}/windows/plot_line_bench_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_call.cpp)
target_include_directories(plot_line_bench_win PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(plot_line_bench_win PRIVATE skivora_program)
skivora_warnings(plot_line_bench_win)
set_target_properties(plot_line_bench_win PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                     $<1:${PROJECT_BINARY_DIR}/bench>)
