// client.ini: the INI reading rules, and the file the build writes beside the client.
#include "platform/ClientSettings.h"
#include "platform/HostPort.h"
#include "support/BuildSettings.h"

#include <array>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

// Each case gives iniValue a whole text and asks for key host in section mainFtp. An empty
// expectation covers a missing key, a key in the wrong section and an empty value alike, so these
// cases do not tell them apart.
TEST(ClientSettings, IniLookupRules)
{
    struct Case { const char* name; std::string text; std::string expected; };
    // In "first occurrence wins", both the second host line and the whole repeated section are
    // ignored, giving "one".
    const Case cases[] = {
        {"plain", "[mainFtp]\nhost=ftp.local\n", "ftp.local"},
        {"names ignore ASCII case, blanks around", "[ MAINFTP ]\r\n  HOST  =  ftp.local  \r\n", "ftp.local"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF[mainFtp]\nhost=ftp.local", "ftp.local"},
        {"quotes keep blanks at the ends", "[mainFtp]\nhost=\" a b \"\n", " a b "},
        {"UTF-8 value as it stands", "[mainFtp]\nhost=陶林社\n", "陶林社"},
        {"value holding '=' and ';'", "[mainFtp]\nhost=a=b;c\n", "a=b;c"},
        {"first occurrence wins", "[mainFtp]\nhost=one\nhost=two\n[mainFtp]\nhost=three\n", "one"},
        {"comments are skipped", "[mainFtp]\n;host=commented\n#host=too\nhost=real\n", "real"},
        {"key of another section", "[testFtp]\nhost=other\n[mainFtp]\naccount=x\n", ""},
        {"key before any section", "host=loose\n[mainFtp]\n", ""},
        {"missing section", "[package]\nhost=web\n", ""},
        {"empty value", "[mainFtp]\nhost=\n", ""},
        {"empty text", "", ""},
    };
    // The loop shares one line of assertions, so SCOPED_TRACE is what names the failing case in a
    // report.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::iniValue(c.text, "mainFtp", "host"), c.expected);
    }
}

TEST(ClientSettings, EveryKeyHasItsPlaceAndMissingOnesStayEmpty)
{
    // One text sets every section and key the parser reads. Each expectation below ties a field to
    // its section and key; for example, [testFtp] password maps to testFtpPassword and [database]
    // password maps to databasePassword.
    const platform::ClientSettings s = platform::parseClientSettings(
        "[package]\nhost=h1\nkey=k1\n[probe]\nurl=u1\n[mainFtp]\nhost=h2\naccount=a2\npassword=p2\n"
        "[testFtp]\nhost=h3\naccount=a3\npassword=p3\n[database]\npassword=p4\n"
        "[payment]\npayee=陶林\npicture=code.png\n");
    EXPECT_EQ(s.packageHost, "h1");
    EXPECT_EQ(s.packageKey, "k1");
    EXPECT_EQ(s.probeUrl, "u1");
    EXPECT_EQ(s.mainFtpHost, "h2");
    EXPECT_EQ(s.mainFtpAccount, "a2");
    EXPECT_EQ(s.mainFtpPassword, "p2");
    EXPECT_EQ(s.testFtpHost, "h3");
    EXPECT_EQ(s.testFtpAccount, "a3");
    EXPECT_EQ(s.testFtpPassword, "p3");
    EXPECT_EQ(s.databasePassword, "p4");
    EXPECT_EQ(s.payeeName, "陶林");
    EXPECT_EQ(s.paymentPicture, "code.png");

    // With only [probe] given, every other field comes back as an empty string and the parse still
    // succeeds.
    const platform::ClientSettings partial = platform::parseClientSettings("[probe]\nurl=u1\n");
    EXPECT_EQ(partial.probeUrl, "u1");
    EXPECT_EQ(partial.packageKey, "");
    EXPECT_EQ(partial.databasePassword, "");
}

// maxBodyMiB counts mebibytes and is shifted left by 20 to give bytes, so "256" gives 256 << 20 =
// 268435456. Zero, negatives, fractions, units, empty text and values too large for 64-bit bytes
// all fall back to kDefaultMaxBodySize.
TEST(ClientSettings, BodySizeCapInMebibytes)
{
    struct Case { const char* value; uint64_t bytes; };
    const uint64_t fallback = platform::kDefaultMaxBodySize;
    const Case cases[] = {
        {"1", 1u << 20},         {"256", 256u << 20}, {"4096", uint64_t{4096} << 20},
        {"0", fallback},         {"-1", fallback},    {"1.5", fallback},
        {"12MiB", fallback},     {"", fallback},      {"99999999999999999999", fallback},
        {"17592186044416", fallback},  // 2^44 MiB: not countable in 64-bit bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(platform::parseClientSettings(std::string("[http]\nmaxBodyMiB=") + c.value).maxBodySize, c.bytes);
    }
    // Without the key the cap is 256 MiB, the same as the "256" case, so this also pins the size
    // of the default.
    EXPECT_EQ(platform::parseClientSettings("").maxBodySize, uint64_t{256} << 20);
}

