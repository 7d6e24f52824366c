// Transfers against real servers on loopback (tests/support): an HTTP server and two
// FTP servers standing for the main and the test server; the main server is each kind
// of FTP server in turn.
#include "platform/TransferContext.h"
#include "platform/HostPort.h"
#include "support/FileSizeLimit.h"
#include "support/FtpServerKinds.h"
#include "support/LocalServer.h"

#include <QString>
#include <algorithm>
#include <ctime>
#include <optional>
#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono;
using testsupport::FtpKind;
using testsupport::FtpServer;
using testsupport::FtpUser;
using testsupport::HttpServer;
using testsupport::TempDir;
using testsupport::countLines;
using testsupport::readFile;

// Turns a path into the QString form the FTP calls take for local files, going through its narrow
// std::string spelling.
QString local(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Sets a file's modification time from a system-clock instant, converting it to the filesystem
// clock first, so that listing tests can plant known times.
void setModified(const std::filesystem::path& path, sys_seconds when) {
    testsupport::setModifiedTime(path, file_clock::from_sys(when));
}

// Builds the value a listing entry's modified field is compared to: the instant is split into its
// calendar day and the time within that day, and oleDateTime gets year-month-day plus whole hours,
// minutes and seconds. For 09:05 on some day, that is the day's date with hours 9, minutes 5,
// seconds 0.
double oleOf(sys_seconds when) {
    const sys_days day = floor<days>(when);
    const hh_mm_ss clock(when - day);
    return oleDateTime(year_month_day(day), static_cast<int>(clock.hours().count()),
                       static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
}

TEST(HostPort, SplitHostPort)
{
    // Each case is an input, whether it parses, and the host and port expected when it does; a
    // failing case leaves host and port unchecked.
    struct Case { const char* text; bool ok; const char* host; int port; };
    // Without a port the default passed in, kFtpPort, comes back as 21; ports run 1 to 65535, so
    // 0, 65536, -1 and trailing letters fail. An IPv6 address may be bracketed with or without a
    // port, or bare without one; an unclosed bracket or junk after it fails.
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
        SCOPED_TRACE(c.text);
        // ASSERT rather than EXPECT, so that a case expected to parse but not parsed never
        // dereferences an empty optional.
        const auto split = splitHostPort(c.text, kFtpPort);
        ASSERT_EQ(split.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(split->host, c.host);
            EXPECT_EQ(split->port, c.port);
        }
    }
}

// ---- HTTP ----------------------------------------------------------------------------

class HttpReadFile : public ::testing::Test {
protected:
    // The payload is 5000 bytes cycling through all 256 byte values (i * 7 % 256), so any dropped,
    // shifted or altered byte shows. By the time the body runs every member exists, so the server
    // is already up when the file lands in its folder.
    HttpReadFile() {
        for (int i = 0; i < 5000; ++i) payload += static_cast<char>(i * 7 % 256);
        dir.write("res/data.bin", payload);
    }
    void SetUp() override { ASSERT_TRUE(http.running()) << http.error(); }

    std::string payload;
    // Declared before http, whose initializer reads dir.path(); swapping the two would hand the
    // server a path from an unconstructed TempDir.
    TempDir dir;
    HttpServer http{dir.path()};
    TransferContext context;
};

TEST_F(HttpReadFile, ErrorPagesComeBackAsBodies) {
    // A 404 answer is not an empty result: the server's error page comes back as the body and
    // carries the status number.
    EXPECT_NE(context.httpReadFile(http.url("/missing.zip")).find("404"), std::string::npos);
    // For a 500 the body is exactly the test server's error page, with nothing of the status line
    // or headers added.
    EXPECT_EQ(context.httpReadFile(http.url("/_test/status/500")), "<html><body><h1>status 500</h1></body></html>");
}

TEST_F(HttpReadFile, SchemeIsReadInAnyCase) {
    // Each spelling of the scheme must fetch the same payload; the package URL from client.ini is
    // written with a capital H.
    for (const char* scheme : {"http://", "Http://", "HTTP://"}) {
        SCOPED_TRACE(scheme);
        EXPECT_EQ(context.httpReadFile(scheme + http.host() + "/res/data.bin"), payload);
    }
}

TEST_F(HttpReadFile, SendsOneHttp10GetWithoutTheFragment) {
    // The fragment is dropped before the request goes out, and the file still comes whole.
    EXPECT_EQ(context.httpReadFile(http.url("/res/data.bin#part")), payload);
    const std::string echo = context.httpReadFile(http.url("/_test/echo?a=1#frag"));
    // The echo endpoint returns the request it received, so rfind at position 0 checks the request
    // line opens it: the path with its query, no fragment, HTTP/1.0.
    EXPECT_EQ(echo.rfind("GET /_test/echo?a=1 HTTP/1.0\r\n", 0), 0u) << echo;
    for (const char* header : {"Accept: */*\r\n", "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n",
                               "Pragma: no-cache\r\n"}) {
        EXPECT_NE(echo.find(header), std::string::npos) << header << " missing in\n" << echo;
    }
    // No Referer header is sent at all.
    EXPECT_EQ(echo.find("Referer"), std::string::npos);
    const std::vector<std::string> log = http.log();
    // Exactly one logged GET per read: a successful read is never repeated.
    EXPECT_EQ(countLines(log, "GET /res/data.bin HTTP/1.0"), 1);
    EXPECT_EQ(countLines(log, "GET /_test/echo?a=1 HTTP/1.0"), 1);
}

TEST_F(HttpReadFile, BrokenTransferReturnsExactlyTheBytesReceived) {
    // The cut endpoint sends the first N bytes of the file and then closes. The result must be
    // that prefix exactly: 0, 7 and 4096 bytes, which covers nothing, a few bytes and a whole
    // 4096-byte block.
    for (size_t cut : {size_t{0}, size_t{7}, size_t{4096}}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(context.httpReadFile(http.url("/_test/cut/" + std::to_string(cut) + "/res/data.bin")),
                  payload.substr(0, cut));
    }
    // A connection dropped before any answer gives an empty body.
    EXPECT_EQ(context.httpReadFile(http.url("/_test/drop")), "");
}

TEST_F(HttpReadFile, NothingComesFromBadUrlsClosedPortsOrOtherSchemes) {
    const std::string path = (dir.path() / "res/data.bin").string();
    for (const std::string& url : {std::string("not a url"), std::string("http://127.0.0.1:1/"),
                                   "file://" + path, "ftp://" + http.host() + "/"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(context.httpReadFile(url), "");
    }
}

// A body beyond the size cap is a failed read: cut off where the cap is passed (at
// once when the length is announced), and nothing of it comes back. Up to the cap,
// httpRead hands on exactly the bytes httpReadFile returns.
TEST_F(HttpReadFile, BodiesBeyondTheCapFail) {
    // A context whose body cap is 4096 bytes.
    TransferContext capped(4096);
    dir.write("res/at-cap.bin", payload.substr(0, 4096));
    // A body of exactly the cap is still accepted whole: the cap is inclusive.
    EXPECT_EQ(capped.httpReadFile(http.url("/res/at-cap.bin")), payload.substr(0, 4096));
    EXPECT_EQ(capped.httpReadFile(http.url("/res/data.bin")), "");
    // The cut endpoint announces the full 5000-byte length and sends 10 bytes; the announced
    // length alone passes the cap, so even those 10 bytes do not come back.
    EXPECT_EQ(capped.httpReadFile(http.url("/_test/cut/10/res/data.bin")), "") << "announced beyond the cap";
    // A body that never ends must be given up once it passes the cap instead of being read
    // forever.
    EXPECT_EQ(capped.httpReadFile(http.url("/_test/endless")), "");

    std::string pieces;
    const auto append = [&pieces](std::string_view piece) {
        pieces.append(piece);
        return true;
    };
    // httpRead passes each received piece to the callback and returns the byte count; here 4096,
    // with the pieces joined equal to the file.
    EXPECT_EQ(capped.httpRead(http.url("/res/at-cap.bin"), append), std::optional<uint64_t>(4096));
    EXPECT_EQ(pieces, payload.substr(0, 4096));
    // Passing the cap yields nullopt, which differs from the 0 of a failed connect further down.
    EXPECT_EQ(capped.httpRead(http.url("/_test/endless"), append), std::nullopt);
    // pieces already holds 4096 bytes from the read above, so this bounds what the endless body
    // added before the cut to at most one more cap's worth.
    EXPECT_LE(pieces.size(), 2 * 4096u) << "the read went on past the cap";
    // A refused connection is a read of zero bytes, not a cap failure.
    EXPECT_EQ(capped.httpRead("http://127.0.0.1:1/", append), std::optional<uint64_t>(0));
}

// ---- FTP -----------------------------------------------------------------------------

std::string kindName(const ::testing::TestParamInfo<FtpKind>& info) { return testsupport::ftpKindName(info.param); }

// The main server is pyftpdlib or vsftpd.
class Ftp : public ::testing::TestWithParam<FtpKind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(mainServer.running()) << mainServer.error();
        ASSERT_TRUE(testServer.running()) << testServer.error();
    }
    // Logs in to the main server; the FtpTls argument is left at its default here.
    bool connectMain() { return context.ftpConnect(mainServer.host(), mainUser.name, "main-pass"); }

    TempDir mainRoot;
    TempDir testRoot;
    TempDir localDir;
    // Built after mainRoot, which it reads; the members' order of declaration is what makes that
    // hold.
    const FtpUser mainUser = testsupport::ftpUser(GetParam(), "main-pass", mainRoot.path());
    const std::unique_ptr<FtpServer> started = testsupport::startFtpServer(GetParam(), mainUser);
    // started is declared just above, so the pointer is set before this reference is taken;
    // FtpServer's own methods are reached through it.
    const FtpServer& mainServer = *started;
    FtpServer testServer{{{"tester", "test-pass", testRoot.path()}}};
    TransferContext context;
};

