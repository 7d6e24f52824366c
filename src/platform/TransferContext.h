#pragma once
// The client's HTTP and FTP traffic, over libcurl. One TransferContext lives for the
// whole process (in the process state) and holds at most one current FTP connection:
// every ftpConnect replaces it, and every list, download and upload acts on it,
// whichever window made the connect and whichever server it reached. When the server
// has closed that connection while it was idle, the next of them logs in again with the
// same account on the same server; so does one that finds it dead without a word (no
// answer at all on it, as when a router in between forgot it): made once more, once.
//
// Nothing here throws or shows a message: each operation returns what it got (a body,
// a listing, a flag) and the caller decides what to tell the user.
//
// Hosts are "name" or "name:port" (FTP defaults to 21, HTTP follows the URL's scheme).
// Remote FTP paths are relative to the folder the account logs in to, use "/" and have
// no leading slash; they are sent byte for byte (names are the server's bytes, as the
// listing gives them). Local paths are ordinary file names of this computer.
//
// Every wait is bounded (NetworkBounds of client.ini): finding the server's address,
// connecting, the greeting and the login, and each answer of an FTP server (QUIT's
// included), within connectSeconds; a transfer that moves
// fewer than stallBytes in stallSeconds is given up, one that keeps moving is never cut;
// an HTTP read may have an overall limit as well. An HTTP body larger than the size cap
// ([http] maxBodyMiB of client.ini) counts as failed, so a server that sends without end
// cannot make the client grow until it is killed; so does an FTP listing larger than
// the cap. FTP downloads go straight to their file: they take disk, not memory.
//
// Each transfer runs on a thread of its own while the calling thread waits for it
// through the TransferWaiter, which keeps the windows drawn. Operations still return
// only when the transfer has ended, and one started while another runs fails at once
// (busy()), so the one FTP connection never carries two transfers.
//
// TLS: an https URL, and an FTP server whose client.ini says tls=required, are reached
// only over TLS, with the server's certificate checked (chain and name) against the
// system's store or, when one is given, the PEM file caFile; nothing turns the check off.
// Such an FTP connection sends AUTH TLS before USER, protects its data connections (PROT
// P, reusing the control connection's TLS session, as servers demand by default; passive
// mode, see TransferContext.cpp) and fails rather than go on in clear. A redirect from https to http is not followed.
//
// Passwords are held in memory for the current connection only and never written out.
#include "platform/ClientSettings.h"
#include "platform/FtpListing.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the calling thread does while a transfer runs: transferStarted() before any
// traffic, transferWaiting() every few milliseconds until the transfer has ended, then
// transferEnded().
class TransferWaiter {
public:
    virtual void transferStarted() = 0;
    virtual void transferWaiting() = 0;
    virtual void transferEnded() = 0;

protected:
    ~TransferWaiter() = default;
};

// How the server answered an FTP request that it may turn down.
enum class FtpAnswer {
    Done,
    Refused,  // a final "no" (a 5xx reply): no right, no such file, a name it does not take
    Failed,   // no connection, a broken or closed one (421), a "not now" (4xx), a time-out
};

enum class FtpRenameAnswer {
    Renamed,
    SourceRefused,  // RNFR turned down: no rename right, or no such file
    TargetRefused,  // RNFR taken, RNTO turned down: the target exists on a Windows server, or no right
    Failed,         // as FtpAnswer::Failed
};

class TransferContext {
public:
    explicit TransferContext(uint64_t maxBodySize = kDefaultMaxBodySize, const NetworkBounds& bounds = {},
                             const std::string& caFile = {});
    ~TransferContext();
    TransferContext(const TransferContext&) = delete;
    TransferContext& operator=(const TransferContext&) = delete;

    // The waiter the calling thread waits through from now on; none: it just blocks. The
    // destructor waits through it too (for the server's answer to QUIT), so it must
    // outlive this context or be replaced before.
    void setWaiter(TransferWaiter* waiter) { waiter_ = waiter; }

    // True while a transfer runs; any operation called meanwhile (from a timer that
    // ticked during the wait) fails at once without traffic.
    bool busy() const { return busy_; }

