# The sample files: recording, loading and the scramble pair.
add_app_test(NAME test_samples
    SOURCES TestSamples.cpp StartupFakes.h
    LIBS app platform_linux_files testfakes
    LABELS gui)
