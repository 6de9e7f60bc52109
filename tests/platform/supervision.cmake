# How the program ends when it is told to, and its office's worker threads at the end.
add_executable(exit-signals-probe ${CMAKE_CURRENT_LIST_DIR}/ExitSignalsProbe.cpp)
target_link_libraries(exit-signals-probe PRIVATE platform_linux_core velmorin_warnings)
set_target_properties(exit-signals-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_app_test(NAME test_exit_signals SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestExitSignals.cpp LIBS Qt6::Core
             LABELS unit)
target_compile_definitions(test_exit_signals PRIVATE EXIT_SIGNALS_PROBE="$<TARGET_FILE:exit-signals-probe>")
add_dependencies(test_exit_signals exit-signals-probe)
