#include "platform/ServerEndpoints.h"

#include <gtest/gtest.h>

// What goes out, from client.ini as the client reads it: the package URL with its
// capital "H", the host's port and the fixed path; and the test server as the shell
// opens it, with neither account nor password in it.
TEST(ServerEndpoints, PackageAndShellUrlsFromClientIni)
{
    const auto settings = platform::parseClientSettings(
        "[package]\nhost=web.example:8080\n[testFtp]\nhost=ftp.example\naccount=tester\npassword=pw-test\n");
    const platform::ServerEndpoints endpoints{settings};
    EXPECT_EQ(endpoints.packageUrl(), "Http://web.example:8080/res/public/winapp/data.zip");
    EXPECT_EQ(endpoints.testFtpShellUrl(), "ftp://ftp.example");
}

// [package] scheme=https: the same URL over TLS.
TEST(ServerEndpoints, PackageUrlOverHttps)
{
    const auto settings = platform::parseClientSettings("[package]\nhost=web.example\nscheme=https\n");
    EXPECT_EQ(platform::ServerEndpoints{settings}.packageUrl(), "https://web.example/res/public/winapp/data.zip");
}
