# velmorin --export as ordinary users type it, with the real office, cupsd and the companion printer.
add_app_test(NAME test_command_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestCommandE2E.cpp
             LIBS platform_linux_cups Qt6::Core LABELS e2e TIMEOUT 1800)
add_dependencies(test_command_e2e velmorin)
# Prints to the shared queue.
set_tests_properties(test_command_e2e PROPERTIES RESOURCE_LOCK tamberlyn_pdf_writer)
