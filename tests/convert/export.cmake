add_app_test(NAME test_export_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestExportRun.cpp LIBS app testfakes LABELS gui
             TIMEOUT 600)
add_app_test(NAME test_job_handshake SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestJobHandshake.cpp LIBS convert testfakes
             LABELS unit)
