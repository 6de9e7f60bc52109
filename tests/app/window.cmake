# The window for the keyboard and the desktop: keys, focus, size, the check box, the command line's files.
add_app_test(NAME test_window
    SOURCES TestWindow.cpp StartupFakes.h
    LIBS app testfakes
    LABELS gui)
