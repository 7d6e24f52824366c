#include "platform/TransferContext.h"

#include "platform/HostPort.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <optional>
#include <string_view>
#include <curl/curl.h>

namespace platform {
namespace {

constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kStallTimeoutSeconds = 60;

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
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
};

size_t receiveBody(char* data, size_t size, size_t count, void* target) {
    auto& receipt = *static_cast<BodyReceipt*>(target);
    const size_t bytes = size * count;
    if (bytes > receipt.cap - receipt.received) {
        receipt.overCap = true;
        return 0;  // a short count makes curl stop
    }
    receipt.received += bytes;
    receipt.receive(std::string_view(data, bytes));
    return bytes;
}

size_t writeToDevice(char* data, size_t size, size_t count, void* device) {
    const qint64 written = static_cast<QIODevice*>(device)->write(data, static_cast<qint64>(size * count));
    return written < 0 ? 0 : static_cast<size_t>(written);  // a short count makes curl stop
}

size_t readFromDevice(char* buffer, size_t size, size_t count, void* device) {
    const qint64 read = static_cast<QIODevice*>(device)->read(buffer, static_cast<qint64>(size * count));
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}

int reportReceived(void* progress, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    (*static_cast<const std::function<void(int64_t)>*>(progress))(static_cast<int64_t>(received));
    return 0;
}

// What every transfer shares: no proxy (a direct connection, whatever the environment
// says), no signals (time-outs must work outside the main thread of a test runner too),
// and the time-outs that keep a dead server from hanging the client.
void applyCommonOptions(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kStallTimeoutSeconds);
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

// A path sent inside a command line: a line break would end the command and start another.
bool fitsCommandLine(const std::string& path) {
    for (unsigned char c : path)
        if (c < ' ' || c == 0x7F) return false;
    return namesFile(path);
}

} // namespace

// The logged-in connection: one curl handle kept for the whole connection, so that
// every list, download and upload reuses its control connection. curl_easy_reset
// clears the options of the last transfer but keeps that connection open. Should the
// server have closed it meanwhile, curl logs in again with the same account.
struct TransferContext::FtpConnection {
    CurlHandle curl;
    std::string baseUrl;  // "ftp://host:port/"
    std::string account;
    std::string password;

