# The printing system stopped or restarted under a run: calls fail within their limit, the window goes on, the run
# goes on. Stops and restarts the shared cupsd: shares the lock of the printing tests.
add_app_test(NAME TestPrintingSystemE2E SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestPrintingSystemE2E.cpp
             LIBS app platform_linux testfakes LABELS e2e TIMEOUT 900)
set_tests_properties(TestPrintingSystemE2E PROPERTIES RESOURCE_LOCK tamberlyn_pdf_writer)
add_dependencies(TestPrintingSystemE2E velmorin-office-uno velmorin-office-guard velmorin-printer-guard)
