# Every variable the tests read from their environment, declared here once with what it is; each
# stage's CMakeLists gives the values of its build through test_environment(), which refuses a
# name not declared here. ctest hands a test all of them, so a test run by hand needs only ctest:
#   ctest --test-dir build/win64 -R '^wine_test_wait$' --output-on-failure
# (its fixtures, the prefix template and the prefix's stop, run with it). To run a test script
# without ctest, `ctest --test-dir build/<preset> -R '^NAME$' --show-only=json-v1` shows its
# command, folder and environment.
set(LAUNCH_TEST_VARIABLES
  # The programs under test: the launcher and launchcheck of the stage's build, and the version
  # both must report.
  LAUNCH_EXE LAUNCHCHECK_EXE LAUNCH_VERSION
  # The build folder (where a test keeps what it made) and the source tree (the release's copies).
  LAUNCH_BUILD_DIR LAUNCH_SOURCE_DIR
  # The stand-in installer (the demo's Setup.exe) of the prefix's width; beside it in the WOW64
  # prefix, the 32-bit one; the NSIS-built demo installer, and the same built as most installers
  # are (it knows only its engine's silent switch, /S); the example wrapper that gives it that.
  SETUP_EXE SETUP32_EXE NSIS_SETUP_EXE NSIS_OWN_SWITCH_EXE SETUP_WRAPPER_EXE
  # Test programs: the starter every Wine run goes through (it reads the whole exit code); the
  # program that makes the prefix's settings in the registry; the probes that ask Windows the
  # version record and a manifest; a planted process-status library and a control that loads it
  # by its bare name; a program that holds a file open; one that crashes; one that clicks OK in a
  # box; the launcher with faults planted; an installer whose wizard waits for a person.
  EXEC_RAW SET_VALUE VERSION_PROBE MANIFEST_PROBE PLANTED_PSAPI LOAD_BY_BARE_NAME HOLD_FILE CRASH
  PRESS_OK PLANTED_FAULTS WIZARD_EXE
  # Whether the contract tests' process runs under WOW64 (1 or 0): the stage says it, the test
  # does not guess it.
  LAUNCH_CONTRACT_WOW64
  # Wine: the loader of the prefix's width (the 64-bit one unless named), the prefix's kind
  # (win32 for a pure 32-bit one), the locale's time zone (a contract case needs one other than
  # UTC), and whether a program is run on a virtual display of its own.
  WINE_HELPER_LOADER WINEARCH TZ LAUNCH_PROGRAM_DISPLAY
  # The shipped binary's checks: its linker map, the objdump of its toolchain.
  LAUNCH_MAP OBJDUMP
  # The release: the CycloneDX validator that scripts/setup.sh installs.
  LAUNCH_SBOM_VALIDATOR
  # Python: no bytecode in the source tree; the harness on the path.
  PYTHONDONTWRITEBYTECODE PYTHONPATH)
# Set by the Wine stages' functions themselves (cmake/wine_tests.cmake), per test: WINEPREFIX,
# the test's own prefix; WINE_TEMPLATE, the template it copies; LAUNCH_TEST_PART, a test's share
# of a script that runs in parts. A Wine run may be given longer than its default 300 s with
# WINE_RUN_TIMEOUT_S.

# test_environment(OUT NAME VALUE [NAME VALUE...]): OUT gets NAME=VALUE for each pair, in the form
# ctest's ENVIRONMENT property takes.
function(test_environment out)
  set(pairs ${ARGN})
  set(result)
  list(LENGTH pairs count)
  while(count GREATER 0)
    list(POP_FRONT pairs name value)
    if(NOT name IN_LIST LAUNCH_TEST_VARIABLES)
      message(FATAL_ERROR "test_environment: ${name} is not declared in cmake/test_environment.cmake")
    endif()
    list(APPEND result "${name}=${value}")
    list(LENGTH pairs count)
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
