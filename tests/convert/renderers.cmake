# The Word and WordPad renderers and the Word start-up check, against a scripted "Word.Application".
add_library(fakeword STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeWord.h ${CMAKE_CURRENT_LIST_DIR}/FakeWord.cpp)
target_include_directories(fakeword PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR})
target_link_libraries(fakeword PUBLIC platform PRIVATE velmorin_warnings)

add_app_test(NAME test_renderers SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestRenderers.cpp
             LIBS convert fakeword testfakes LABELS gui)
add_app_test(NAME test_word_check SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestWordCheck.cpp
             LIBS convert fakeword testfakes LABELS gui)

# The program with a run started at once, for the tests that end it from outside.
add_executable(velmorin-runner ${CMAKE_CURRENT_LIST_DIR}/VelmorinRunner.cpp)
target_link_libraries(velmorin-runner PRIVATE app platform_linux testfakes velmorin_warnings)
target_compile_definitions(velmorin-runner PRIVATE VELMORIN_BIN_DIR="${VELMORIN_BIN_DIR}")
set_target_properties(velmorin-runner PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(velmorin-runner velmorin_resources)

# A stand-in for soffice whose start hangs.
add_executable(mute-office ${CMAKE_CURRENT_LIST_DIR}/MuteOffice.cpp)
target_link_libraries(mute-office PRIVATE velmorin_warnings)
set_target_properties(mute-office PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOMOC OFF)

# The real office, the companion PDF printer and the WordPad stand-in.
add_app_test(NAME test_office_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestOfficeE2E.cpp
             LIBS app platform_linux testfakes LABELS e2e TIMEOUT 900 AS_E2E_USER)
add_dependencies(test_office_e2e velmorin-wordpad velmorin-office-uno velmorin-office-guard velmorin-printer-guard
                 velmorin-runner mute-office)
target_compile_definitions(test_office_e2e PRIVATE VELMORIN_RUNNER="$<TARGET_FILE:velmorin-runner>"
                           MUTE_OFFICE="$<TARGET_FILE:mute-office>")
# Prints to the shared queue and its user's HKEY_CURRENT_USER file.
set_tests_properties(test_office_e2e PROPERTIES RESOURCE_LOCK tamberlyn_pdf_writer)
# A failing PDF wait may run past Qt Test's five-minute watchdog before it reports.
set_property(TEST test_office_e2e APPEND PROPERTY ENVIRONMENT QTEST_FUNCTION_TIMEOUT=800000)

# A gone office's group is not signalled: takes a process id, which needs root; starts an office, prints nothing.
add_app_test(NAME test_office_group_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestOfficeGroupE2E.cpp
             LIBS platform_linux LABELS e2e)
add_dependencies(test_office_group_e2e velmorin-office-uno velmorin-office-guard)
