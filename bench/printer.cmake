# ninja bench_printer: seconds per one-page PDF job and PostScript job through the PDF printer queue.
add_custom_target(bench_printer
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/printer_bench.sh ${CMAKE_BINARY_DIR}
    DEPENDS velmorin-reg
    USES_TERMINAL)
