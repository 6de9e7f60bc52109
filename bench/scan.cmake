# Benchmark of the folder scan against find(1); run it by hand: ninja bench_scan && bin/bench_scan
add_executable(bench_scan scan_bench.cpp)
target_link_libraries(bench_scan PRIVATE filelist platform_linux_files velmorin_warnings)
set_target_properties(bench_scan PROPERTIES EXCLUDE_FROM_ALL TRUE)
