# The office's worker threads: let go when a call hangs, never waited for at exit.
add_executable(worker-exit-probe ${CMAKE_CURRENT_LIST_DIR}/WorkerExitProbe.cpp)
target_link_libraries(worker-exit-probe PRIVATE convert velmorin_warnings)
set_target_properties(worker-exit-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_app_test(NAME test_automation_worker SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestAutomationWorker.cpp LIBS convert ${CMAKE_DL_LIBS}
             LABELS unit)
target_compile_definitions(test_automation_worker PRIVATE WORKER_EXIT_PROBE="$<TARGET_FILE:worker-exit-probe>")
add_dependencies(test_automation_worker worker-exit-probe)
