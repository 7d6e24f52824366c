// Transfers against servers that misbehave the way real ones on bad networks do
// (tests/support/bad_server.py): every one ends within its bound, fails the way the
// operation documents, and the client's memory does not grow with what was sent.
// The bounds are shortened here so the table runs quickly; each is asserted with a
// wide margin, never as an exact time.
#include "platform/TransferContext.h"
#include "support/LocalServer.h"

#include <QString>
#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#endif

namespace platform {
namespace {

using namespace std::chrono;
using testsupport::BadServer;
using testsupport::TempDir;

// Short bounds for tests: 2 s to connect or stall, 2 s for the probe, 4 s for a fetch.
NetworkBounds shortBounds() {
    NetworkBounds bounds;
    bounds.connectSeconds = 2;
    bounds.stallSeconds = 2;
    bounds.probeSeconds = 2;
    bounds.fetchSeconds = 4;
    return bounds;
}

// Counts the rounds of the wait, so a test sees the calling thread was free meanwhile.
struct CountingWaiter : TransferWaiter {
    int started = 0;
    int rounds = 0;
    int ended = 0;
    std::function<void()> eachRound;
    void transferStarted() override { ++started; }
    void transferWaiting() override {
        ++rounds;
        if (eachRound) eachRound();
    }
    void transferEnded() override { ++ended; }
};

// Peak resident memory of this process so far, in KiB.
long peakResidentKiB() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
#endif
    return 0;
}

struct Outcome {
    bool failedAsDocumented;
    std::string detail;
};

struct Case {
    const char* name;
    const char* behaviour;
    seconds bound;  // what the bounds above allow this case
    std::function<Outcome(TransferContext&, const BadServer&, const TempDir&)> run;
};

// The package fetch: the body is handed on and dropped, as the decoder does.
Outcome fetchFrom(TransferContext& context, const std::string& url, uint64_t atMost) {
    const auto drop = [](std::string_view) { return true; };
    const std::optional<uint64_t> size = context.httpRead(url, drop, seconds(shortBounds().fetchSeconds));
    return {!size || *size <= atMost, size ? std::to_string(*size) + " bytes" : "nothing"};
}

Outcome fetch(TransferContext& context, const BadServer& server, uint64_t atMost) {
    return fetchFrom(context, server.url("/res/public/winapp/data.zip"), atMost);
}

// The probe: text up to the first zero byte, at most 64 KiB.
Outcome probe(TransferContext& context, const BadServer& server, bool expectText) {
    constexpr size_t kCap = 64 * 1024;
    std::string text;
    context.httpRead(
        server.url("/"),
        [&text](std::string_view piece) {
            text.append(piece.substr(0, kCap - text.size()));
            return text.size() < kCap;
        },
        seconds(shortBounds().probeSeconds));
    return {text.size() <= kCap && text.empty() != expectText, std::to_string(text.size()) + " bytes of text"};
}

Outcome login(TransferContext& context, const BadServer& server, FtpTls tls = FtpTls::Off) {
    const bool loggedIn = context.ftpConnect(server.host(), "member", "secret", tls);
    return {!loggedIn && !context.hasFtpConnection(), loggedIn ? "logged in" : "refused"};
}

// A login with tls=required: it fails, and the account never reaches the server.
Outcome loginOverTls(TransferContext& context, const BadServer& server) {
    Outcome outcome = login(context, server, FtpTls::Required);
    for (const std::string& line : server.log())
        if (line.rfind("USER", 0) == 0 || line.rfind("PASS", 0) == 0) outcome = {false, line + " sent"};
    return outcome;
}

// A transfer on a connection that logged in fine.
Outcome afterLogin(TransferContext& context, const BadServer& server, const std::function<bool()>& failed) {
    if (!context.ftpConnect(server.host(), "member", "secret")) return {false, "the login failed"};
    return {failed(), ""};
}

const Case kCases[] = {
    {"web server accepts and never answers", "hang", seconds(2),
     [](auto& c, auto& s, auto&) { return fetch(c, s, 0); }},
    {"web server closes at once", "close", seconds(1),
     [](auto& c, auto& s, auto&) { return fetch(c, s, 0); }},
    {"web server trickles 2.5 bytes a second", "trickle", seconds(2),
     [](auto& c, auto& s, auto&) { return fetch(c, s, 500); }},
    {"web server stalls after the headers", "stall-headers", seconds(2),
     [](auto& c, auto& s, auto&) { return fetch(c, s, 0); }},
    {"web server stalls halfway", "stall-halfway", seconds(2),
     // What arrived comes back, as for a broken connection; the decoder refuses it.
     [](auto& c, auto& s, auto&) { return fetch(c, s, 50000); }},
    {"package that never ends", "endless", seconds(4),
     [](auto& c, auto& s, auto&) { return fetch(c, s, 0); }},
    {"probe page that never ends", "endless", seconds(1),
     [](auto& c, auto& s, auto&) { return probe(c, s, true); }},
    {"probe page that never comes", "hang", seconds(2),
     [](auto& c, auto& s, auto&) { return probe(c, s, false); }},
    {"FTP server never greets", "ftp-silent", seconds(2),
     [](auto& c, auto& s, auto&) { return login(c, s); }},
    {"FTP server stalls at PASS", "ftp-stall-pass", seconds(2),
     [](auto& c, auto& s, auto&) { return login(c, s); }},
    {"FTP server stalls a RETR", "ftp-stall-transfer", seconds(2),
     [](auto& c, auto& s, auto& dir) {
         const auto target = dir.write("kept.txt", "keep me");
         return afterLogin(c, s, [&] {
             return !c.ftpDownloadFile("WEB/setup_files.ini", QString::fromStdString(target.string())) &&
                    testsupport::readFile(target) == "keep me";
         });
     }},
    {"FTP server stalls a LIST", "ftp-stall-transfer", seconds(2),
     [](auto& c, auto& s, auto&) { return afterLogin(c, s, [&] { return c.ftpListDirectory("WEB/inner/").entries.empty(); }); }},
    {"FTP server stalls a RETR into memory", "ftp-stall-transfer", seconds(2),
     [](auto& c, auto& s, auto&) {
         return afterLogin(c, s, [&] { return !c.ftpReadFile("WEB/setup_files.ini", 64 * 1024); });
     }},
    {"FTP server stalls a STOR", "ftp-stall-transfer", seconds(2),
     [](auto& c, auto& s, auto& dir) {
         const auto source = dir.write("inf_member.ini", std::string(4096, 'f'));
         return afterLogin(c, s, [&] { return !c.ftpUploadFile(QString::fromStdString(source.string()), "WEB/x.ini"); });
     }},
    // The commands of a publish besides its upload.
    {"FTP server never answers SIZE", "ftp-silent-commands", seconds(2),
     [](auto& c, auto& s, auto&) { return afterLogin(c, s, [&] { return !c.ftpFileSize("WEB/setup_files.ini"); }); }},
    {"FTP server never answers RNFR", "ftp-silent-commands", seconds(2),
     [](auto& c, auto& s, auto&) {
         return afterLogin(c, s, [&] { return c.ftpRename("WEB/a.tmp", "WEB/setup_files.ini") == FtpRenameAnswer::Failed; });
     }},
    {"FTP server never answers DELE", "ftp-silent-commands", seconds(2),
     [](auto& c, auto& s, auto&) { return afterLogin(c, s, [&] { return !c.ftpDeleteFile("WEB/setup_files.ini"); }); }},
};

// TLS handshakes that never end or break off, and a server that has no TLS to offer.
// Their own table: the first TLS handshake loads the system's certificate store, which
// would blur the memory measure of the table above.
const Case kTlsCases[] = {
    {"HTTPS server stalls inside the handshake", "tls-stall", seconds(2),
     [](auto& c, auto& s, auto&) { return fetchFrom(c, s.httpsUrl("/res/public/winapp/data.zip"), 0); }},
    {"HTTPS server closes the handshake half-way", "tls-close", seconds(1),
     [](auto& c, auto& s, auto&) { return fetchFrom(c, s.httpsUrl("/res/public/winapp/data.zip"), 0); }},
    {"FTP server stalls inside the TLS handshake", "ftp-tls-stall", seconds(2),
     [](auto& c, auto& s, auto&) { return loginOverTls(c, s); }},
    {"FTP server closes the TLS handshake half-way", "ftp-tls-close", seconds(1),
     [](auto& c, auto& s, auto&) { return loginOverTls(c, s); }},
    {"FTP server answers AUTH TLS with 500", "ftp-auth-500", seconds(1),
     [](auto& c, auto& s, auto&) { return loginOverTls(c, s); }},
};

template <size_t N>
void expectEachEndsWithinItsBoundAndFails(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BadServer server(c.behaviour);
        ASSERT_TRUE(server.running()) << server.error();
        TempDir dir;
        CountingWaiter waiter;
        TransferContext context(kDefaultMaxBodySize, shortBounds());
        context.setWaiter(&waiter);

        const auto start = steady_clock::now();
        const Outcome outcome = c.run(context, server, dir);
        const auto took = steady_clock::now() - start;

        EXPECT_TRUE(outcome.failedAsDocumented) << outcome.detail;
        // Wide margin: a loaded machine may be slow, but the old waits were 30 to 60 s
        // and some had no end at all.
        EXPECT_LT(took, 2 * c.bound + seconds(6)) << duration_cast<milliseconds>(took).count() << " ms";
        EXPECT_EQ(waiter.started, waiter.ended);
        if (took > milliseconds(500)) {
            EXPECT_GT(waiter.rounds, 0) << "the calling thread did not wait through the waiter";
        }
        EXPECT_FALSE(context.busy());
    }
}

