# --help and --version of the real program.
add_app_test(NAME test_command_line SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestCommandLine.cpp LIBS Qt6::Core LABELS unit)
target_compile_definitions(test_command_line PRIVATE VELMORIN_VERSION="${PROJECT_VERSION}")
add_dependencies(test_command_line velmorin)