// kindName puts the server kind into each test's name, so a failure shows which server it came
// from.
INSTANTIATE_TEST_SUITE_P(Servers, Ftp, ::testing::Values(FtpKind::Pyftpdlib, FtpKind::Vsftpd), kindName);

TEST_P(Ftp, OneActiveModeControlConnectionServesEveryTransfer) {
    mainRoot.write("WEB/inner/a.txt", "a");
    const auto upload = localDir.write("up.txt", "up");
    ASSERT_TRUE(connectMain());
    EXPECT_EQ(context.ftpListDirectory("WEB/inner/").entries.size(), 1u);
    EXPECT_TRUE(context.ftpDownloadFile("WEB/inner/a.txt", local(localDir.path() / "a.txt")));
    EXPECT_TRUE(context.ftpUploadFile(local(upload), "WEB/up.txt"));

    const std::vector<std::string> log = mainServer.log();
    // One CONNECT in the server's log: a listing, a download and an upload all ran over the first
    // control connection.
    EXPECT_EQ(countLines(log, "CONNECT"), 1);
    // Three transfers, three active-mode data connections, and no passive ones.
    EXPECT_EQ(countLines(log, "PORT") + countLines(log, "EPRT"), 3);
    EXPECT_EQ(countLines(log, "PASV") + countLines(log, "EPSV"), 0);
    // The password's text must not show up in any line the server logged.
    for (const std::string& line : log) EXPECT_EQ(line.find("main-pass"), std::string::npos);
}

