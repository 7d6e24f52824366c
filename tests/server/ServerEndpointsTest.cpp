/*
 * Checks how text addresses split into host and port, and how ClientSettings become
 * ServerEndpoints. A table of address strings goes through splitHostPort with kFtpPort as the
 * default port. Then a filled-in ClientSettings goes through fromSettings, and its fields and
 * derived URLs are compared as exact strings.
 */
#include "server/ServerEndpoints.h"

#include <gtest/gtest.h>

TEST(ServerEndpoints, SplitHostPort)
{
    // Each case holds the text, whether it must parse, and the host and port expected; host and
    // port are ignored in the failing cases. Where the text names no port, the expected port is
    // 21.
    struct Case { const char* text; bool ok; const char* host; int port; };
    // "[::1]" and bare "::1" must both yield host "::1". Port 0, port 65536, an empty host, an
    // empty port, trailing characters and a missing "]" must all fail.
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1", 21},
        {"127.0.0.1:2121", true, "127.0.0.1", 2121},
        {"ftp.example.org:65535", true, "ftp.example.org", 65535},
        {"[::1]", true, "::1", 21},
        {"[::1]:2121", true, "::1", 2121},
        {"::1", true, "::1", 21},
        {"", false, "", 0},
        {":21", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:21x", false, "", 0},
        {"host:-1", false, "", 0},
        {"[::1]x", false, "", 0},
        {"[::1", false, "", 0},
    };
    for (const Case& c : cases) {
        // Adds the case text to any failure message, so the failing row can be found inside the
        // loop.
        SCOPED_TRACE(c.text);
        const auto split = server::splitHostPort(c.text, server::kFtpPort);
        // ASSERT ends the whole test on a mismatch, so the dereferences below never touch an empty
        // optional.
        ASSERT_EQ(split.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(split->host, c.host);
            EXPECT_EQ(split->port, c.port);
        }
    }
}

TEST(ServerEndpoints, UrlsAndAccountsFromTheSettings)
{
    server::ClientSettings settings;
    settings.packageHost = "127.0.0.1:8080";
    settings.probeUrl = "http://127.0.0.1:8081/";
    settings.mainFtpHost = "127.0.0.1:2121";
    settings.mainFtpAccount = "main";
    settings.mainFtpPassword = "pw-main";
    settings.testFtpHost = "127.0.0.2";
    settings.testFtpAccount = "test";
    settings.testFtpPassword = "pw-test";
    const auto e = server::ServerEndpoints::fromSettings(settings);
    // packageUrl is packageHost plus a fixed path and scheme, compared exactly, letter case
    // included.
    EXPECT_EQ(e.packageUrl(), "Http://127.0.0.1:8080/res/public/winapp/data.zip");
    EXPECT_EQ(e.probeUrl, "http://127.0.0.1:8081/");
    EXPECT_EQ(e.mainFtpHost, "127.0.0.1:2121");
    EXPECT_EQ(e.mainFtpAccount, "main");
    EXPECT_EQ(e.mainFtpPassword, "pw-main");
    EXPECT_EQ(e.testFtpHost, "127.0.0.2");
    EXPECT_EQ(e.testFtpAccount, "test");
    EXPECT_EQ(e.testFtpPassword, "pw-test");
    EXPECT_EQ(e.testFtpShellUrl(), "ftp://127.0.0.2");
}
