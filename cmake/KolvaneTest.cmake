# kolvane_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest binary, registered with CTest. Tests link only what they test.
function(kolvane_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# A decimal-comma locale for the locale tests, generated once into the build
# tree (needs only localedef and the "locales" package's sources, no root).
# When it cannot be made, those tests skip themselves.
set(KOLVANE_TEST_LOCPATH ${PROJECT_BINARY_DIR}/test-locales)
find_program(LOCALEDEF_EXECUTABLE localedef)
if(LOCALEDEF_EXECUTABLE AND EXISTS /usr/share/i18n/locales/de_DE
   AND NOT EXISTS ${KOLVANE_TEST_LOCPATH}/de_DE.UTF-8/LC_NUMERIC)
  file(MAKE_DIRECTORY ${KOLVANE_TEST_LOCPATH})
  execute_process(
    COMMAND ${LOCALEDEF_EXECUTABLE} -c -i de_DE -f UTF-8 ${KOLVANE_TEST_LOCPATH}/de_DE.UTF-8
    OUTPUT_QUIET ERROR_QUIET)
endif()

# kolvane_test_with_locales(<tests...>): those tests find the generated locale.
function(kolvane_test_with_locales)
  foreach(t ${ARGN})
    if(TEST ${t})
      set_tests_properties(${t} PROPERTIES ENVIRONMENT "LOCPATH=${KOLVANE_TEST_LOCPATH}")
    endif()
  endforeach()
endfunction()
