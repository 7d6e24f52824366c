#include "platform/TransferContext.h"

#include "platform/HostPort.h"
#include "platform/SocketPoll.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <curl/curl.h>

namespace platform {
namespace {

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// How often the calling thread looks up from its wait: often enough that windows are
// drawn without a visible lag.
constexpr std::chrono::milliseconds kWaitRound{25};

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// CURL and CURLM are the same type to the compiler.
struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlHeaders = std::unique_ptr<curl_slist, CurlDeleter>;

// False when out of memory; the list then stays as it was.
bool appendLine(CurlHeaders& list, const char* line) {
    // curl_slist_append returns the head of the list: new only for the first line.
    curl_slist* extended = curl_slist_append(list.get(), line);
    if (!extended) return false;
    list.release();
    list.reset(extended);
    return true;
}

// A body (HTTP, or an FTP listing) on its way to its receiver, counted against the size cap.
struct BodyReceipt {
    const TransferContext::BodyReceiver& receive;
    uint64_t cap;
    uint64_t received = 0;
    bool overCap = false;
    bool stopped = false;  // the receiver or the cap said no: the transfer ends
};

size_t receiveBody(char* data, size_t size, size_t count, void* target) {
    auto& receipt = *static_cast<BodyReceipt*>(target);
    const size_t bytes = size * count;
    if (bytes > receipt.cap - receipt.received) {
        receipt.overCap = receipt.stopped = true;
        return 0;  // a short count makes curl stop
    }
    receipt.received += bytes;
    if (receipt.receive(std::string_view(data, bytes))) return bytes;
    receipt.stopped = true;
    return 0;
}

// curl turns every CR of a listing (an ASCII transfer) into a line end, so a name that
// holds one would be listed as two names. A listing is taken from curl's trace of the
// data connection instead, byte for byte as the server sent it; curl's own copy of each
// piece follows at once and only ends the transfer once the receipt has stopped.
int traceListing(CURL*, curl_infotype type, char* data, size_t size, void* target) {
    if (type == CURLINFO_DATA_IN) receiveBody(data, 1, size, target);
    return 0;
}

size_t continueUnlessStopped(char*, size_t size, size_t count, void* target) {
    return static_cast<BodyReceipt*>(target)->stopped ? 0 : size * count;
}

size_t readFromDevice(char* buffer, size_t size, size_t count, void* device) {
    const qint64 read = static_cast<QIODevice*>(device)->read(buffer, static_cast<qint64>(size * count));
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}

// Gives a transfer up once it has moved fewer than stallBytes (either way) within
// stallSeconds. curl calls it on the transfer's thread, at least once a second, and
// also while the handle closes a connection; moved is read by the waiting thread. It
// must live as long as the curl handle it is set on.
struct StallWatch {
    explicit StallWatch(const NetworkBounds& bounds)
        : stallBytes(bounds.stallBytes), stallTime(std::chrono::seconds(bounds.stallSeconds)) {}

    // Before each transfer on the handle.
    void restart() {
        markTime = std::chrono::steady_clock::now();
        markBytes = 0;
        moved = 0;
    }

