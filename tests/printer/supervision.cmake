# The printing system stopped or restarted under a run: calls fail within their limit, the window goes on, the run
# goes on. Stops and restarts the shared cupsd: shares the lock of the printing tests.
# The runs print as the ordinary user of the e2e_user fixture, through the real command line.
add_app_test(NAME TestPrintingSystemE2E SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestPrintingSystemE2E.cpp
             LIBS convert platform_linux LABELS e2e TIMEOUT 900)
set_tests_properties(TestPrintingSystemE2E PROPERTIES RESOURCE_LOCK tamberlyn_pdf_writer FIXTURES_REQUIRED e2e_user)
add_dependencies(TestPrintingSystemE2E velmorin velmorin-office-uno velmorin-office-guard velmorin-printer-guard)
