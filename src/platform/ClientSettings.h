#pragma once
// client.ini, the client's own settings: where the servers are, the accounts, and every
// password or key. The build writes it beside the executables (cmake/ClientSettings.cmake)
// and installs it as the default under share/taolinshe/, so no secret lives in the code.
// The file is UTF-8 INI:
//
//   [package]   host, key, scheme    web server of the package; RC4 key of packages;
//                                    http (default) or https
//   [probe]     url                  page fetched to tell whether the PC is online
//   [mainFtp]   host, account, password, tls
//   [testFtp]   host, account, password, tls
//   [database]  password             password of data.mdb
//   [http]      maxBodyMiB           size cap of an HTTP body, in MiB (default 256)
//   [network]   connectSeconds, stallSeconds, stallBytes, probeSeconds, probeKiB,
//               fetchSeconds         how long the client waits on a server (NetworkBounds)
//               caFile               PEM file of the authorities that TLS certificates
//                                    are checked against (relative to the run directory);
//                                    empty: the system's store
//   [payment]   payee, picture       payee named in the renewal notice; picture file of
//                                    the payment code (relative to the run directory)
//
// A host may end in ":port". Section and key names compare without regard to ASCII case,
// the first occurrence of a key wins, and a value may be wrapped in double quotes to keep
// spaces at its ends. Plain C++ so the tools read the same file the same way.
//
// Nothing here prints or logs a value: several of them are secrets.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr const char* kClientSettingsFileName = "client.ini";

// An HTTP body larger than this counts as failed, unless client.ini says otherwise.
inline constexpr uint64_t kDefaultMaxBodySize = uint64_t{256} << 20;

// How long the client waits on a server before it gives up and takes the failure road
// of the operation. A missing value, or one that is not a whole number above 0, keeps
// its default.
struct NetworkBounds {
    int connectSeconds = 15;  // connect, greeting and login; each answer of an FTP server
    int stallSeconds = 15;    // a transfer that moves fewer than stallBytes in this time
    int stallBytes = 1024;    // is given up; one that keeps moving is never cut
    int probeSeconds = 10;    // the whole probe page
    int probeKiB = 64;        // the part of the probe page read at most
    int fetchSeconds = 60;    // the whole start-up fetch of the package
};

// How an FTP server is reached ([mainFtp] or [testFtp] tls). Off: in clear, as the
// organisation's servers have always been reached. Required: only inside TLS (AUTH TLS
// before USER, data connections protected too); a server that will not or cannot is a
// failed login, never one in clear. Any value but "off" (or none) requires TLS, so that
// a mistyped value does not send the password in clear.
enum class FtpTls { Off, Required };

struct ClientSettings {
    std::string packageHost;
    std::string packageKey;
    // [package] scheme: the package is fetched over HTTPS unless the value is "http" or
    // missing (any other value fetches over HTTPS, for the same reason as FtpTls).
    bool packageHttps = false;
    std::string probeUrl;
    std::string mainFtpHost;
    std::string mainFtpAccount;
    std::string mainFtpPassword;
    FtpTls mainFtpTls = FtpTls::Off;
    std::string testFtpHost;
    std::string testFtpAccount;
    std::string testFtpPassword;
    FtpTls testFtpTls = FtpTls::Off;
    std::string databasePassword;
    // [http] maxBodyMiB in bytes; the default when it is missing, not a whole number of
    // MiB above 0, or too large to count in bytes.
    uint64_t maxBodySize = kDefaultMaxBodySize;
    NetworkBounds network;
    // [network] caFile as written; a relative path counts from the run directory.
    std::string caFile;
    std::string payeeName;       // UTF-8, as the file holds it
    std::string paymentPicture;  // a path; a relative one counts from the run directory
};

// The value of key in section of an INI text; empty when either is missing.
std::string iniValue(std::string_view text, std::string_view section, std::string_view key);

// The settings in an INI text; missing keys stay empty.
ClientSettings parseClientSettings(std::string_view text);

// The settings in the file at path, or nothing when it cannot be read.
std::optional<ClientSettings> readClientSettings(const std::filesystem::path& path);

// client.ini in the folder of the given executable (the run directory).
std::filesystem::path clientSettingsPathBeside(const std::filesystem::path& executable);

// The installed defaults of client.ini for a program in executableDir, in the order they
// count: the machine's own (/etc/taolinshe/client.ini; Windows has no such place), then
// the one installed with the program (share/taolinshe/client.ini beside its bin/ folder,
// wherever it was installed).
std::vector<std::filesystem::path> installedClientSettingsPaths(const std::filesystem::path& executableDir);

// The first of paths that exists; nothing when none does.
std::optional<std::filesystem::path> firstExistingPath(const std::vector<std::filesystem::path>& paths);

} // namespace platform