TEST_P(Ftp, DownloadReplacesAnExistingFileByteForByte) {
    // 16 bytes, given explicitly because of the embedded NUL; the CR LF, lone LF and 0xFF bytes
    // coming back unchanged show the transfer is binary.
    const std::string binary("line\r\nnext\n\0\xff end", 16);
    mainRoot.write("WEB/inner/data.bin", binary);
    // The local file is longer than the download, so a leftover tail would show if the file were
    // written over in place.
    const auto target = localDir.write("data.bin", "an older and longer content");
    ASSERT_TRUE(connectMain());
    EXPECT_TRUE(context.ftpDownloadFile("WEB/inner/data.bin", local(target)));
    EXPECT_EQ(readFile(target), binary);
}

TEST_P(Ftp, FailedDownloadLeavesTheExistingFileWhole) {
    std::filesystem::create_directories(mainRoot.path() / "WEB/inner/folder");
    const auto target = localDir.write("keep.txt", "keep me");
    ASSERT_TRUE(connectMain());
    // A missing file, a folder named without a slash and a path ending in a slash all fail, and
    // the existing file keeps its bytes.
    for (const char* remote : {"WEB/inner/missing.txt", "WEB/inner/folder", "WEB/inner/"}) {
        SCOPED_TRACE(remote);
        EXPECT_FALSE(context.ftpDownloadFile(remote, local(target)));
        EXPECT_EQ(readFile(target), "keep me");
    }
    // A target in a folder that does not exist fails as well.
    EXPECT_FALSE(context.ftpDownloadFile("WEB/inner/missing.txt", local(localDir.path() / "no/such/folder/x")));
    // Only keep.txt is left in the folder; any temporary file of the failed downloads would push
    // the count past 1.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(localDir.path()), {}), 1) << "temporary file left behind";
}

