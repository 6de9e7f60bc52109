add_app_test(NAME test_export_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestExportE2E.cpp
             LIBS app platform_linux testfakes LABELS e2e TIMEOUT 1200 AS_E2E_USER)
# Prints to the shared queue and its user's HKEY_CURRENT_USER file.
set_tests_properties(test_export_e2e PROPERTIES RESOURCE_LOCK tamberlyn_pdf_writer)
