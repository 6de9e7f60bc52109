add_app_test(NAME test_filelist SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestFileList.cpp LIBS app testfakes platform_linux_core LABELS gui)