// Downloads go straight to their file, piece by piece: one larger than the size cap of
// bodies held in memory arrives whole, and one that the disk cannot hold (here a file
// size limit) fails, leaving the old file as it was and no temporary file behind.
TEST_P(Ftp, DownloadsAreBoundedByTheDiskNotByMemory) {
    // 3 MiB (3 << 20) of a 251-byte cycle, three times the 1 MiB cap of the context below.
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
    mainRoot.write("WEB/inner/big.bin", big);
    const auto target = localDir.write("big.bin", "old");
    TransferContext capped(1 << 20);
    ASSERT_TRUE(capped.ftpConnect(mainServer.host(), mainUser.name, "main-pass"));
    // The download succeeds although the file passes the cap, since it is written to disk as it
    // arrives.
    EXPECT_TRUE(capped.ftpDownloadFile("WEB/inner/big.bin", local(target)));
    EXPECT_TRUE(readFile(target) == big);

    // The old content is put back so the failing download below has something to leave whole.
    localDir.write("big.bin", "old");
    bool downloaded = true;
    {
        // The block's scope makes the 64 KiB file size limit end before the file is read back and
        // the folder is counted; where the limit cannot be set, the test is skipped.
        const testsupport::FileSizeLimit limit(64 * 1024);
        if (!limit.active())
            GTEST_SKIP() << limit.why();
        downloaded = capped.ftpDownloadFile("WEB/inner/big.bin", local(target));
    }

    EXPECT_FALSE(downloaded);
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(localDir.path()), {}), 1) << "temporary file left behind";
}

TEST_P(Ftp, UploadReplacesAnExistingRemoteFile) {
    // Seven bytes with CR LF, NUL and 0x80, given with their length because of the NUL.
    const std::string binary("new\r\n\0\x80", 7);
    mainRoot.write("WEB/setup_files.ini", "old server copy, longer than the new one");
    const auto source = localDir.write("setup_files.ini", binary);
    ASSERT_TRUE(connectMain());
    EXPECT_TRUE(context.ftpUploadFile(local(source), "WEB/setup_files.ini"));
    EXPECT_EQ(readFile(mainRoot.path() / "WEB/setup_files.ini"), binary);
    // A missing local source and a remote folder that does not exist both fail the upload.
    EXPECT_FALSE(context.ftpUploadFile(local(localDir.path() / "missing.ini"), "WEB/other.ini"));
    EXPECT_FALSE(context.ftpUploadFile(local(source), "NOFOLDER/setup_files.ini"));
}

