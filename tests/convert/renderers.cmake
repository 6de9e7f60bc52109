# The Word and WordPad renderers and the Word start-up check, against a scripted "Word.Application".
add_library(fakeword STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeWord.h ${CMAKE_CURRENT_LIST_DIR}/FakeWord.cpp)
target_include_directories(fakeword PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR})
target_link_libraries(fakeword PUBLIC platform PRIVATE velmorin_warnings)

add_app_test(NAME test_renderers SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestRenderers.cpp
             LIBS convert fakeword testfakes LABELS gui)
add_app_test(NAME test_word_check SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestWordCheck.cpp
             LIBS convert fakeword testfakes LABELS gui)
