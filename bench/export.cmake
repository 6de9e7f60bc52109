# Drives the export run through the window, with the real parts, for bench/export_bench.sh.
add_executable(bench_export ${CMAKE_CURRENT_LIST_DIR}/BenchExport.cpp)
target_link_libraries(bench_export PRIVATE app platform_linux testfakes velmorin_warnings)
target_include_directories(bench_export PRIVATE ${PROJECT_SOURCE_DIR}/tests)
