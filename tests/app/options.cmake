# The output location options of the main window.
add_app_test(NAME test_output_options
    SOURCES TestOutputOptions.cpp StartupFakes.h
    LIBS app testfakes
    LABELS gui)
