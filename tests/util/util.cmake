add_app_test(NAME test_paths SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestPaths.cpp LIBS util LABELS unit)
add_app_test(NAME test_wait SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestWait.cpp LIBS util testfakes LABELS gui)
add_app_test(NAME test_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestSettings.cpp
             LIBS util testfakes platform_linux_core LABELS unit)
add_app_test(NAME test_errortrap SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestErrorTrap.cpp LIBS util testfakes LABELS unit)
