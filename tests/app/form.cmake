add_app_test(NAME test_form1 SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestForm1.cpp LIBS app testfakes LABELS gui)