TEST(BadNetwork, EveryWaitEndsWithinItsBoundAndFails) {
    const long peakBefore = peakResidentKiB();
    expectEachEndsWithinItsBoundAndFails(kCases);
    // Endless bodies pass through the client without being held.
    EXPECT_LT(peakResidentKiB() - peakBefore, 64 * 1024);
}

TEST(BadNetwork, EveryTlsHandshakeEndsWithinItsBoundAndFails) { expectEachEndsWithinItsBoundAndFails(kTlsCases); }

// A transfer that keeps moving is not cut, however long it takes: here a download at
// 4 KiB/s and a listing at 4 lines a second, each lasting twice the stall bound.
TEST(BadNetwork, ASlowTransferThatKeepsMovingIsNotCut) {
    BadServer slow("ftp-slow-transfer");
    ASSERT_TRUE(slow.running()) << slow.error();
    TempDir local;
    TransferContext context(kDefaultMaxBodySize, shortBounds());
    ASSERT_TRUE(context.ftpConnect(slow.host(), "member", "secret"));
    const auto target = local.path() / "slow.bin";
    const auto start = steady_clock::now();
    EXPECT_TRUE(context.ftpDownloadFile("WEB/inner/slow.bin", QString::fromStdString(target.string())));
    EXPECT_GT(steady_clock::now() - start, seconds(shortBounds().stallSeconds));
    EXPECT_EQ(testsupport::readFile(target), std::string(16 * 1024, 's'));

    const auto listed = steady_clock::now();
    const FtpListing listing = context.ftpListDirectory("WEB/inner/");
    EXPECT_GT(steady_clock::now() - listed, seconds(shortBounds().stallSeconds));
    ASSERT_EQ(listing.entries.size(), 16u);
    EXPECT_EQ(listing.entries.back().name, "slow15-" + std::string(1000, 'n'));
}