    int64_t stallBytes;
    std::chrono::steady_clock::duration stallTime;
    std::chrono::steady_clock::time_point markTime = std::chrono::steady_clock::now();
    int64_t markBytes = 0;
    std::atomic<int64_t> moved{0};
};

int watchTransfer(void* target, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto& watch = *static_cast<StallWatch*>(target);
    const int64_t moved = static_cast<int64_t>(received) + static_cast<int64_t>(sent);
    watch.moved = moved;
    const auto now = std::chrono::steady_clock::now();
    if (moved - watch.markBytes >= watch.stallBytes) {
        watch.markTime = now;
        watch.markBytes = moved;
    } else if (now - watch.markTime >= watch.stallTime) {
        return 1;  // makes curl give the transfer up
    }
    return 0;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Every socket of a transfer, the one an active-mode transfer listens on among them,
// starts non-blocking (SocketPoll.h says why).
curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
    return static_cast<curl_socket_t>(openNonBlockingSocket(address->family, address->socktype, address->protocol));
}

// The code of each final reply line ("550 ...", not "550-...") into a list of codes.
size_t recordReply(char* line, size_t size, size_t count, void* replies) {
    const size_t bytes = size * count;
    if (bytes >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && std::isdigit(static_cast<unsigned char>(line[1]))
        && std::isdigit(static_cast<unsigned char>(line[2])) && line[3] == ' ')
        static_cast<std::vector<int>*>(replies)->push_back((line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'));
    return bytes;
}

// What every transfer shares: no proxy (a direct connection, whatever the environment
// says), no signals (transfers run outside the main thread), sockets that never block,
// and the bounds that keep a dead or crawling server from hanging the client. The watch
// must outlive the transfer.
void applyCommonOptions(CURL* curl, const NetworkBounds& bounds, StallWatch& watch) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(bounds.connectSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(bounds.connectSeconds));
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, bounds.connectSeconds * 1000L);
    // A name the resolver does not answer in time is given up at the connect bound: curl
    // then leaves its resolver thread to end on its own instead of waiting for it.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    // curl's own check catches a transfer that moves nothing at all, should the watch
    // not be called; the watch catches one that merely crawls.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(bounds.stallSeconds));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchTransfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
}

// Where a transfer runs over TLS, the server's certificate is checked, its chain and its
// name, against caFile when one is given (a PEM file; Schannel reads it too), otherwise
// against the system's store. Revocation is checked where the TLS library does (Schannel)
// as far as the certificates allow: an organisation's own authority publishes no
// revocation list, and without best effort Schannel would refuse every certificate it made.
void applyTlsTrust(CURL* curl, const std::string& caFile) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
}

// An FTP server with tls=required: AUTH TLS first (before USER, so the password never
// crosses in clear), PROT P for the data connections, and a failed transfer where the
// server refuses any of it. curl reuses the control connection's TLS session on the data
// connections, which vsftpd and the Windows servers require.
//
// Its data connections are passive (EPSV, then PASV): a router between member and
// server cannot read a PORT command inside TLS to let the server's connection back in,
// and Debian's libcurl 7.88 never completes the TLS handshake on a data connection the
// server opened.
void applyFtpSecurity(CURL* curl, FtpTls tls, const std::string& caFile) {
    if (tls == FtpTls::Off) return;
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    applyTlsTrust(curl, caFile);
}

bool isHttpsUrl(const std::string& url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

// From http a redirect may lead to https; once a request of the chain has gone over
// https, none may go back to clear text. curl's list of redirect protocols holds for the
// whole chain, so it would let http -> https -> http through: this is asked before each
// request, on its connection, whose URL is then the one to be requested.
struct RedirectChain {
    CURL* handle;
    bool reachedHttps = false;
};

int refuseClearTextAfterHttps(void* target, char*, char*, int, int) {
    auto& chain = *static_cast<RedirectChain*>(target);
    const char* url = nullptr;
    if (curl_easy_getinfo(chain.handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url)
        return CURL_PREREQFUNC_ABORT;
    const bool https = isHttpsUrl(url);
    if (chain.reachedHttps && !https) return CURL_PREREQFUNC_ABORT;
    chain.reachedHttps = chain.reachedHttps || https;
    return CURL_PREREQFUNC_OK;
}

// Remote names are the server's bytes: everything but unreserved characters and the
// folder separator is percent-encoded, so that blanks, "#", "%" or GBK bytes in a name
// reach the server unchanged. libcurl refuses control characters in FTP paths, so a
// name cannot smuggle a second command onto the control connection.
std::string encodePath(const std::string& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

// "ftp://host:port/" for a host as the settings give it ("name", "name:port", "[v6]:port");
// empty when the host is malformed or holds characters that would change the URL's meaning.
std::string ftpBaseUrl(const std::string& hostText) {
    const std::optional<HostPort> hostPort = splitHostPort(hostText, kFtpPort);
    if (!hostPort) return {};
    for (unsigned char c : hostPort->host)
        if (c <= ' ' || c == 0x7F || std::string_view("/\\?#@[]").find(static_cast<char>(c)) != std::string_view::npos)
            return {};
    const bool ipv6 = hostPort->host.find(':') != std::string::npos;
    const std::string host = ipv6 ? "[" + hostPort->host + "]" : hostPort->host;
    return "ftp://" + host + ":" + std::to_string(hostPort->port) + "/";
}

bool namesFile(const std::string& remotePath) { return !remotePath.empty() && remotePath.back() != '/'; }

// How long an FTP request waits for curl between two looks until its transfer has begun.
constexpr int kCommandRoundMs = 5;
// Afterwards curl's own timers and sockets end each wait; this only caps it.
constexpr int kTransferRoundMs = 1000;

// One request on a multi handle of its own, whose cache keeps the connection for the
// next. While the TLS handshake of a passive data connection is under way, curl waits on
// that connection alone, and the server (vsftpd, for one) answers it only once the
// transfer command has come: the replies to the commands before it (TYPE, SIZE) would
// lie unread until curl's next timer, 0.2 to 1.3 s a transfer. Until the transfer
// begins, the wait is therefore cut short every few milliseconds, and curl reads them then.
// socketAfter gets the control connection's socket once the request is done (the system's
// invalid socket when curl closed it).
CURLcode performRequest(CURLM* multi, CURL* handle, curl_socket_t& socketAfter) {
    socketAfter = CURL_SOCKET_BAD;
    if (!multi || !handle || curl_multi_add_handle(multi, handle) != CURLM_OK) return CURLE_FAILED_INIT;
    int running = 1;
    CURLMcode status = curl_multi_perform(multi, &running);
    while (status == CURLM_OK && running > 0) {
        curl_off_t begun = 0;
        curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &begun);
        status = curl_multi_poll(multi, nullptr, 0, begun > 0 ? kTransferRoundMs : kCommandRoundMs, nullptr);
        if (status == CURLM_OK) status = curl_multi_perform(multi, &running);
    }
    CURLcode result = status == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
    int waiting = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &waiting))
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle) result = message->data.result;
    curl_easy_getinfo(handle, CURLINFO_ACTIVESOCKET, &socketAfter);
    curl_multi_remove_handle(multi, handle);
    return result;
}

