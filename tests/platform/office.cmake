# The environment the office is started with.
add_app_test(NAME test_office_environment SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestOfficeEnvironment.cpp
             LIBS platform_linux_office LABELS unit)