// While one transfer waits, another started from the wait (a timer, say) fails at once
// and sends nothing: the one FTP connection never carries two transfers.
TEST(BadNetwork, NoSecondTransferStartsDuringAWait) {
    BadServer stalled("ftp-stall-transfer");
    ASSERT_TRUE(stalled.running()) << stalled.error();
    CountingWaiter waiter;
    TransferContext context(kDefaultMaxBodySize, shortBounds());
    context.setWaiter(&waiter);
    ASSERT_TRUE(context.ftpConnect(stalled.host(), "member", "secret"));
    int refused = 0;
    waiter.eachRound = [&] {
        EXPECT_TRUE(context.busy());
        refused += context.ftpListDirectory("WEB/").entries.empty() && !context.ftpReadFile("WEB/setup_files.ini", 1024) &&
                   !context.ftpConnect(stalled.host(), "member", "secret") &&
                   context.httpRead(stalled.url("/"), [](std::string_view) { return true; }) == 0;
    };
    EXPECT_TRUE(context.ftpListDirectory("WEB/inner/").entries.empty());
    EXPECT_GT(refused, 0);
    int lists = 0, retrievals = 0;
    for (const std::string& line : stalled.log()) {
        lists += line.rfind("LIST", 0) == 0;
        retrievals += line.rfind("RETR", 0) == 0;
    }
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(retrievals, 0);
}

} // namespace
} // namespace platform