// Paths of commands are relative to the login folder even after a transfer in a subfolder.
TEST_P(Ftp, RenameAndDeleteActFromTheLoginFolder) {
    mainRoot.write("WEB/setup_files.ini", "old");
    mainRoot.write("WEB/new.tmp", "new");
    mainRoot.write("WEB/gone.tmp", "x");
    ASSERT_TRUE(connectMain());
    // A transfer from inside WEB first, so the commands after it would go wrong if they were taken
    // relative to the folder the transfer left behind.
    EXPECT_TRUE(context.ftpDownloadFile("WEB/setup_files.ini", local(localDir.path() / "s.ini")));
    EXPECT_EQ(context.ftpRename("WEB/new.tmp", "WEB/setup_files.ini"), FtpRenameAnswer::Renamed);
    EXPECT_EQ(readFile(mainRoot.path() / "WEB/setup_files.ini"), "new");
    EXPECT_TRUE(context.ftpDeleteFile("WEB/gone.tmp"));
    EXPECT_FALSE(std::filesystem::exists(mainRoot.path() / "WEB/gone.tmp"));
    // 3 is the length of "new", the content the rename moved onto setup_files.ini.
    EXPECT_EQ(context.ftpFileSize("WEB/setup_files.ini"), std::optional<int64_t>(3));

    // A rename whose source is missing is reported as refused at the source, not as a general
    // failure.
    EXPECT_EQ(context.ftpRename("WEB/missing.tmp", "WEB/setup_files.ini"), FtpRenameAnswer::SourceRefused);
    EXPECT_EQ(context.ftpFileSize("WEB/missing.tmp"), std::nullopt);
    EXPECT_FALSE(context.ftpDeleteFile("WEB/missing.tmp"));
    // A path holding CR LF and a second DELE command fails, and the later check proves
    // setup_files.ini was not deleted by it.
    EXPECT_FALSE(context.ftpDeleteFile("WEB/a\r\nDELE WEB/setup_files.ini"));
    EXPECT_EQ(readFile(mainRoot.path() / "WEB/setup_files.ini"), "new");
}

TEST_P(Ftp, AfterAFailedConnectNothingGoesOutAnyMore) {
    mainRoot.write("WEB/inner/a.txt", "a");
    const auto source = localDir.write("up.txt", "up");
    ASSERT_TRUE(connectMain());
    // A second login with a wrong password drops the connection that worked, not just the new
    // attempt.
    EXPECT_FALSE(context.ftpConnect(mainServer.host(), mainUser.name, "wrong"));
    EXPECT_FALSE(context.hasFtpConnection());

    // After that, downloads, uploads and listings fail without sending anything, and no local file
    // is created.
    EXPECT_FALSE(context.ftpDownloadFile("WEB/inner/a.txt", local(localDir.path() / "a.txt")));
    EXPECT_FALSE(context.ftpUploadFile(local(source), "WEB/up.txt"));
    EXPECT_TRUE(context.ftpListDirectory("WEB/inner/").entries.empty());
    const std::vector<std::string> log = mainServer.log();
    EXPECT_EQ(countLines(log, "CONNECT"), 2) << "the good login and the refused one, nothing after";
    EXPECT_EQ(countLines(log, "RETR") + countLines(log, "STOR") + countLines(log, "LIST"), 0);
    EXPECT_FALSE(std::filesystem::exists(localDir.path() / "a.txt"));

    // A closed port, an empty host, a port above 65535, a host with an account in front and a host
    // followed by a path all fail.
    for (const std::string& host : {std::string("127.0.0.1:1"), std::string(""), std::string("127.0.0.1:99999"),
                                    "other@" + mainServer.host(), mainServer.host() + "/WEB"}) {
        SCOPED_TRACE(host);
        EXPECT_FALSE(context.ftpConnect(host, mainUser.name, "main-pass"));
    }
    // None of those attempts reached the main server: its CONNECT count is still 2.
    EXPECT_EQ(countLines(mainServer.log(), "CONNECT"), 2);
}

