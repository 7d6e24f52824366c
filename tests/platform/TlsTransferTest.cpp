// Transfers over TLS against real servers on loopback: vsftpd and ProFTPD requiring
// explicit TLS, nginx serving HTTPS, each with certificates the test made with openssl
// (tests/support/Certificates.h). Whatever the server, the password never crosses in
// clear: no USER before AUTH TLS, and a server that will not or cannot speak TLS, or
// whose certificate does not check, is a failed login.
#include "platform/TransferContext.h"
#include "support/Certificates.h"
#include "support/FtpServerKinds.h"
#include "support/LocalServer.h"
#include "support/TlsSettings.h"

#include <QString>
#include <algorithm>
#include <gtest/gtest.h>

namespace platform {
namespace {

using testsupport::BadServer;
using testsupport::FtpKind;
using testsupport::FtpServer;
using testsupport::FtpServerOptions;
using testsupport::FtpUser;
using testsupport::ServerCertificate;
using testsupport::TempDir;
using testsupport::countLines;
using testsupport::readFile;
using testsupport::testCertificates;

QString local(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

TransferContext trustingTheTestAuthority() { return TransferContext(kDefaultMaxBodySize, {}, testCertificates().caFile().string()); }

class FtpOverTls : public ::testing::TestWithParam<FtpKind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(testCertificates().made());
        ASSERT_TRUE(server->running()) << server->error();
    }
    bool connect(TransferContext& context) { return context.ftpConnect(server->host(), user.name, "main-pass", FtpTls::Required); }

