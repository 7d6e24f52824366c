# The tests' own passwords and package key, for a build with tests whose configuration
# gave none (cmake/ClientSettings.cmake has no default for them). They are no
# organisation's values; the package vectors in tests/fixtures/packages were made under
# this key. Set as plain variables, so the cache keeps what was given: an empty value.
# The one file that may hold them (tests/server/no_secret_in_code_test.py).
set(taolin_test_secrets
    TAOLIN_PACKAGE_KEY 5830926148
    TAOLIN_MAIN_FTP_PASSWORD mqzr6284915037
    TAOLIN_TEST_FTP_PASSWORD 5830926148
    TAOLIN_DATABASE_PASSWORD 36152947kolm)
while(taolin_test_secrets)
  list(POP_FRONT taolin_test_secrets name value)
  if("${${name}}" STREQUAL "")
    set(${name} "${value}")
  endif()
endwhile()