TEST_P(Ftp, EveryOperationGoesToTheServerOfTheLastConnect) {
    mainRoot.write("WEB/inner/main.txt", "main");
    testRoot.write("WEB/inner/test.txt", "test");
    ASSERT_TRUE(connectMain());
    // The second connect replaces the first; everything from here goes to the test server.
    ASSERT_TRUE(context.ftpConnect(testServer.host(), "tester", "test-pass"));

    const std::vector<FtpListEntry> entries = context.ftpListDirectory("WEB/inner/").entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "test.txt");
    EXPECT_TRUE(context.ftpDownloadFile("WEB/inner/test.txt", local(localDir.path() / "t.txt")));
    // main.txt exists only on the main server, so the download fails, and the main server logs no
    // LIST or RETR.
    EXPECT_FALSE(context.ftpDownloadFile("WEB/inner/main.txt", local(localDir.path() / "m.txt")));
    EXPECT_EQ(countLines(mainServer.log(), "LIST") + countLines(mainServer.log(), "RETR"), 0);
}

TEST_P(Ftp, ListingBeyondTheCapListsNothing) {
    for (int i = 0; i < 40; ++i) mainRoot.write("WEB/inner/file-" + std::to_string(i) + ".txt", "x");
    // A 1024-byte cap, which the 40-line listing passes; the whole listing is then dropped, not
    // cut short to the first entries.
    TransferContext capped(1024);
    ASSERT_TRUE(capped.ftpConnect(mainServer.host(), mainUser.name, "main-pass"));
    EXPECT_TRUE(capped.ftpListDirectory("WEB/inner/").entries.empty());
    ASSERT_TRUE(connectMain());
    // With the default cap the same folder lists all 40 entries.
    EXPECT_EQ(context.ftpListDirectory("WEB/inner/").entries.size(), 40u);
}

// A file read into memory comes whole up to its cap; beyond it, and for a folder or a
// missing file, nothing comes.
TEST_P(Ftp, ReadFileStopsAtItsCap) {
    const std::string content(4096, 'r');
    mainRoot.write("WEB/read.bin", content);
    ASSERT_TRUE(connectMain());
    // The cap is inclusive: 4096 bytes read with a cap of 4096 come whole, and one byte less gives
    // nothing.
    EXPECT_EQ(context.ftpReadFile("WEB/read.bin", 4096), std::optional<std::string>(content));
    EXPECT_EQ(context.ftpReadFile("WEB/read.bin", 4095), std::nullopt);
    EXPECT_EQ(context.ftpReadFile("WEB/missing.bin", 4096), std::nullopt);
    EXPECT_EQ(context.ftpReadFile("WEB/", 4096), std::nullopt);
    // The same read once more after the failures, showing the connection still serves.
    EXPECT_EQ(context.ftpReadFile("WEB/read.bin", 4096), std::optional<std::string>(content));
}

TEST_P(Ftp, EmptyOrMissingFolderListsNothing) {
    std::filesystem::create_directories(mainRoot.path() / "WEB/inner");
    ASSERT_TRUE(connectMain());
    // An empty folder and a missing one both give an empty listing; the two cannot be told apart
    // here.
    EXPECT_TRUE(context.ftpListDirectory("WEB/inner/").entries.empty());
    EXPECT_TRUE(context.ftpListDirectory("WEB/missing/").entries.empty());
}

// Names are the server's bytes both ways: a GBK name is stored, listed and fetched as
// the very bytes the client sent, blanks and "#" included.
TEST_P(Ftp, GbkNamesStayBytes) {
    // Holds a blank and a "#", which must pass through without being split or cut as a fragment.
    const std::string minutes = "\xBB\xE1\xD2\xE9 #1.txt";  // 会议 #1.txt in GBK
    const std::string content("\xD6\xD0\r\n\0end", 7);
    const auto source = localDir.write("up.bin", content);
    std::filesystem::create_directories(mainRoot.path() / "WEB/inner");
    ASSERT_TRUE(connectMain());
    ASSERT_TRUE(context.ftpUploadFile(local(source), "WEB/inner/" + minutes));
    // The folder's one file, found without its name: under wine the server's file name is
    // Linux bytes that are not UTF-8, which no Windows spelling reaches.
    EXPECT_EQ(readFile(std::filesystem::directory_iterator(mainRoot.path() / "WEB/inner")->path()), content);

    const std::vector<FtpListEntry> entries = context.ftpListDirectory("WEB/inner/").entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, minutes);
    // 7 is the byte length of content, NUL included.
    EXPECT_EQ(entries[0].size, 7);
    // The listed name is used as it came back, so the download checks that the listing returns the
    // same bytes that were sent.
    EXPECT_TRUE(context.ftpDownloadFile("WEB/inner/" + entries[0].name, local(localDir.path() / "down.bin")));
    EXPECT_EQ(readFile(localDir.path() / "down.bin"), content);
    EXPECT_EQ(context.ftpRename("WEB/inner/" + minutes, "WEB/inner/" + minutes + ".old"), FtpRenameAnswer::Renamed);
    EXPECT_TRUE(context.ftpDeleteFile("WEB/inner/" + minutes + ".old"));
    // Rename to ".old" and delete both reach the same file; nothing else is left in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(mainRoot.path() / "WEB/inner"));
}

