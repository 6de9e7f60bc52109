# ninja bench_office_run: office start-up and seconds per document behind "Word.Application", the worker hand-off
# per call, and the window's event latency while the office works on a 300-page document.
add_executable(bench_office ${CMAKE_CURRENT_LIST_DIR}/office_bench.cpp)
target_link_libraries(bench_office PRIVATE convert platform_linux_office platform_linux_cups registry_store platform_linux_core
                                           Qt6::Core velmorin_warnings)
target_compile_definitions(bench_office PRIVATE VELMORIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(bench_office velmorin-office-uno velmorin-office-guard)
add_custom_target(bench_office_run COMMAND bench_office USES_TERMINAL)