    void prepare(const std::string& remotePath) {
        CURL* handle = curl.get();
        curl_easy_reset(handle);
        applyCommonOptions(handle);
        const std::string url = baseUrl + encodePath(remotePath);
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(handle, CURLOPT_USERNAME, account.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
        // Active mode: the server connects back to the address of the control connection.
        curl_easy_setopt(handle, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(handle, CURLOPT_ACCEPTTIMEOUT_MS, kConnectTimeoutSeconds * 1000);
        curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L);
    }

    bool perform() { return curl_easy_perform(curl.get()) == CURLE_OK; }
};

TransferContext::TransferContext(uint64_t maxBodySize) : maxBodySize_(maxBodySize) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

TransferContext::~TransferContext() {
    ftp_.reset();
    curl_global_cleanup();
}

std::string TransferContext::httpReadFile(const std::string& url) {
    std::string body;
    if (!httpRead(url, [&body](std::string_view piece) { body.append(piece); })) return {};
    return body;
}

std::optional<uint64_t> TransferContext::httpRead(const std::string& url, const BodyReceiver& receive) {
    CurlHandle curl(curl_easy_init());
    if (!curl) return 0;
    CURL* handle = curl.get();
    CurlHeaders headers;
    for (const char* line : {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"})
        if (!appendLine(headers, line)) return 0;
    const std::string target = url.substr(0, url.find('#'));
    BodyReceipt receipt{receive, maxBodySize_};
    applyCommonOptions(handle);
    curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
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
    if (curl_easy_perform(handle) == CURLE_FILESIZE_EXCEEDED || receipt.overCap) return std::nullopt;
    return receipt.received;
}

bool TransferContext::ftpConnect(const std::string& host, const std::string& account, const std::string& password) {
    ftp_.reset();
    auto connection = std::make_unique<FtpConnection>();
    connection->baseUrl = ftpBaseUrl(host);
    connection->curl.reset(curl_easy_init());
    if (connection->baseUrl.empty() || !connection->curl) return false;
    connection->account = account;
    connection->password = password;
    // A request without a body on the login folder does the login (and a PWD) only.
    connection->prepare("");
    curl_easy_setopt(connection->curl.get(), CURLOPT_NOBODY, 1L);
    if (!connection->perform()) return false;
    ftp_ = std::move(connection);
    return true;
}

bool TransferContext::hasFtpConnection() const { return ftp_ != nullptr; }

FtpListing TransferContext::ftpListDirectory(const std::string& remotePath) {
    // curl lists a path that ends in "/" and retrieves any other.
    const std::string folder = namesFile(remotePath) ? remotePath + "/" : remotePath;
    // The listing is read line by line as it arrives; the cap bounds how long that runs.
    FtpListingReader reader(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    if (!ftpReceive(folder, [&reader](std::string_view piece) { reader.feed(piece); }, maxBodySize_)) return {};
    return reader.finish();
}

std::optional<std::string> TransferContext::ftpReadFile(const std::string& remotePath, uint64_t maxBytes) {
    if (!namesFile(remotePath)) return std::nullopt;
    std::string bytes;
    if (!ftpReceive(remotePath, [&bytes](std::string_view piece) { bytes.append(piece); }, maxBytes))
        return std::nullopt;
    return bytes;
}

// A retrieval or listing on the current connection, handed to receive piece by piece.
// False on any failure, and when more than cap bytes come (announced or counted).
bool TransferContext::ftpReceive(const std::string& remotePath, const BodyReceiver& receive, uint64_t cap) {
    if (!ftp_) return false;
    BodyReceipt receipt{receive, cap};
    ftp_->prepare(remotePath);
    CURL* handle = ftp_->curl.get();
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<uint64_t>(cap, std::numeric_limits<curl_off_t>::max())));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receipt);
    return ftp_->perform() && !receipt.overCap;
}

bool TransferContext::ftpDownloadFile(const std::string& remotePath, const QString& localPath,
                                      const std::function<void(int64_t received)>& progress) {
    if (!ftp_ || !namesFile(remotePath)) return false;
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly)) return false;
    ftp_->prepare(remotePath);
    CURL* handle = ftp_->curl.get();
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeToDevice);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<QIODevice*>(&file));
    if (progress) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, reportReceived);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &progress);
    }
    // Without commit the temporary file is removed and the old one stays as it was.
    return ftp_->perform() && file.commit();
}

bool TransferContext::ftpUploadFile(const QString& localPath, const std::string& remotePath) {
    if (!ftp_ || !namesFile(remotePath)) return false;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    ftp_->prepare(remotePath);
    CURL* handle = ftp_->curl.get();
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, readFromDevice);
    curl_easy_setopt(handle, CURLOPT_READDATA, static_cast<QIODevice*>(&file));
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    return ftp_->perform();
}

bool TransferContext::ftpRename(const std::string& from, const std::string& to) {
    if (!fitsCommandLine(from) || !fitsCommandLine(to)) return false;
    return ftpCommands({"RNFR " + from, "RNTO " + to});
}

bool TransferContext::ftpDeleteFile(const std::string& remotePath) {
    if (!fitsCommandLine(remotePath)) return false;
    return ftpCommands({"DELE " + remotePath});
}

// Commands without a transfer. They go after curl has returned to the login folder, so
// their paths are relative to it like every other path here; curl fails the request
// when the server refuses one of them.
bool TransferContext::ftpCommands(const std::vector<std::string>& commands) {
    if (!ftp_) return false;
    CurlHeaders list;
    for (const std::string& command : commands)
        if (!appendLine(list, command.c_str())) return false;
    ftp_->prepare("");
    curl_easy_setopt(ftp_->curl.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(ftp_->curl.get(), CURLOPT_POSTQUOTE, list.get());
    return ftp_->perform();
}

} // namespace platform
