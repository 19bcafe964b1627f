# The Windows programs that the Wine tests run: the contract tests and the small programs beside the
# launcher. Both Windows builds include this file, and the 32-bit one leaves out what its stage
# does not run.
include(${PROJECT_SOURCE_DIR}/tests/gtest_port/gtest.cmake)
set(programs ${PROJECT_SOURCE_DIR}/tests/wine)
set(contract ${PROJECT_SOURCE_DIR}/tests/contract)

# The seam's contract tests against the real Win32 calls.
add_executable(launch_contract_tests
  ${contract}/contract_main.cpp ${contract}/contract_tests.cpp ${contract}/real_world.cpp)
target_include_directories(launch_contract_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(launch_contract_tests PRIVATE launch_core launch_platform ${GTEST})
launch_warnings(launch_contract_tests)

# launchcheck's seam's contract tests against its real Win32 calls.
add_executable(launch_check_contract_tests ${contract}/check_contract_main.cpp
  ${contract}/check_contract_tests.cpp ${contract}/check_real_world.cpp)
target_include_directories(launch_check_contract_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(launch_check_contract_tests PRIVATE launch_check_platform ${GTEST} version
                                                            user32)
launch_warnings(launch_check_contract_tests)
# The contract tests' own code, like GoogleTest's, is not optimised either; what they test, the
# product's libraries, keeps the product's options.
target_compile_options(launch_contract_tests PRIVATE -O0)
target_compile_options(launch_check_contract_tests PRIVATE -O0)
# Windows' and GoogleTest's headers, compiled once for both programs' six files: the 64-bit build
# spent 18 s of processor time on those files, 12.5 s with them precompiled (the header included).
# Two of the files do not include Windows' headers themselves; they compile with them all the same.
target_precompile_headers(launch_contract_tests PRIVATE <windows.h> <gtest/gtest.h> <string>
                          <map> <functional> <algorithm> <vector> <cstring>)
target_precompile_headers(launch_check_contract_tests REUSE_FROM launch_contract_tests)
# And each program's three files compile as one, as the unit tests do: apart, each compiled again
# the inline code and templates it used (GoogleTest's, the standard library's), 7 s of processor
# time for both programs in the 64-bit build, 4.9 s as one file each.
set_target_properties(launch_contract_tests launch_check_contract_tests PROPERTIES
                      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)

# A planted process-status library, and a program that loads it by its bare name as a control.
add_library(planted_psapi SHARED ${programs}/planted_psapi.cpp)
set_target_properties(planted_psapi PROPERTIES OUTPUT_NAME PSAPI PREFIX "" SUFFIX ".DLL")
add_executable(load_by_bare_name WIN32 ${programs}/load_by_bare_name.cpp)
# Reports the version record, from which the version matrix derives what must happen.
add_executable(version_probe WIN32 ${programs}/version_probe.cpp)
# Sets a prefix's settings in the registry (the version it reports, say).
add_executable(set_value WIN32 ${programs}/set_value.cpp)
# The starter every run goes through; a program that crashes, for the evidence's own test; one
# that holds a file open without sharing; one that clicks OK in a message box.
add_executable(exec_raw WIN32 ${programs}/exec_raw.cpp)
add_executable(crash WIN32 ${programs}/crash.cpp)
add_executable(hold_file WIN32 ${programs}/hold_file.cpp)
add_executable(press_ok WIN32 ${programs}/press_ok.cpp)
# Reads launch.exe's manifest through Windows' own activation-context API.
add_executable(manifest_probe ${programs}/manifest_probe.cpp)
# The launcher with a fault planted, which launchcheck's self-test must catch on the right item.
add_executable(planted_faults WIN32 ${programs}/planted_faults.cpp)
# An installer that shows its wizard and waits for a person, for the trace's watch.
add_executable(wizard WIN32 ${programs}/wizard.cpp)
# The example wrapper packagers build as Setup.exe (it is C, for any compiler they have), built as
# the release's README says and run by the tests; it lands as wrapper/Setup.exe.
enable_language(C)
add_executable(setup_wrapper WIN32 ${PROJECT_SOURCE_DIR}/examples/setup_wrapper.c)
set_target_properties(setup_wrapper PROPERTIES OUTPUT_NAME Setup
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/wrapper)
target_compile_options(setup_wrapper PRIVATE -Os -Wall -Wextra -Werror)
target_link_options(setup_wrapper PRIVATE -s)
target_link_libraries(planted_faults PRIVATE launch_core launch_platform)
foreach(tool planted_psapi load_by_bare_name version_probe set_value exec_raw crash hold_file
             press_ok manifest_probe planted_faults wizard)
  launch_warnings(${tool})
  # Windows' headers precompiled (CMakeLists.txt), for all but the library: built with its
  # export macro defined, it cannot share them.
  if(NOT tool STREQUAL planted_psapi)
    precompiled_windows_headers(${tool})
  endif()
endforeach()