// Defaults, values set, and values that keep the default.
TEST(ClientSettings, NetworkBoundsInWholeNumbers)
{
    // connect, stall, stall bytes, probe, probe KiB, fetch
    const auto fields = [](const platform::NetworkBounds& b) {
        // Packing the six fields into one array lets a single EXPECT_EQ compare them all, in the
        // order named above.
        return std::array{b.connectSeconds, b.stallSeconds, b.stallBytes, b.probeSeconds, b.probeKiB, b.fetchSeconds};
    };
    // Empty text gives the defaults: 15 s connect, 15 s stall, 1024 stall bytes, 10 s probe, 64
    // KiB probe and 60 s fetch.
    EXPECT_EQ(fields(platform::parseClientSettings("").network), (std::array{15, 15, 1024, 10, 64, 60}));
    // This text writes the section as [Network] and the loop below writes it as [network], so the
    // section name matches regardless of case.
    EXPECT_EQ(fields(platform::parseClientSettings("[Network]\nconnectSeconds=3\nstallSeconds=4\nstallBytes=100\n"
                                                   "probeSeconds=5\nprobeKiB=8\nfetchSeconds=90\n")
                         .network),
              (std::array{3, 4, 100, 5, 8, 90}));
    // Each of these values leaves fetchSeconds at its default of 60.
    for (const char* value : {"0", "-5", "1.5", "15s", "", "99999999999"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(platform::parseClientSettings(std::string("[network]\nfetchSeconds=") + value).network.fetchSeconds,
                  60);
    }
}

// TLS is off only where client.ini says so or says nothing: a value nobody meant keeps
// the password off the wire rather than sending it in clear.
TEST(ClientSettings, TlsSettings)
{
    struct Case { const char* value; bool required; };
    // Only an empty value or off, in any case and quoted or not, gives Off. A misspelling or "0"
    // counts as Required.
    const Case cases[] = {
        {"", false}, {"off", false}, {"OFF", false}, {"\"off\"", false},
        {"required", true}, {"Required", true}, {"on", true}, {"yes", true}, {"requierd", true}, {"0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Writing the same value into both sections lets one case check mainFtpTls and testFtpTls
        // together.
        const auto s = platform::parseClientSettings(std::string("[mainFtp]\ntls=") + c.value + "\n[testFtp]\ntls=" + c.value);
        const auto expected = c.required ? platform::FtpTls::Required : platform::FtpTls::Off;
        EXPECT_EQ(s.mainFtpTls, expected);
        EXPECT_EQ(s.testFtpTls, expected);
    }
    // Each section keeps its own setting: required in mainFtp does not carry over to testFtp,
    // which stays Off.
    const auto mixed = platform::parseClientSettings("[mainFtp]\ntls=required\n");
    EXPECT_EQ(mixed.mainFtpTls, platform::FtpTls::Required);
    EXPECT_EQ(mixed.testFtpTls, platform::FtpTls::Off);

    struct Scheme { const char* value; bool https; };
    // The package scheme follows the same rule. Only empty or http in any case stays plain;
    // anything else, a misspelling included, sets packageHttps.
    for (const Scheme& c : {Scheme{"", false}, Scheme{"http", false}, Scheme{"HTTP", false}, Scheme{"https", true},
                            Scheme{"Https", true}, Scheme{"htps", true}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(platform::parseClientSettings(std::string("[package]\nscheme=") + c.value).packageHttps, c.https);
    }
    // caFile is returned as written and is empty when the key is absent.
    EXPECT_EQ(platform::parseClientSettings("[network]\ncaFile=org-ca.pem\n").caFile, "org-ca.pem");
    EXPECT_EQ(platform::parseClientSettings("").caFile, "");
}

TEST(ClientSettings, MissingFileIsNotSettings)
{
    // A missing file yields no settings at all, which is distinct from a file whose settings are
    // empty.
    EXPECT_FALSE(platform::readClientSettings("/nonexistent/dir/client.ini"));
    // The executable's file name is replaced by client.ini in the same folder.
    EXPECT_EQ(platform::clientSettingsPathBeside("/opt/taolin/taolin"), fs::path("/opt/taolin/client.ini"));
}

// The build writes client.ini into the folder of the taolin executable. Its secrets are
// only checked to be present, so a failure prints none of them.
TEST(ClientSettings, TheBuildWritesEveryKeyBesideTheClient)
{
    const auto s = testsupport::buildSettings();
    // The failure message states where the file was looked for.
    ASSERT_TRUE(s) << "no client.ini in TAOLIN_BUILD_DIR/src";
    // Only emptiness is checked, and EXPECT_FALSE reports the expression rather than the string,
    // so no secret reaches the output.
    for (const std::string* value : {&s->packageHost, &s->packageKey, &s->probeUrl, &s->mainFtpHost,
                                     &s->mainFtpAccount, &s->mainFtpPassword, &s->testFtpHost, &s->testFtpAccount,
                                     &s->testFtpPassword, &s->databasePassword})
        EXPECT_FALSE(value->empty());
    // Each host must split into host and port, with kFtpPort used when none is written. Only the
    // host is printed on failure.
    for (const std::string* host : {&s->packageHost, &s->mainFtpHost, &s->testFtpHost})
        EXPECT_TRUE(platform::splitHostPort(*host, platform::kFtpPort).has_value()) << *host;
}

// Candidates come in order: the machine-wide file first, then the one under the installation's
// share folder, found from its bin folder. On Windows only the latter is listed.
TEST(ClientSettings, InstalledDefaultsAreTheMachinesThenTheInstallationsOwn)
{
#ifdef _WIN32
    const std::vector<fs::path> expected{"/opt/tl/share/taolinshe/client.ini"};
#else
    const std::vector<fs::path> expected{"/etc/taolinshe/client.ini", "/opt/tl/share/taolinshe/client.ini"};
#endif
    EXPECT_EQ(platform::installedClientSettingsPaths("/opt/tl/bin"), expected);
    // A trailing slash on the bin folder must give the same paths.
    EXPECT_EQ(platform::installedClientSettingsPaths("/opt/tl/bin/"), expected);
}
