# The Wine stages' tests. Every test runs in a Wine prefix of its own, a copy of its stage's
# template that the test makes itself (tests/harness/prefix.py), so that the tests of a stage run
# side by side: they mostly wait, on the launcher's pauses and passes. Every Python test finds the
# harness (tests/harness) on its path.
set(HARNESS_DIR ${PROJECT_SOURCE_DIR}/tests/harness)
set(WINE_PREFIXES ${CMAKE_BINARY_DIR}/prefixes)

# add_wine_template(NAME KEEPALIVE [NO_DEBUGGER] [REQUIRES fixture...] [ENVIRONMENT var=value...])
# The template prefix NAME, made once per test run by a test of that name, which is also the
# fixture that the tests copying it require.
function(add_wine_template name keepalive)
  cmake_parse_arguments(ARG "NO_DEBUGGER" "" "REQUIRES;ENVIRONMENT" ${ARGN})
  set(options)
  if(ARG_NO_DEBUGGER)
    set(options --no-debugger)
  endif()
  set(prefix ${WINE_PREFIXES}/${name})
  add_test(NAME ${name}
           COMMAND python3 ${HARNESS_DIR}/prefix.py template ${prefix} ${keepalive} ${options})
  set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${name} FIXTURES_REQUIRED "${ARG_REQUIRES}"
    TIMEOUT 600 ENVIRONMENT "WINEPREFIX=${prefix};PYTHONPATH=${HARNESS_DIR};${ARG_ENVIRONMENT}")
endfunction()

# add_wine_test(NAME TEMPLATE template COMMAND command... [WORKING_DIRECTORY dir]
#               [REQUIRES fixture...] [ENVIRONMENT var=value...] [COST seconds])
# The test NAME, whose prefix (WINEPREFIX) it makes as a copy of the template (WINE_TEMPLATE),
# and a test NAME_stop run after it, which ends what is left of that prefix when the test was
# killed. COST, about the seconds it takes, lets the longest tests start first.
function(add_wine_test name)
  cmake_parse_arguments(ARG "" "TEMPLATE;COST;WORKING_DIRECTORY" "COMMAND;REQUIRES;ENVIRONMENT"
                        ${ARGN})
  set(prefix ${WINE_PREFIXES}/${name})
  set(env "WINEPREFIX=${prefix};WINE_TEMPLATE=${WINE_PREFIXES}/${ARG_TEMPLATE}"
          "PYTHONPATH=${HARNESS_DIR};${ARG_ENVIRONMENT}")
  # A test that ended its prefix itself marks it so (prefix.py's ENDED): then there is nothing to
  # end, and no Python to start.
  add_test(NAME ${name}_stop
           COMMAND sh -c "test -e \"$1/ended-by-its-test\" || exec python3 \"$2\" stop \"$1\""
                   stop ${prefix} ${HARNESS_DIR}/prefix.py)
  set_tests_properties(${name}_stop PROPERTIES FIXTURES_CLEANUP ${name}_prefix TIMEOUT 120
    ENVIRONMENT "${env}")
  if(ARG_WORKING_DIRECTORY)
    add_test(NAME ${name} COMMAND ${ARG_COMMAND} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  else()
    add_test(NAME ${name} COMMAND ${ARG_COMMAND})
  endif()
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED "${name}_prefix;${ARG_TEMPLATE};${ARG_REQUIRES}" TIMEOUT 900
    ENVIRONMENT "${env}")
  if(ARG_COST)
    set_tests_properties(${name} PROPERTIES COST ${ARG_COST})
  endif()
endfunction()

# The value that follows a name in a list of name-value pairs, or the default.
function(value_after_name pairs name default out)
  list(FIND pairs ${name} at)
  set(value ${default})
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET pairs ${at} value)
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# add_wine_script_tests(STAGE TEMPLATE FOLDER [PARTS script count...] [COSTS script seconds...]
#                       [REQUIRES fixture...] [ENVIRONMENT var=value...])
# Every test_*.py script of FOLDER as one test, named <stage>_<script> and run with unittest in
# that folder; its test classes declare how their prefix is made (wine_test.WineTest). A script
# named in PARTS runs as that many tests, <stage>_<script>_<k>, each given LAUNCH_TEST_PART=k/count
# to take its share; COSTS gives the seconds a script's test takes.
function(add_wine_script_tests stage template folder)
  cmake_parse_arguments(ARG "" "" "PARTS;COSTS;REQUIRES;ENVIRONMENT" ${ARGN})
  file(GLOB scripts CONFIGURE_DEPENDS ${folder}/test_*.py)
  foreach(script ${scripts})
    get_filename_component(name ${script} NAME_WE)
    value_after_name("${ARG_PARTS}" ${name} 1 count)
    value_after_name("${ARG_COSTS}" ${name} 0 cost)
    foreach(part RANGE 1 ${count})
      set(test ${stage}_${name})
      set(env ${ARG_ENVIRONMENT})
      if(count GREATER 1)
        set(test ${test}_${part})
        list(APPEND env LAUNCH_TEST_PART=${part}/${count})
      endif()
      add_wine_test(${test} TEMPLATE ${template}
        COMMAND python3 -m unittest -v ${name} WORKING_DIRECTORY ${folder}
        REQUIRES ${ARG_REQUIRES} ENVIRONMENT ${env} COST ${cost})
    endforeach()
  endforeach()
endfunction()
