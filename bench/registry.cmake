# The hive reader against hostile 1 MB files; run it by hand: ninja bench_registry && bin/bench_registry
add_executable(bench_registry ${CMAKE_CURRENT_LIST_DIR}/registry_bench.cpp)
target_link_libraries(bench_registry PRIVATE registry_file velmorin_warnings)
set_target_properties(bench_registry PROPERTIES EXCLUDE_FROM_ALL TRUE AUTOMOC OFF)