// What each kind of server answers to a store and to a rename onto an existing file, for
// accounts of several rights: a refusal is told from a failure, and a refused RNFR from
// a refused RNTO.
TEST(FtpAnswers, StoreAndRenameOverAFile) {
    // An account's server kind, its permissions, after how many bytes the server drops an upload
    // (0 is never), and the answers expected for the store and the rename.
    struct Case {
        FtpKind kind;
        const char* permissions;
        int dropUploadAfter;
        FtpAnswer store;
        FtpRenameAnswer renameOver;
    };
    // In pyftpdlib's permission letters, the second set lacks f (rename) and the third keeps only
    // e, l and r, with no w (store). The Windows-style server refuses the rename at its target,
    // one server closes with 421 at the rename, and dropping an upload after 4 bytes makes the
    // store a failure, not a refusal.
    const Case cases[] = {
        {FtpKind::Pyftpdlib, "elradfmwMT", 0, FtpAnswer::Done, FtpRenameAnswer::Renamed},
        {FtpKind::Vsftpd, "elradfmwMT", 0, FtpAnswer::Done, FtpRenameAnswer::Renamed},
        {FtpKind::WindowsRename, "elradfmwMT", 0, FtpAnswer::Done, FtpRenameAnswer::TargetRefused},
        {FtpKind::Closes421AtRename, "elradfmwMT", 0, FtpAnswer::Done, FtpRenameAnswer::Failed},
        {FtpKind::Pyftpdlib, "elradmwMT", 0, FtpAnswer::Done, FtpRenameAnswer::SourceRefused},
        {FtpKind::Vsftpd, "elradmwMT", 0, FtpAnswer::Done, FtpRenameAnswer::SourceRefused},
        {FtpKind::Pyftpdlib, "elr", 0, FtpAnswer::Refused, FtpRenameAnswer::SourceRefused},
        {FtpKind::Vsftpd, "elr", 0, FtpAnswer::Refused, FtpRenameAnswer::SourceRefused},
        {FtpKind::Pyftpdlib, "elradfmwMT", 4, FtpAnswer::Failed, FtpRenameAnswer::Renamed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::ftpKindName(c.kind) + " " + c.permissions + " drop " + std::to_string(c.dropUploadAfter));
        TempDir root, localDir;
        root.write("WEB/target.ini", "old");
        root.write("WEB/source.ini", "new");
        const auto upload = localDir.write("up.ini", "uploaded");
        const FtpUser user = testsupport::ftpUser(c.kind, "pw", root.path(), c.permissions);
        const auto server = testsupport::startFtpServer(c.kind, user, {.dropUploadAfter = c.dropUploadAfter});
        ASSERT_TRUE(server->running()) << server->error();
        TransferContext context;
        ASSERT_TRUE(context.ftpConnect(server->host(), user.name, "pw"));
        EXPECT_EQ(context.ftpStoreFile(local(upload), "WEB/stored.ini"), c.store);
        EXPECT_EQ(context.ftpRename("WEB/source.ini", "WEB/target.ini"), c.renameOver);
        const bool renamed = c.renameOver == FtpRenameAnswer::Renamed;
        // The target keeps "old" unless the rename was reported as done.
        EXPECT_EQ(readFile(root.path() / "WEB/target.ini"), renamed ? "new" : "old");
        // After a 421 or a drop, the next request logs in again.
        EXPECT_EQ(context.ftpFileSize("WEB/target.ini"), std::optional<int64_t>(3));
    }
    // A context never connected answers Failed to both calls and does not claim a refusal.
    TransferContext unconnected;
    EXPECT_EQ(unconnected.ftpRename("WEB/a", "WEB/b"), FtpRenameAnswer::Failed);
    EXPECT_EQ(unconnected.ftpStoreFile("/etc/hostname", "WEB/b"), FtpAnswer::Failed);
}

