// Peers that stop answering without a word: a name server that never answers, an FTP
// server that never answers QUIT, one that forgets an idle session (as a router in
// between does). Each wait ends within its bound, and the calling thread, which draws
// the windows, stays free throughout: it is back in its waiter every few moments.
//
// The test runs in a mount and network namespace of its own (main), so that it can
// start its own name server on port 53 of its own loopback and point /etc/resolv.conf
// at it without touching the machine's. The FTP servers run in there too.
#include "platform/TransferContext.h"
#include "support/LocalServer.h"

#include <QString>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono;
using testsupport::FtpServer;
using testsupport::FtpServerOptions;
using testsupport::TempDir;
using testsupport::countLines;

// A name only the silent name server is asked about.
constexpr char kSilentName[] = "settings.silent.test";

NetworkBounds bounds(int seconds) {
    NetworkBounds bounds;
    bounds.connectSeconds = seconds;
    bounds.stallSeconds = seconds;
    bounds.probeSeconds = seconds;
    bounds.fetchSeconds = seconds;
    return bounds;
}

// Stands for the windows: it notes each moment the calling thread was free to draw them
// (every call of the waiter) and the longest stretch without one.
struct DrawingWaiter : TransferWaiter {
    steady_clock::time_point last = steady_clock::now();
    steady_clock::duration longestStretch{};

    void begin() {
        last = steady_clock::now();
        longestStretch = {};
    }
    void mark() {
        const auto now = steady_clock::now();
        longestStretch = std::max(longestStretch, now - last);
        last = now;
    }
    void transferStarted() override { mark(); }
    void transferWaiting() override { mark(); }
    void transferEnded() override { mark(); }
};

// Far less than any bound here; the rounds of the wait come every 25 ms.
constexpr milliseconds kLongestStretch{1000};

