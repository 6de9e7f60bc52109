# The registry store, printer steering, the start-up printer check and the companion PDF printer.
find_package(Cups REQUIRED)

add_app_test(NAME TestRegistryFile SOURCES TestRegistryFile.cpp LIBS registry_file Qt6::Core LABELS unit)

# Writes one hive value over and over, for the reader of TestFileRegistryStore in another process.
add_executable(registry_writer RegistryWriter.cpp)
target_link_libraries(registry_writer PRIVATE registry_store velmorin_warnings)
set_target_properties(registry_writer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_app_test(NAME TestFileRegistryStore SOURCES TestFileRegistryStore.cpp
             LIBS registry_store convert testfakes LABELS unit)
target_compile_definitions(TestFileRegistryStore PRIVATE REGISTRY_WRITER="$<TARGET_FILE:registry_writer>")
add_dependencies(TestFileRegistryStore registry_writer velmorin-reg)

add_app_test(NAME TestPrinterSteering SOURCES TestPrinterSteering.cpp
             LIBS convert platform_linux_cups testfakes LABELS unit)

add_app_test(NAME TestPrinterCheck SOURCES TestPrinterCheck.cpp LIBS app testfakes LABELS unit)

add_app_test(NAME TestPdfPrinterE2E SOURCES TestPdfPrinterE2E.cpp PrinterE2E.h
             LIBS platform_linux_cups registry_store convert Cups::Cups LABELS e2e TIMEOUT 600)
add_dependencies(TestPdfPrinterE2E cpw2)

add_app_test(NAME TestCupsPrinters SOURCES TestCupsPrinters.cpp LIBS platform_linux_cups LABELS unit)
# Every test that prints shares the queue and root's HKEY_CURRENT_USER file: never run two at once.
set_tests_properties(TestPdfPrinterE2E PROPERTIES RESOURCE_LOCK tamberlyn_pdf_writer)

add_app_test(NAME TestPrinterUsersE2E SOURCES TestPrinterUsersE2E.cpp PrinterE2E.h
             LIBS platform_linux_cups registry_store convert Cups::Cups LABELS e2e TIMEOUT 600)
add_dependencies(TestPrinterUsersE2E cpw2)
set_tests_properties(TestPrinterUsersE2E PROPERTIES RESOURCE_LOCK tamberlyn_pdf_writer)

# The backend's own refusals, run directly: no queue, no scheduler.
add_app_test(NAME TestPrinterBackend SOURCES TestPrinterBackend.cpp LIBS Qt6::Core LABELS unit)
target_compile_definitions(TestPrinterBackend PRIVATE CPW2="$<TARGET_FILE:cpw2>")
add_dependencies(TestPrinterBackend cpw2)

# Adds and removes throwaway queues and changes the default printer: shares the lock of the printing tests.
add_app_test(NAME TestDefaultPrinterE2E SOURCES TestDefaultPrinterE2E.cpp
             LIBS convert platform_linux_cups testfakes LABELS e2e)
set_tests_properties(TestDefaultPrinterE2E PROPERTIES RESOURCE_LOCK tamberlyn_pdf_writer)
add_dependencies(TestDefaultPrinterE2E velmorin-printer-guard)