    TempDir root;
    TempDir localDir;
    const FtpUser user = testsupport::ftpUser(GetParam(), "main-pass", root.path());
    const std::unique_ptr<FtpServer> server = testsupport::startFtpServer(GetParam(), user);
    TransferContext context = trustingTheTestAuthority();
};

INSTANTIATE_TEST_SUITE_P(Servers, FtpOverTls, ::testing::Values(FtpKind::VsftpdTls, FtpKind::ProftpdTls),
                         [](const auto& info) { return testsupport::ftpKindName(info.param); });

// The operations the windows use, on one connection: each data connection reuses the
// control connection's TLS session, or these servers would refuse it.
TEST_P(FtpOverTls, EveryOperationRunsProtected) {
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
    root.write("WEB/inner/big.bin", big);
    root.write("WEB/inner/a.txt", "a");
    root.write("WEB/setup_files.ini", "[Setup]\nupdata=1\n");
    const auto upload = localDir.write("inf_member.ini", "[inf]\nx=1\n");

    ASSERT_TRUE(connect(context));
    const FtpListing listing = context.ftpListDirectory("WEB/inner/");
    EXPECT_EQ(listing.entries.size(), 2u);
    EXPECT_TRUE(context.ftpDownloadFile("WEB/inner/big.bin", local(localDir.path() / "big.bin")));
    EXPECT_EQ(readFile(localDir.path() / "big.bin"), big);
    EXPECT_EQ(context.ftpReadFile("WEB/setup_files.ini", 1024), std::optional<std::string>("[Setup]\nupdata=1\n"));
    EXPECT_TRUE(context.ftpUploadFile(local(upload), "WEB/inf_member.ini"));
    EXPECT_EQ(readFile(root.path() / "WEB/inf_member.ini"), "[inf]\nx=1\n");
    EXPECT_EQ(context.ftpFileSize("WEB/inf_member.ini"), std::optional<int64_t>(10));
    EXPECT_EQ(context.ftpRename("WEB/inf_member.ini", "WEB/setup_files.ini"), FtpRenameAnswer::Renamed);
    EXPECT_EQ(readFile(root.path() / "WEB/setup_files.ini"), "[inf]\nx=1\n");
    EXPECT_TRUE(context.ftpDeleteFile("WEB/setup_files.ini"));
    EXPECT_FALSE(std::filesystem::exists(root.path() / "WEB/setup_files.ini"));

    const std::vector<std::string> log = server->log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(testsupport::loginInClear(log), "");
    EXPECT_EQ(countLines(log, "USER"), 1) << "one control connection serves every transfer";
    EXPECT_EQ(countLines(log, "PROT P"), 1);
    EXPECT_EQ(countLines(log, "PROT C"), 0);
    EXPECT_EQ(countLines(log, "PORT") + countLines(log, "EPRT"), 0) << "data connections are passive over TLS";
    EXPECT_EQ(countLines(log, "EPSV") + countLines(log, "PASV"), 4);
}

// The server demands TLS: a client set to tls=off is refused, as the server says.
TEST_P(FtpOverTls, AClientInClearIsRefusedByTheServer) {
    EXPECT_FALSE(context.ftpConnect(server->host(), user.name, "main-pass", FtpTls::Off));
    EXPECT_FALSE(context.hasFtpConnection());
}

// A certificate that does not check fails like a refused login, and the password is not sent.
TEST(FtpTlsCertificates, OnlyTheRightCertificateFromTheGivenAuthorityIsAccepted) {
    ASSERT_TRUE(testCertificates().made());
    struct Case {
        FtpKind kind;
        ServerCertificate certificate;
        bool withCaFile;
        bool accepted;
    };
    const Case cases[] = {
        {FtpKind::VsftpdTls, ServerCertificate::Good, true, true},
        {FtpKind::VsftpdTls, ServerCertificate::Good, false, false},  // the system's store does not know it
        {FtpKind::VsftpdTls, ServerCertificate::Expired, true, false},
        {FtpKind::VsftpdTls, ServerCertificate::WrongName, true, false},
        {FtpKind::VsftpdTls, ServerCertificate::OtherAuthority, true, false},
        {FtpKind::ProftpdTls, ServerCertificate::Good, true, true},
        {FtpKind::ProftpdTls, ServerCertificate::Expired, true, false},
        {FtpKind::ProftpdTls, ServerCertificate::WrongName, true, false},
        {FtpKind::ProftpdTls, ServerCertificate::OtherAuthority, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::ftpKindName(c.kind) + " " + testsupport::serverCertificateName(c.certificate) +
                     (c.withCaFile ? " with caFile" : " without caFile"));
        TempDir root;
        const FtpUser user = testsupport::ftpUser(c.kind, "main-pass", root.path());
        FtpServerOptions options;
        options.tls = c.certificate;
        const auto server = testsupport::startFtpServer(c.kind, user, options);
        ASSERT_TRUE(server->running()) << server->error();
        TransferContext context(kDefaultMaxBodySize, {}, c.withCaFile ? testCertificates().caFile().string() : "");
        EXPECT_EQ(context.ftpConnect(server->host(), user.name, "main-pass", FtpTls::Required), c.accepted);
        EXPECT_EQ(context.hasFtpConnection(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(countLines(server->log(), "USER"), 0);
            EXPECT_EQ(countLines(server->log(), "PASS"), 0);
        }
    }
}

// A caFile that cannot be read trusts nothing, rather than everything.
TEST(FtpTlsCertificates, AMissingCaFileTrustsNothing) {
    ASSERT_TRUE(testCertificates().made());
    TempDir root;
    const FtpUser user = testsupport::ftpUser(FtpKind::VsftpdTls, "main-pass", root.path());
    const auto server = testsupport::startFtpServer(FtpKind::VsftpdTls, user);
    ASSERT_TRUE(server->running()) << server->error();
    TransferContext context(kDefaultMaxBodySize, {}, (root.path() / "missing.pem").string());
    EXPECT_FALSE(context.ftpConnect(server->host(), user.name, "main-pass", FtpTls::Required));
}

// Servers without TLS: one that has none (pyftpdlib refuses AUTH), one that answers
// AUTH TLS with 500. Neither is sent a USER.
TEST(FtpTlsRefused, AServerWithoutTlsIsAFailedLoginWithoutUser) {
    TempDir root;
    FtpServer plain({{"member", "main-pass", root.path()}});
    BadServer refusing("ftp-auth-500");
    for (const testsupport::LocalServer* server : {static_cast<const testsupport::LocalServer*>(&plain),
                                                   static_cast<const testsupport::LocalServer*>(&refusing)}) {
        ASSERT_TRUE(server->running()) << server->error();
        TransferContext context = trustingTheTestAuthority();
        EXPECT_FALSE(context.ftpConnect(server->host(), "member", "main-pass", FtpTls::Required));
        EXPECT_FALSE(context.hasFtpConnection());
        const std::vector<std::string> log = server->log();
        EXPECT_EQ(countLines(log, "AUTH TLS"), 1);
        EXPECT_EQ(countLines(log, "USER"), 0);
        EXPECT_EQ(countLines(log, "PASS"), 0);
    }
}

// ---- HTTPS ---------------------------------------------------------------------------

TEST(Https, TheRightCertificateFromTheGivenAuthorityIsAcceptedAndNoOther) {
    ASSERT_TRUE(testCertificates().made());
    TempDir dir;
    dir.write("res/public/winapp/data.zip", std::string(2000, 'p'));
    for (const ServerCertificate certificate : {ServerCertificate::Good, ServerCertificate::Expired,
                                                ServerCertificate::WrongName, ServerCertificate::OtherAuthority}) {
        SCOPED_TRACE(testsupport::serverCertificateName(certificate));
        testsupport::NginxServer https(dir.path(), certificate);
        ASSERT_TRUE(https.running()) << https.error();
        TransferContext context = trustingTheTestAuthority();
        const std::string body = context.httpReadFile(https.httpsUrl("/res/public/winapp/data.zip"));
        EXPECT_EQ(body, certificate == ServerCertificate::Good ? std::string(2000, 'p') : "");
        // Written in any case, as the package URL's scheme is.
        if (certificate == ServerCertificate::Good) {
            EXPECT_EQ(context.httpReadFile("HTTPS://" + https.host() + "/res/public/winapp/data.zip"), body);
            TransferContext systemStoreOnly;
            EXPECT_EQ(systemStoreOnly.httpReadFile(https.httpsUrl("/res/public/winapp/data.zip")), "");
        }
    }
}

// From http a redirect may go to https; from https it may not come back to http.
TEST(Https, RedirectsNeverLeadBackToClearText) {
    ASSERT_TRUE(testCertificates().made());
    TempDir dir;
    dir.write("page.txt", "secret page");
    testsupport::HttpServer http(dir.path());
    ASSERT_TRUE(http.running()) << http.error();
    testsupport::NginxServer https(dir.path(), ServerCertificate::Good, http.url("/page.txt"));
    ASSERT_TRUE(https.running()) << https.error();
    TransferContext context = trustingTheTestAuthority();

    EXPECT_EQ(context.httpReadFile(http.url("/_test/redirect?to=" + https.httpsUrl("/page.txt"))), "secret page");
    EXPECT_EQ(context.httpReadFile(https.httpsUrl("/_test/redirect")), "");
    // Nor when the chain started in clear: http -> https -> http.
    EXPECT_EQ(context.httpReadFile(http.url("/_test/redirect?to=" + https.httpsUrl("/_test/redirect"))), "");
    EXPECT_EQ(countLines(http.log(), "GET /page.txt"), 0) << "the redirect to http was followed";
}

} // namespace
} // namespace platform