// True once the server has logged line (within a generous deadline).
bool logged(const FtpServer& server, const std::string& line) {
    const auto deadline = steady_clock::now() + seconds(30);
    while (steady_clock::now() < deadline) {
        if (countLines(server.log(), line) > 0) return true;
        std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
}

// ---- name resolution -----------------------------------------------------------------

// Without the resolver abandoned at the bound, each of these waited the name server's
// 30 seconds.
TEST(SilentPeers, ANameThatIsNeverResolvedIsGivenUpAtTheConnectBound) {
    const NetworkBounds bound = bounds(2);
    struct Case {
        const char* name;
        std::function<bool(TransferContext&)> failed;
    };
    const Case cases[] = {
        {"FTP login", [](TransferContext& c) { return !c.ftpConnect(kSilentName, "member", "secret"); }},
        {"web page", [](TransferContext& c) {
             return c.httpRead(std::string("http://") + kSilentName + "/", [](std::string_view) { return true; }) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingWaiter waiter;
        TransferContext context(kDefaultMaxBodySize, bound);
        context.setWaiter(&waiter);
        const auto start = steady_clock::now();
        waiter.begin();
        EXPECT_TRUE(c.failed(context));
        waiter.mark();
        const auto took = steady_clock::now() - start;
        EXPECT_LT(took, 2 * seconds(bound.connectSeconds) + seconds(6)) << duration_cast<milliseconds>(took).count() << " ms";
        EXPECT_LT(waiter.longestStretch, kLongestStretch);
    }
}

// ---- QUIT without an answer ----------------------------------------------------------

// Closing the connection at the end says QUIT; the answer never comes.
TEST(SilentPeers, TheLastQuitIsAwaitedWithinItsBoundWhileTheWindowsAreDrawn) {
    TempDir root;
    root.write("WEB/setup_files.ini", "[Setup]\r\n");
    FtpServer server({{"member", "pw", root.path()}}, {.silentQuit = true});
    ASSERT_TRUE(server.running()) << server.error();
    const NetworkBounds bound = bounds(4);
    DrawingWaiter waiter;
    auto context = std::make_unique<TransferContext>(kDefaultMaxBodySize, bound);
    context->setWaiter(&waiter);
    ASSERT_TRUE(context->ftpConnect(server.host(), "member", "pw"));
    EXPECT_EQ(context->ftpFileSize("WEB/setup_files.ini"), std::optional<int64_t>(9));

    const auto start = steady_clock::now();
    waiter.begin();
    context.reset();
    waiter.mark();
    const auto took = steady_clock::now() - start;
    EXPECT_LT(took, seconds(bound.connectSeconds) + seconds(6)) << duration_cast<milliseconds>(took).count() << " ms";
    EXPECT_LT(waiter.longestStretch, kLongestStretch);
    EXPECT_EQ(countLines(server.log(), "QUIT"), 1);
}

// The server starts a reply on the idle connection and never ends it (as a TLS server's
// closing alert, it is something to read that is no answer), and never answers the QUIT
// that closes the connection: the next transfer logs in again all the same.
TEST(SilentPeers, AQuitToAClosingServerIsAwaitedOffTheWindowThread) {
    TempDir root;
    root.write("WEB/setup_files.ini", "[Setup]\r\n");
    FtpServer server({{"member", "pw", root.path()}}, {.idleTimeout = 1, .onIdle = "start-421", .silentQuit = true});
    ASSERT_TRUE(server.running()) << server.error();
    const NetworkBounds bound = bounds(4);
    DrawingWaiter waiter;
    TransferContext context(kDefaultMaxBodySize, bound);
    context.setWaiter(&waiter);
    ASSERT_TRUE(context.ftpConnect(server.host(), "member", "pw"));
    ASSERT_TRUE(logged(server, "TIMEOUT"));

    const auto start = steady_clock::now();
    waiter.begin();
    EXPECT_EQ(context.ftpFileSize("WEB/setup_files.ini"), std::optional<int64_t>(9));
    waiter.mark();
    const auto took = steady_clock::now() - start;
    EXPECT_LT(took, 2 * seconds(bound.connectSeconds) + seconds(6)) << duration_cast<milliseconds>(took).count() << " ms";
    EXPECT_LT(waiter.longestStretch, kLongestStretch);
    const std::vector<std::string> log = server.log();
    EXPECT_EQ(countLines(log, "QUIT"), 1);
    EXPECT_EQ(countLines(log, "CONNECT"), 2);
}

// ---- a session forgotten while idle --------------------------------------------------

// Nothing closes the connection and nothing is said on it: the next request goes out on
// it and no answer comes. It is made once more on a fresh login, and only once.
TEST(SilentPeers, ASessionForgottenWhileIdleLogsInAgainOnce) {
    struct Case {
        const char* name;
        std::function<bool(TransferContext&, const TempDir& root, const TempDir& local)> done;
        const char* sentOnce;  // the command that must reach the server once only
    };
    const Case cases[] = {
        {"download",
         [](TransferContext& c, const TempDir& root, const TempDir& local) {
             const auto target = local.path() / "a.txt";
             return c.ftpDownloadFile("WEB/inner/a.txt", QString::fromStdString(target.string())) &&
                    testsupport::readFile(target) == testsupport::readFile(root.path() / "WEB/inner/a.txt");
         },
         "RETR"},
        {"listing",
         [](TransferContext& c, const TempDir&, const TempDir&) {
             const FtpListing listing = c.ftpListDirectory("WEB/inner/");
             return listing.entries.size() == 1 && listing.entries[0].name == "a.txt";
         },
         "LIST"},
        {"upload",
         [](TransferContext& c, const TempDir& root, const TempDir& local) {
             const auto source = local.write("inf_member.ini", "feedback");
             return c.ftpUploadFile(QString::fromStdString(source.string()), "WEB/inf_member.ini") &&
                    testsupport::readFile(root.path() / "WEB/inf_member.ini") == "feedback";
         },
         "STOR"},
        {"rename",
         [](TransferContext& c, const TempDir& root, const TempDir&) {
             return c.ftpRename("WEB/inner/a.txt", "WEB/inner/b.txt") == FtpRenameAnswer::Renamed &&
                    std::filesystem::exists(root.path() / "WEB/inner/b.txt");
         },
         "RNTO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root, local;
        root.write("WEB/inner/a.txt", "in the library");
        FtpServer server({{"member", "pw", root.path()}}, {.idleTimeout = 1, .onIdle = "forget"});
        ASSERT_TRUE(server.running()) << server.error();
        const NetworkBounds bound = bounds(3);
        TransferContext context(kDefaultMaxBodySize, bound);
        ASSERT_TRUE(context.ftpConnect(server.host(), "member", "pw"));
        ASSERT_TRUE(logged(server, "TIMEOUT"));

        const auto start = steady_clock::now();
        EXPECT_TRUE(c.done(context, root, local));
        const auto took = steady_clock::now() - start;
        EXPECT_LT(took, 2 * seconds(bound.connectSeconds) + seconds(6)) << duration_cast<milliseconds>(took).count() << " ms";
        const std::vector<std::string> log = server.log();
        EXPECT_EQ(countLines(log, "CONNECT"), 2);
        EXPECT_EQ(countLines(log, "USER"), 2);
        EXPECT_EQ(countLines(log, c.sentOnce), 1);
    }
}

// ---- the test's own network ----------------------------------------------------------

bool writeText(const char* path, const std::string& text) {
    const int file = open(path, O_WRONLY);
    if (file < 0) return false;
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    return written;
}

// A mount and network namespace of this process's own; one of a user namespace too
// where the process may not make them otherwise (not run as root).
bool enterOwnNamespaces() {
    constexpr int kinds = CLONE_NEWNS | CLONE_NEWNET;
    if (unshare(kinds) != 0) {
        const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
        if (unshare(CLONE_NEWUSER | kinds) != 0 || !writeText("/proc/self/setgroups", "deny") ||
            !writeText("/proc/self/uid_map", "0 " + uid + " 1") || !writeText("/proc/self/gid_map", "0 " + gid + " 1"))
            return false;
    }
    // Mounts made from here on stay in this namespace.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A new network namespace has its loopback down.
bool loopbackUp() {
    const int control = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = control >= 0 && ioctl(control, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(control, SIOCSIFFLAGS, &request) == 0;
    if (control >= 0) close(control);
    return up;
}

// A name server that takes every question and answers none: a socket on port 53 that is
// never read. The resolver asks it alone, and waits 30 seconds for each answer.
bool silentNameServer(const TempDir& dir) {
    const int server = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    const auto conf = dir.write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
    return mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
}

} // namespace
} // namespace platform

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        static testsupport::TempDir dir;
        if (!platform::enterOwnNamespaces() || !platform::loopbackUp() || !platform::silentNameServer(dir)) {
            std::fprintf(stderr, "cannot make a network of the test's own: %s\n", std::strerror(errno));
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