// A path sent inside a command line: a line break would end the command and start another.
bool fitsCommandLine(const std::string& path) {
    for (unsigned char c : path)
        if (c < ' ' || c == 0x7F) return false;
    return namesFile(path);
}

} // namespace

// The logged-in connection: one curl handle and its multi handle kept for the whole
// connection, so that every list, download and upload reuses its control connection.
// curl_easy_reset clears the options of the last transfer; the multi handle keeps that
// connection open.
//
// Servers close a control connection that has been idle for a few minutes. The next
// transfer then starts on a new handle, which connects and logs in again with the same
// account: a member would rather have the file than a failure box. (curl itself would
// take the closed connection for a live one when the server said "421" first.) A
// connection that a router in between forgot is only found dead when an answer fails to
// come; the request is then made once more on a fresh login (run).
struct TransferContext::FtpConnection {
    FtpConnection(const NetworkBounds& bounds, FtpTls tls, const std::string& caFile)
        : bounds(bounds), tls(tls), caFile(caFile), watch(bounds) {}

    NetworkBounds bounds;
    FtpTls tls;
    std::string caFile;
    StallWatch watch;  // declared before the handles, so it outlives them
    CurlHandle curl;
    CurlMulti multi;
    // The handles of a connection the server dropped, closed by the next run.
    CurlHandle retired;
    CurlMulti retiredMulti;
    curl_socket_t controlSocket = CURL_SOCKET_BAD;  // as the last request left it
    std::string baseUrl;  // "ftp://host:port/"
    std::string account;
    std::string password;
    std::vector<int> replies;  // the codes of the server's replies to the last request
    bool closing = false;      // the server said 421: it closes the connection

    // Something waiting to be read on an idle control connection is the server's "421"
    // before it closes, or the close itself.
    bool closedByServer() const {
        return controlSocket != CURL_SOCKET_BAD && hasUnreadInput(static_cast<SocketHandle>(controlSocket));
    }

