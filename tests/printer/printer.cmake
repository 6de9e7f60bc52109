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

# The ordinary user that end-to-end tests print as when ctest runs as root (the printer takes no jobs of root):
# made before the first test that needs it and removed after the last.
add_test(NAME e2e_user_add COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e-user.sh add ${CMAKE_BINARY_DIR})
add_test(NAME e2e_user_remove COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e-user.sh remove)
set_tests_properties(e2e_user_add PROPERTIES FIXTURES_SETUP e2e_user LABELS e2e)
set_tests_properties(e2e_user_remove PROPERTIES FIXTURES_CLEANUP e2e_user LABELS e2e)

# Runs as root (it mounts a small file system) and prints as the ordinary user above.
add_app_test(NAME TestPdfPrinterE2E SOURCES TestPdfPrinterE2E.cpp PrinterE2E.h
             LIBS platform_linux_cups registry_store convert Cups::Cups LABELS e2e TIMEOUT 900)
add_dependencies(TestPdfPrinterE2E cpw2)
target_compile_definitions(TestPdfPrinterE2E PRIVATE E2E_USER_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/e2e-user.sh")
# Every test that prints shares the queue and its users' HKEY_CURRENT_USER files: never run two at once.
set_tests_properties(TestPdfPrinterE2E PROPERTIES RESOURCE_LOCK tamberlyn_pdf_writer FIXTURES_REQUIRED e2e_user)

add_app_test(NAME TestCupsPrinters SOURCES TestCupsPrinters.cpp LIBS platform_linux_cups LABELS unit)

# What one user can learn of the jobs from the scheduler, run as that user by TestPrinterUsersE2E.
add_executable(job_spy JobSpy.cpp)
target_link_libraries(job_spy PRIVATE Cups::Cups velmorin_warnings)
set_target_properties(job_spy PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

add_app_test(NAME TestPrinterUsersE2E SOURCES TestPrinterUsersE2E.cpp PrinterE2E.h
             LIBS platform_linux_cups registry_store convert Cups::Cups LABELS e2e TIMEOUT 600)
add_dependencies(TestPrinterUsersE2E cpw2 job_spy)
target_compile_definitions(TestPrinterUsersE2E PRIVATE JOB_SPY="$<TARGET_FILE:job_spy>")
set_tests_properties(TestPrinterUsersE2E PROPERTIES RESOURCE_LOCK tamberlyn_pdf_writer)

# Which PDF path a job is for, decided from the run's marker and values.
add_app_test(NAME TestJobBinding SOURCES TestJobBinding.cpp LIBS cpw2_parts Qt6::Core LABELS unit)

# The backend's own refusals, run directly: no queue, no scheduler.
add_app_test(NAME TestPrinterBackend SOURCES TestPrinterBackend.cpp LIBS Qt6::Core LABELS unit)
target_compile_definitions(TestPrinterBackend PRIVATE CPW2="$<TARGET_FILE:cpw2>")
add_dependencies(TestPrinterBackend cpw2)

# Adds and removes throwaway queues and changes the default printer: shares the lock of the printing tests.
add_app_test(NAME TestDefaultPrinterE2E SOURCES TestDefaultPrinterE2E.cpp
             LIBS convert platform_linux_cups testfakes LABELS e2e)
set_tests_properties(TestDefaultPrinterE2E PROPERTIES RESOURCE_LOCK tamberlyn_pdf_writer)
add_dependencies(TestDefaultPrinterE2E velmorin-printer-guard)
