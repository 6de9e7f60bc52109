# The window's start without a display (runs the program itself).
add_app_test(NAME test_display_check
    SOURCES TestDisplayCheck.cpp
    LIBS app
    LABELS unit)
add_dependencies(test_display_check velmorin)
