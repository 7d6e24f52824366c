# Endpoints, accounts and secrets of the client. They are written to client.ini beside
# the executables at configure time; the code holds none of them as literals. Hosts
# default to loopback and may carry ":port" (FTP defaults to 21, HTTP to 80). Change
# them with -D or in the cache; a run directory's client.ini may also be edited by hand.
# The values are never printed: no message() here may show one.
#
# The passwords and the package key below are the organisation's built-in values: every
# member's client.ini carries the same ones. This is the one file of the sources that
# holds them (tests/server/no_secret_in_code_test.py).

set(TAOLIN_PACKAGE_HOST "127.0.0.1" CACHE STRING "Web server of the database package (host[:port])")
set(TAOLIN_PACKAGE_KEY "5830926148" CACHE STRING "RC4 key of database packages")
set(TAOLIN_PACKAGE_SCHEME "http" CACHE STRING "Scheme of the package URL: http or https")
set(TAOLIN_PROBE_URL "http://127.0.0.1/" CACHE STRING "Page fetched to tell whether the PC is online")
set(TAOLIN_MAIN_FTP_HOST "127.0.0.1" CACHE STRING "Main FTP server (host[:port])")
set(TAOLIN_MAIN_FTP_ACCOUNT "taolin" CACHE STRING "Account on the main FTP server")
set(TAOLIN_MAIN_FTP_PASSWORD "mqzr6284915037" CACHE STRING "Password of the main FTP account")
set(TAOLIN_MAIN_FTP_TLS "off" CACHE STRING "TLS on the main FTP server: off or required")
set(TAOLIN_TEST_FTP_HOST "127.0.0.1" CACHE STRING "Test FTP server (host[:port])")
set(TAOLIN_TEST_FTP_ACCOUNT "taolin-test" CACHE STRING "Account on the test FTP server")
set(TAOLIN_TEST_FTP_PASSWORD "5830926148" CACHE STRING "Password of the test FTP account")
set(TAOLIN_TEST_FTP_TLS "off" CACHE STRING "TLS on the test FTP server: off or required")
set(TAOLIN_CA_FILE "" CACHE STRING "PEM file of the authorities TLS certificates are checked against (empty: the system's)")
set(TAOLIN_DATABASE_PASSWORD "36152947kolm" CACHE STRING "Password of data.mdb")
set(TAOLIN_HTTP_MAX_BODY_MIB "256" CACHE STRING "Size cap of an HTTP body, in MiB; larger bodies count as failed")
set(TAOLIN_PAYEE_NAME "陶林社财务组" CACHE STRING "Payee named in the group B renewal notice")
set(TAOLIN_PAYMENT_PICTURE "" CACHE STRING "Picture file of the payment code (relative to the run directory)")
mark_as_advanced(TAOLIN_PACKAGE_KEY TAOLIN_MAIN_FTP_PASSWORD TAOLIN_TEST_FTP_PASSWORD TAOLIN_DATABASE_PASSWORD)

set(TAOLIN_CLIENT_SETTINGS_FILE "${CMAKE_BINARY_DIR}/CMakeFiles/client.ini")
configure_file("${CMAKE_CURRENT_LIST_DIR}/client.ini.in" "${TAOLIN_CLIENT_SETTINGS_FILE}" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE)

# taolin_place_client_settings(target): client.ini in the folder of target's executable,
# which is the run directory the program reads it from.
function(taolin_place_client_settings target)
  file(GENERATE OUTPUT "$<TARGET_FILE_DIR:${target}>/client.ini" INPUT "${TAOLIN_CLIENT_SETTINGS_FILE}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
endfunction()
