# Which test suites this build tree has, and why any is missing.
#
# A suite whose dependency is not installed is left out of the build. On a
# developer's machine that is a choice, so it is said and recorded: ctest
# then lists a skipped test "missing.<suite>" with the reason. Where
# everything must run (VOKT_REQUIRE_ALL, on by default when the environment
# says CI), a missing suite stops the configuration instead, because a run
# that silently loses a suite would pass without having tested it.
#
#   vokt_suite_enabled(NAME)
#   vokt_suite_missing(NAME REASON)
#   vokt_suite_summary()        at the end of the top-level list file

function(vokt_ci_environment out)
  set(ci "$ENV{CI}")
  string(TOLOWER "${ci}" ci)
  if(ci MATCHES "^(1|true|yes|on)$")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

vokt_ci_environment(vokt_ci)
option(VOKT_REQUIRE_ALL "Fail the configuration when a test suite's dependency is missing (always on when CI is set)" OFF)
# The environment is read at every configuration, not only the first, so a
# tree configured by hand and reused by CI still refuses to lose a suite.
if(vokt_ci)
  set(VOKT_REQUIRE_ALL_IN_EFFECT ON)
else()
  set(VOKT_REQUIRE_ALL_IN_EFFECT ${VOKT_REQUIRE_ALL})
endif()

function(vokt_suite_enabled name)
  set_property(GLOBAL APPEND PROPERTY VOKT_SUITES_ENABLED "${name}")
endfunction()

function(vokt_suite_missing name reason)
  if(NOT BUILD_TESTING)
    message(STATUS "${name} left out: ${reason}")
    return()
  endif()
  if(VOKT_REQUIRE_ALL_IN_EFFECT)
    message(FATAL_ERROR "Test suite \"${name}\" cannot be built: ${reason}. Every suite is required "
                        "(VOKT_REQUIRE_ALL, or CI set in the environment).")
  endif()
  message(STATUS "Test suite \"${name}\" left out: ${reason}")
  set_property(GLOBAL APPEND PROPERTY VOKT_SUITES_MISSING "${name}: ${reason}")
  string(REPLACE " " "_" test_name "missing.${name}")
  add_test(NAME "${test_name}" COMMAND sh -c "echo \"$1\"; exit 77" sh "left out at configure time: ${reason}")
  set_tests_properties("${test_name}" PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

function(vokt_suite_summary)
  get_property(enabled GLOBAL PROPERTY VOKT_SUITES_ENABLED)
  get_property(missing GLOBAL PROPERTY VOKT_SUITES_MISSING)
  if(VOKT_REQUIRE_ALL_IN_EFFECT)
    set(mode "every suite required")
  else()
    set(mode "missing suites are skipped; VOKT_REQUIRE_ALL=ON or CI=true makes them fail")
  endif()
  message(STATUS "Test suites (${mode}):")
  foreach(suite IN LISTS enabled)
    message(STATUS "  built:     ${suite}")
  endforeach()
  foreach(suite IN LISTS missing)
    message(STATUS "  LEFT OUT:  ${suite}")
  endforeach()
endfunction()