    // The body of an HTTP/1.0 GET of url, whatever the status code (an error page comes
    // back like any other body), and as much as arrived when the connection breaks.
    // The fragment ("#...") is not sent; the scheme may be written in any case
    // ("Http://"); only http and https are fetched, and redirects between them are
    // followed (at most 10). Empty when nothing arrived, the URL does not parse or the
    // body is larger than the size cap.
    std::string httpReadFile(const std::string& url);

    // The same GET, with the body handed to receive piece by piece as it arrives, so the
    // caller holds none of it; receive returns false when it wants no more, and the read
    // ends there. receive runs on the transfer's own thread: it may touch only what the
    // caller set aside for this read. The number of body bytes received; nothing when
    // the body went beyond the size cap (announced or counted) or was still arriving
    // when limit ran out (above 0), after which the pieces already handed on are to be
    // thrown away.
    using BodyReceiver = std::function<bool(std::string_view piece)>;
    std::optional<uint64_t> httpRead(const std::string& url, const BodyReceiver& receive,
                                     std::chrono::seconds limit = {});

    // Closes the current FTP connection, then logs in to host with account and
    // password, over TLS when tls says so (active mode; passive over TLS). host is "name",
    // "name:port" or "[v6]:port". True when the login succeeded; the new connection is then
    // current. On failure (a refused TLS or a certificate that does not check included)
    // there is no current connection.
    bool ftpConnect(const std::string& host, const std::string& account, const std::string& password,
                    FtpTls tls = FtpTls::Off);

    // True between a successful ftpConnect and the next ftpConnect.
    bool hasFtpConnection() const;

    // The entries of the folder path ("WEB/inner/") in the server's order, subfolders
    // included, at most kMaxListedEntries of them (FtpListing.h); no entries on any
    // failure, an empty or missing folder and a listing larger than the size cap
    // included.
    FtpListing ftpListDirectory(const std::string& remotePath);

    // The bytes of a remote file, held in memory; nothing on any failure, and when the
    // file is larger than maxBytes: the transfer stops there.
    std::optional<std::string> ftpReadFile(const std::string& remotePath, uint64_t maxBytes);

    // Copies a remote file over localPath (binary). The file is received beside the
    // target and renamed over it when complete, so a failed download leaves an existing
    // file as it was. False without any traffic when there is no current connection.
    // progress, when given, is called now and then with the bytes received so far.
    bool ftpDownloadFile(const std::string& remotePath, const QString& localPath,
                         const std::function<void(int64_t received)>& progress = {});

    // Stores a local file under remotePath (binary), replacing a remote file of that
    // name. False without any traffic when there is no current connection or the local
    // file cannot be read.
    bool ftpUploadFile(const QString& localPath, const std::string& remotePath);

    // ftpUploadFile that tells a refusal from a failure: Refused only when the server
    // turned the STOR down before any byte was sent, so the remote file was not touched.
    FtpAnswer ftpStoreFile(const QString& localPath, const std::string& remotePath);

    // Renames the remote file from to the name to (RNFR, RNTO). Whether a file named to
    // is replaced is the server's choice: Unix servers replace it, Windows servers refuse
    // the RNTO. Failed without traffic when there is no current connection or a path
    // holds a control character.
    FtpRenameAnswer ftpRename(const std::string& from, const std::string& to);

    // Removes the remote file (DELE). False when there is no current connection, the
    // path holds a control character, or the server refused.
    bool ftpDeleteFile(const std::string& remotePath);

    // The size of the remote file in bytes (SIZE); nothing when there is no current
    // connection, the file is missing or the server does not tell.
    std::optional<int64_t> ftpFileSize(const std::string& remotePath);

private:
    struct FtpConnection;
    FtpAnswer ftpCommands(const std::vector<std::string>& commands);
    FtpAnswer runAnswered();
    bool runWaiting(const std::function<bool()>& transfer, const std::function<void()>& eachRound = {});
    // AsSent: the bytes the server sent, where curl would turn a listing's CRs into LFs.
    enum class Bytes { AsCurlGives, AsSent };
    bool ftpReceive(const std::string& remotePath, const BodyReceiver& receive, uint64_t cap,
                    const std::function<void()>& eachRound = {}, Bytes bytes = Bytes::AsCurlGives);
    std::unique_ptr<FtpConnection> ftp_;
    uint64_t maxBodySize_;
    NetworkBounds bounds_;
    std::string caFile_;
    TransferWaiter* waiter_ = nullptr;
    bool busy_ = false;
};

} // namespace platform