    // A handle that cannot be made leaves curl empty; the transfer then fails.
    void prepare(const std::string& remotePath) {
        if (closedByServer()) retire();
        CURL* handle = curl.get();
        if (!handle) return;
        curl_easy_reset(handle);
        watch.restart();
        applyCommonOptions(handle, bounds, watch);
        applyFtpSecurity(handle, tls, caFile);
        const std::string url = baseUrl + encodePath(remotePath);
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(handle, CURLOPT_USERNAME, account.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
        // Active mode: the server connects back to the address of the control connection.
        // Over TLS the data connections are passive (applyFtpSecurity).
        if (tls == FtpTls::Off) curl_easy_setopt(handle, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L);
        // The codes of the server's replies (curl hands FTP reply lines to the header
        // callback), so that run's outcome can be read as an FtpAnswer.
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, recordReply);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &replies);
    }

    // The server has dropped the connection: new handles log in again. The old multi
    // handle says QUIT as it closes that connection and waits for an answer that a server
    // gone silent never gives (within connectSeconds): that happens at the start of the
    // next run, off the window thread, through curl's own closing handle, which the watch
    // (the new handle's from now on) does not see.
    void retire() {
        retired = std::move(curl);
        retiredMulti = std::move(multi);
        curl.reset(curl_easy_init());
        multi.reset(curl_multi_init());
        controlSocket = CURL_SOCKET_BAD;
    }

    bool perform() { return run() == CURLE_OK; }

    // After a 421 in answer to a command of its own (RNFR, say) curl keeps the connection
    // for the next request, and takes it up again when the server has not closed it yet;
    // that request would then fail. It logs in afresh instead. So does a request that
    // finds its connection dead without a word (unheardOnAKeptConnection).
    CURLcode run() {
        retiredMulti.reset();
        retired.reset();
        if (!curl || !multi) return CURLE_FAILED_INIT;
        if (closing) curl_easy_setopt(curl.get(), CURLOPT_FRESH_CONNECT, 1L);
        CURLcode result = attempt();
        if (result != CURLE_OK && unheardOnAKeptConnection()) {
            curl_easy_setopt(curl.get(), CURLOPT_FRESH_CONNECT, 1L);
            watch.restart();
            result = attempt();
        }
        closing = !replies.empty() && replies.back() == 421;
        return result;
    }

    CURLcode attempt() {
        replies.clear();
        return performRequest(multi.get(), curl.get(), controlSocket);
    }

    // The request went out on the connection kept from before and failed without any
    // answer from the server and without a byte moved: that connection was dead before
    // the request began, and the request is made once more on a fresh login. An upload
    // is never sent twice (curl sends STOR only once the commands before it have been
    // answered), and nothing is tried a third time: on a fresh connection a failure is
    // the server's own.
    bool unheardOnAKeptConnection() const {
        long connects = 0;
        return replies.empty() && watch.moved == 0 &&
               curl_easy_getinfo(curl.get(), CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects == 0;
    }

    // Refused only when curl stopped at a refused command (not in the middle of a
    // transfer) and the server's last word was a final "no"; a 421 or a dropped
    // connection is a failure.
    FtpAnswer answer(CURLcode result) const {
        if (result == CURLE_OK) return FtpAnswer::Done;
        const bool refusedCommand = result == CURLE_UPLOAD_FAILED || result == CURLE_QUOTE_ERROR
                                    || result == CURLE_REMOTE_ACCESS_DENIED || result == CURLE_REMOTE_FILE_NOT_FOUND;
        const bool finalNo = !replies.empty() && replies.back() >= 500 && replies.back() <= 599;
        return refusedCommand && finalNo ? FtpAnswer::Refused : FtpAnswer::Failed;
    }
};

TransferContext::TransferContext(uint64_t maxBodySize, const NetworkBounds& bounds, const std::string& caFile)
    : maxBodySize_(maxBodySize), bounds_(bounds), caFile_(caFile) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

// The transfer runs on a thread of its own; this thread waits through the waiter and
// runs eachRound (progress shown to the member, say) on every round of the wait.
bool TransferContext::runWaiting(const std::function<bool()>& transfer, const std::function<void()>& eachRound) {
    busy_ = true;
    if (waiter_) waiter_->transferStarted();
    std::future<bool> outcome;
    try {
        outcome = std::async(std::launch::async, transfer);
    } catch (const std::system_error&) {
        // No thread to be had: the transfer runs here, bounded all the same.
        outcome = std::async(std::launch::deferred, transfer);
    }
    while (outcome.wait_for(kWaitRound) == std::future_status::timeout) {
        if (eachRound) eachRound();
        if (waiter_) waiter_->transferWaiting();
    }
    const bool succeeded = outcome.get();
    if (waiter_) waiter_->transferEnded();
    busy_ = false;
    return succeeded;
}

TransferContext::~TransferContext() {
    // Closing the connection says QUIT and waits for the answer, within its bound: off
    // this thread, so the windows are drawn meanwhile.
    if (ftp_) runWaiting([this] {
        ftp_.reset();
        return true;
    });
    curl_global_cleanup();
}

std::string TransferContext::httpReadFile(const std::string& url) {
    std::string body;
    const auto append = [&body](std::string_view piece) {
        body.append(piece);
        return true;
    };
    if (!httpRead(url, append)) return {};
    return body;
}

