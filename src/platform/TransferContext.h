#pragma once
// The client's HTTP and FTP traffic, over libcurl. One TransferContext lives for the
// whole process (in the process state) and holds at most one current FTP connection:
// every ftpConnect replaces it, and every list, download and upload acts on it,
// whichever window made the connect and whichever server it reached.
//
// Nothing here throws or shows a message: each operation returns what it got (a body,
// a listing, a flag) and the caller decides what to tell the user.
//
// Hosts are "name" or "name:port" (FTP defaults to 21, HTTP follows the URL's scheme).
// Remote FTP paths are relative to the folder the account logs in to, use "/" and have
// no leading slash; they are sent byte for byte (names are the server's bytes, as the
// listing gives them). Local paths are ordinary file names of this computer.
//
// Time-outs, so that a dead server cannot hang the client: 30 s to connect, and a
// transfer or a server answer that moves no byte for 60 s is given up. An HTTP body
// larger than the size cap ([http] maxBodyMiB of client.ini) counts as failed, so a
// server that sends without end cannot make the client grow until it is killed; so does
// an FTP listing larger than the cap. FTP downloads go straight to their file: they take
// disk, not memory.
// Passwords are held in memory for the current connection only and never written out.
#include "platform/ClientSettings.h"
#include "platform/FtpListing.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TransferContext {
public:
    explicit TransferContext(uint64_t maxBodySize = kDefaultMaxBodySize);
    ~TransferContext();
    TransferContext(const TransferContext&) = delete;
    TransferContext& operator=(const TransferContext&) = delete;

    // The body of an HTTP/1.0 GET of url, whatever the status code (an error page comes
    // back like any other body), and as much as arrived when the connection breaks.
    // The fragment ("#...") is not sent; the scheme may be written in any case
    // ("Http://"); only http and https are fetched, and redirects between them are
    // followed (at most 10). Empty when nothing arrived, the URL does not parse or the
    // body is larger than the size cap.
    std::string httpReadFile(const std::string& url);

    // The same GET, with the body handed to receive piece by piece as it arrives, so the
    // caller holds none of it. The number of body bytes received; nothing when the body
    // went beyond the size cap (announced or counted), after which the pieces already
    // handed on are to be thrown away.
    using BodyReceiver = std::function<void(std::string_view piece)>;
    std::optional<uint64_t> httpRead(const std::string& url, const BodyReceiver& receive);

    // Closes the current FTP connection, then logs in to host with account and
    // password (active mode). host is "name", "name:port" or "[v6]:port". True when
    // the login succeeded; the new connection is then current. On failure there is no
    // current connection.
    bool ftpConnect(const std::string& host, const std::string& account, const std::string& password);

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

    // Renames the remote file from to the name to (RNFR, RNTO); whether a file named to
    // is replaced is the server's choice. False when there is no current connection, a
    // path holds a control character, or the server refused.
    bool ftpRename(const std::string& from, const std::string& to);

    // Removes the remote file (DELE). False when there is no current connection, the
    // path holds a control character, or the server refused.
    bool ftpDeleteFile(const std::string& remotePath);

private:
    struct FtpConnection;
    bool ftpCommands(const std::vector<std::string>& commands);
    bool ftpReceive(const std::string& remotePath, const BodyReceiver& receive, uint64_t cap);
    std::unique_ptr<FtpConnection> ftp_;
    uint64_t maxBodySize_;
};

} // namespace platform
