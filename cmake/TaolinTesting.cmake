# Helpers for test targets. Every test runs from the build tree with the fixtures
# folder (tests/fixtures) passed in TAOLIN_FIXTURES and the offscreen Qt platform.
include(GoogleTest)

set(TAOLIN_FIXTURES_DIR "${CMAKE_SOURCE_DIR}/tests/fixtures")
set(TAOLIN_TEST_ENV
    "TAOLIN_FIXTURES=${TAOLIN_FIXTURES_DIR}"
    "TAOLIN_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "TAOLIN_BUILD_DIR=${CMAKE_BINARY_DIR}"
    "QT_QPA_PLATFORM=offscreen"
    "ASAN_OPTIONS=detect_leaks=0")

# Under wine the Windows tests find Qt's DLLs on WINEPATH (Qt finds its plugins itself),
# and the offscreen platform, which reads fonts from one folder on Windows, the look's
# font of Debian's fonts-wqy-microhei.
if(CMAKE_CROSSCOMPILING AND WIN32 AND TAOLIN_CLIENT)
  list(APPEND TAOLIN_TEST_ENV "WINEPATH=Z:${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}"
       "QT_QPA_FONTDIR=Z:/usr/share/fonts/truetype/wqy")
endif()

# taolin_add_gtest(name SOURCES a.cpp ... LIBS lib ...)
function(taolin_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  if(CMAKE_CROSSCOMPILING)
    # Each program is one test, run through the emulator (wine): listing the cases would
    # start every program once more at build time.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${TAOLIN_TEST_ENV}")
    return()
  endif()
  # The environment is a list; on its way into the generated test script it is expanded
  # four times, and each expansion halves the backslashes before its separators.
  string(REPLACE ";" "\\\\\\\\\\\\\\\\;" env "${TAOLIN_TEST_ENV}")
  gtest_discover_tests(${name} PROPERTIES ENVIRONMENT "${env}" DISCOVERY_TIMEOUT 60)
endfunction()

# taolin_add_qtest(name SOURCES a.cpp ... LIBS lib ...): a Qt Test class with its own main.
function(taolin_add_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${TAOLIN_TEST_ENV}")
endfunction()