std::optional<uint64_t> TransferContext::httpRead(const std::string& url, const BodyReceiver& receive,
                                                  std::chrono::seconds limit) {
    StallWatch watch(bounds_);
    CurlHandle curl(curl_easy_init());
    if (!curl || busy_) return 0;
    CURL* handle = curl.get();
    CurlHeaders headers;
    for (const char* line : {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"})
        if (!appendLine(headers, line)) return 0;
    const std::string target = url.substr(0, url.find('#'));
    BodyReceipt receipt{receive, maxBodySize_};
    applyCommonOptions(handle, bounds_, watch);
    if (limit.count() > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(limit).count()));
    curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    RedirectChain chain{handle};
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, refuseClearTextAfterHttps);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &chain);
    applyTlsTrust(handle, caFile_);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    // An announced length beyond the cap fails before any byte of the body is read.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<uint64_t>(maxBodySize_, std::numeric_limits<curl_off_t>::max())));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receipt);
    // Otherwise the outcome is not looked at: whatever arrived is the answer, complete or not.
    CURLcode result = CURLE_OK;
    const auto start = std::chrono::steady_clock::now();
    runWaiting([&] {
        result = curl_easy_perform(handle);
        return result == CURLE_OK;
    });
    const bool outOfTime = result == CURLE_OPERATION_TIMEDOUT && limit.count() > 0 &&
                           std::chrono::steady_clock::now() - start >= limit;
    if (result == CURLE_FILESIZE_EXCEEDED || outOfTime || receipt.overCap) return std::nullopt;
    return receipt.received;
}

bool TransferContext::ftpConnect(const std::string& host, const std::string& account, const std::string& password,
                                 FtpTls tls) {
    if (busy_) return false;
    // Closing the old connection sends QUIT and waits for the answer: that wait runs
    // with the login, off this thread.
    std::unique_ptr<FtpConnection> old = std::move(ftp_);
    auto connection = std::make_unique<FtpConnection>(bounds_, tls, caFile_);
    connection->baseUrl = ftpBaseUrl(host);
    connection->curl.reset(curl_easy_init());
    connection->multi.reset(curl_multi_init());
    connection->account = account;
    connection->password = password;
    const bool usable = !connection->baseUrl.empty() && connection->curl && connection->multi;
    // A request without a body on the login folder does the login (and a PWD) only.
    if (usable) {
        connection->prepare("");
        curl_easy_setopt(connection->curl.get(), CURLOPT_NOBODY, 1L);
    }
    const bool loggedIn = runWaiting([&] {
        old.reset();
        return usable && connection->perform();
    });
    if (loggedIn) ftp_ = std::move(connection);
    return loggedIn;
}

bool TransferContext::hasFtpConnection() const { return ftp_ != nullptr; }

FtpListing TransferContext::ftpListDirectory(const std::string& remotePath) {
    // curl lists a path that ends in "/" and retrieves any other.
    const std::string folder = namesFile(remotePath) ? remotePath + "/" : remotePath;
    // The listing is read line by line as it arrives, on the transfer's thread; the
    // reader is this call's own, and the cap bounds how long that runs.
    FtpListingReader reader(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    const BodyReceiver feed = [&reader](std::string_view piece) {
        reader.feed(piece);
        return true;
    };
    if (!ftpReceive(folder, feed, maxBodySize_, {}, Bytes::AsSent)) return {};
    return reader.finish();
}

std::optional<std::string> TransferContext::ftpReadFile(const std::string& remotePath, uint64_t maxBytes) {
    if (!namesFile(remotePath)) return std::nullopt;
    std::string bytes;
    const BodyReceiver append = [&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    };
    if (!ftpReceive(remotePath, append, maxBytes)) return std::nullopt;
    return bytes;
}

// A retrieval or listing on the current connection, handed to receive piece by piece on
// the transfer's thread while this one waits and runs eachRound. False on any failure,
// while another transfer runs, and when more than cap bytes come (announced or counted).
bool TransferContext::ftpReceive(const std::string& remotePath, const BodyReceiver& receive, uint64_t cap,
                                 const std::function<void()>& eachRound, Bytes bytes) {
    if (!ftp_ || busy_) return false;
    BodyReceipt receipt{receive, cap};
    ftp_->prepare(remotePath);
    CURL* handle = ftp_->curl.get();
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<uint64_t>(cap, std::numeric_limits<curl_off_t>::max())));
    if (bytes == Bytes::AsSent) {
        // The trace carries the protocol too (the password among it): only data is kept.
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, traceListing);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &receipt);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, continueUnlessStopped);
    } else {
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receiveBody);
    }
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receipt);
    return runWaiting([this] { return ftp_->perform(); }, eachRound) && !receipt.overCap;
}

