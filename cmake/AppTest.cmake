# add_app_test(NAME name SOURCES ... LIBS ... LABELS ... [TIMEOUT s] [AS_E2E_USER])
# One Qt Test executable and its CTest entry, on Qt's offscreen platform. AS_E2E_USER: a test that prints through
# the PDF printer, which takes no jobs of root, runs as the throwaway ordinary user of tests/printer/e2e-user.sh when
# ctest runs as root.
function(add_app_test)
    cmake_parse_arguments(T "AS_E2E_USER" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    add_dependencies(${T_NAME} velmorin_resources)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test velmorin_warnings)
    target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${T_NAME} PRIVATE
        VELMORIN_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
        VELMORIN_BIN_DIR="${VELMORIN_BIN_DIR}"
        VELMORIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(T_AS_E2E_USER)
        add_test(NAME ${T_NAME} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/printer/e2e-user.sh run $<TARGET_FILE:${T_NAME}>)
        set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED e2e_user)
    else()
        add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT})
endfunction()
