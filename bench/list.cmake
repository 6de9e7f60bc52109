# ListHasItem and appending on a list of 100 000 entries.
add_executable(bench_list ${CMAKE_CURRENT_LIST_DIR}/BenchList.cpp)
target_link_libraries(bench_list PRIVATE filelist velmorin_warnings)