// The listing as each kind of server sends it: names, sizes and times in the server's
// order, a subfolder like a file. pyftpdlib is asked for reversed names (so a client that
// sorts shows) in the Unix or the DOS layout; vsftpd lists by name, with numeric owners.
class FtpListingStyle : public ::testing::TestWithParam<const char*> {};

TEST_P(FtpListingStyle, GivesNamesSizesAndTimesInServerOrder) {
    const std::string style = GetParam();
    // "vsftpd" picks that server; "unix" and "dos" are pyftpdlib's listing layouts.
    const bool vsftpd = style == "vsftpd";
    TempDir root;
    // Whole minutes, since listings carry no seconds; two hours back keeps the file recent enough
    // for a Unix listing to show its time.
    const sys_seconds recent = floor<minutes>(system_clock::now()) - hours(2);
    // A date years back, so a Unix listing shows a year and no time of day for it.
    const sys_seconds old = sys_days(2018y / August / 10) + hours(9) + minutes(5);
    setModified(root.write("WEB/inner/x.txt", "one"), old);
    setModified(root.write("WEB/inner/y.txt", std::string(1536, 'y')), recent);
    std::filesystem::create_directories(root.path() / "WEB/inner/sub");
    setModified(root.path() / "WEB/inner/sub", recent);
    const FtpUser user = testsupport::ftpUser(vsftpd ? FtpKind::Vsftpd : FtpKind::Pyftpdlib, "pw", root.path());
    const std::unique_ptr<FtpServer> server =
        vsftpd ? testsupport::startFtpServer(FtpKind::Vsftpd, user)
               : testsupport::startFtpServer(FtpKind::Pyftpdlib, user, {.listOrder = "reverse", .listStyle = style});
    ASSERT_TRUE(server->running()) << server->error();
    TransferContext context;
    ASSERT_TRUE(context.ftpConnect(server->host(), user.name, "pw"));

    std::vector<FtpListEntry> entries = context.ftpListDirectory("WEB/inner/").entries;
    ASSERT_EQ(entries.size(), 3u);
    // vsftpd lists sub, x.txt, y.txt by name; reversed, they match pyftpdlib's reversed order of
    // y.txt, x.txt, sub.
    if (vsftpd) std::reverse(entries.begin(), entries.end());
    EXPECT_EQ(entries[0].name, "y.txt");
    EXPECT_EQ(entries[0].size, 1536);
    EXPECT_DOUBLE_EQ(entries[0].modified, oleOf(recent));
    EXPECT_EQ(entries[1].name, "x.txt");
    EXPECT_EQ(entries[1].size, 3);
    // Unix listings give old files a date only; DOS listings keep the time.
    EXPECT_DOUBLE_EQ(entries[1].modified, oleOf(style == "dos" ? old : floor<days>(old)));
    EXPECT_EQ(entries[2].name, "sub");
    // The subfolder comes as an entry with its time; its size is not checked.
    EXPECT_DOUBLE_EQ(entries[2].modified, oleOf(recent));
}

// Three runs: pyftpdlib in each of its two layouts, and vsftpd.
INSTANTIATE_TEST_SUITE_P(Servers, FtpListingStyle, ::testing::Values("unix", "dos", "vsftpd"));

} // namespace
} // namespace platform