bool TransferContext::ftpDownloadFile(const std::string& remotePath, const QString& localPath,
                                      const std::function<void(int64_t received)>& progress) {
    if (!ftp_ || busy_ || !namesFile(remotePath)) return false;
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The file is written on the transfer's thread; the progress is told on this one.
    const BodyReceiver write = [&file](std::string_view piece) {
        return file.write(piece.data(), static_cast<qint64>(piece.size())) == static_cast<qint64>(piece.size());
    };
    const bool retrieved = ftpReceive(remotePath, write, std::numeric_limits<uint64_t>::max(), [&] {
        if (progress) progress(ftp_->watch.moved);
    });
    // Without commit the temporary file is removed and the old one stays as it was.
    return retrieved && file.commit();
}

bool TransferContext::ftpUploadFile(const QString& localPath, const std::string& remotePath) {
    return ftpStoreFile(localPath, remotePath) == FtpAnswer::Done;
}

FtpAnswer TransferContext::ftpStoreFile(const QString& localPath, const std::string& remotePath) {
    if (!ftp_ || busy_ || !namesFile(remotePath)) return FtpAnswer::Failed;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) return FtpAnswer::Failed;
    ftp_->prepare(remotePath);
    CURL* handle = ftp_->curl.get();
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, readFromDevice);
    curl_easy_setopt(handle, CURLOPT_READDATA, static_cast<QIODevice*>(&file));
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    return runAnswered();
}

FtpRenameAnswer TransferContext::ftpRename(const std::string& from, const std::string& to) {
    if (!fitsCommandLine(from) || !fitsCommandLine(to)) return FtpRenameAnswer::Failed;
    switch (ftpCommands({"RNFR " + from, "RNTO " + to})) {
    case FtpAnswer::Done: return FtpRenameAnswer::Renamed;
    case FtpAnswer::Failed: return FtpRenameAnswer::Failed;
    case FtpAnswer::Refused: break;
    }
    // curl sends RNTO only after RNFR was answered "350 pending further information".
    const std::vector<int>& replies = ftp_->replies;
    const bool sourceTaken = replies.size() >= 2 && replies[replies.size() - 2] == 350;
    return sourceTaken ? FtpRenameAnswer::TargetRefused : FtpRenameAnswer::SourceRefused;
}

bool TransferContext::ftpDeleteFile(const std::string& remotePath) {
    if (!fitsCommandLine(remotePath)) return false;
    return ftpCommands({"DELE " + remotePath}) == FtpAnswer::Done;
}

// A request without a body on a file makes curl ask its SIZE (and nothing else).
std::optional<int64_t> TransferContext::ftpFileSize(const std::string& remotePath) {
    if (!ftp_ || busy_ || !namesFile(remotePath)) return std::nullopt;
    ftp_->prepare(remotePath);
    CURL* handle = ftp_->curl.get();
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    // curl tells what it learnt as header lines to both callbacks; only the replies are kept.
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
    if (!runWaiting([this] { return ftp_->perform(); })) return std::nullopt;
    curl_off_t size = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK || size < 0)
        return std::nullopt;
    return static_cast<int64_t>(size);
}

// Commands without a transfer. They go after curl has returned to the login folder, so
// their paths are relative to it like every other path here; curl fails the request
// when the server refuses one of them.
FtpAnswer TransferContext::ftpCommands(const std::vector<std::string>& commands) {
    if (!ftp_ || busy_) return FtpAnswer::Failed;
    CurlHeaders list;
    for (const std::string& command : commands)
        if (!appendLine(list, command.c_str())) return FtpAnswer::Failed;
    ftp_->prepare("");
    curl_easy_setopt(ftp_->curl.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(ftp_->curl.get(), CURLOPT_POSTQUOTE, list.get());
    return runAnswered();
}

// The prepared FTP request, run as runWaiting runs it, and the server's answer to it.
FtpAnswer TransferContext::runAnswered() {
    CURLcode result = CURLE_FAILED_INIT;
    runWaiting([&] { result = ftp_->run(); return result == CURLE_OK; });
    return ftp_->answer(result);
}

} // namespace platform
