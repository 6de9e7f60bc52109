# The Word and WordPad renderers and the Word start-up check, against a scripted "Word.Application".
add_library(fakeword STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeWord.h ${CMAKE_CURRENT_LIST_DIR}/FakeWord.cpp)
target_include_directories(fakeword PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR})
target_link_libraries(fakeword PUBLIC platform PRIVATE velmorin_warnings)

add_app_test(NAME test_renderers SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestRenderers.cpp
             LIBS convert fakeword testfakes LABELS gui)
add_app_test(NAME test_word_check SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestWordCheck.cpp
             LIBS convert fakeword testfakes LABELS gui)

# The real office, the companion PDF printer and the WordPad stand-in.
add_app_test(NAME test_office_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestOfficeE2E.cpp
             LIBS convert platform_linux_office platform_linux_cups platform_linux_core testfakes LABELS e2e
             TIMEOUT 900)
add_dependencies(test_office_e2e velmorin-wordpad velmorin-office-uno)
# A failing PDF wait may run past Qt Test's five-minute watchdog before it reports.
set_property(TEST test_office_e2e APPEND PROPERTY ENVIRONMENT QTEST_FUNCTION_TIMEOUT=800000)
