# The folder scan: its rules, the Linux file system behind it, and the button that runs it.
add_app_test(NAME test_folder_scan
    SOURCES TestFolderScan.cpp ScanFileSystem.h ScanTree.h
    LIBS filelist platform_linux_files testfakes
    LABELS unit)
add_app_test(NAME test_scan_button
    SOURCES TestScanButton.cpp ScanFileSystem.h ScanTree.h
    LIBS app platform_linux_files testfakes
    LABELS gui)
