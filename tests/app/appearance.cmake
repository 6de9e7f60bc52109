# The skin and the application title.
add_app_test(NAME test_appearance
    SOURCES TestAppearance.cpp StartupFakes.h
    LIBS app testfakes
    LABELS gui)
