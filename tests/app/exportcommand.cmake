# velmorin --export in this process: arguments, exit statuses, reports, shards.
add_app_test(NAME test_export_command SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestExportCommand.cpp LIBS app testfakes
             LABELS unit)
