// ftps_download_bench: the file library's download of a 64 MiB file over FTPS
// (tls=required) against plain FTP, from the same vsftpd and ProFTPD on loopback, as the
// client makes it (TransferContext::ftpDownloadFile into a file), login included; and
// the same for a 1 MiB file, where the time of the commands around the transfer shows.
//
// Prints, for each server and size, the time of one download in clear, one over TLS, and
// their ratio (aim for 64 MiB: within 1.5). The servers are the tests' (tests/support),
// with certificates made by openssl at the start. Build it in Release.
#include "platform/TransferContext.h"
#include "support/Certificates.h"
#include "support/FtpServerKinds.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

using testsupport::FtpKind;

struct BenchFile {
    const char* remotePath;
    size_t size;
    const char* label;
};
constexpr BenchFile kFiles[] = {{"WEB/inner/big.bin", 64u << 20, "64 MiB"}, {"WEB/inner/small.bin", 1u << 20, " 1 MiB"}};

// Seconds of one login and download of file into target; below 0 on failure.
double downloadSeconds(FtpKind kind, const testsupport::TempDir& root, const BenchFile& file,
                       const std::filesystem::path& target)
{
    const testsupport::FtpUser user = testsupport::ftpUser(kind, "bench-pass", root.path());
    const auto server = testsupport::startFtpServer(kind, user);
    if (!server->running()) {
        std::fprintf(stderr, "%s: %s\n", testsupport::ftpKindName(kind).c_str(), server->error().c_str());
        return -1;
    }
    platform::TransferContext context(platform::kDefaultMaxBodySize, {},
                                      testsupport::testCertificates().caFile().string());
    const auto tls = testsupport::requiresTls(kind) ? platform::FtpTls::Required : platform::FtpTls::Off;
    const auto start = std::chrono::steady_clock::now();
    if (!context.ftpConnect(server->host(), user.name, user.password, tls)
        || !context.ftpDownloadFile(file.remotePath, QString::fromStdString(target.string()))
        || std::filesystem::file_size(target) != file.size)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    if (!testsupport::testCertificates().made()) {
        std::fprintf(stderr, "the certificates could not be made\n");
        return 1;
    }
    testsupport::TempDir root, local;
    std::mt19937_64 random(64);
    for (const BenchFile& file : kFiles) {
        std::string bytes(file.size, '\0');
        for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const uint64_t value = random();
            std::memcpy(&bytes[i], &value, 8);
        }
        root.write(file.remotePath, bytes);
    }

    const std::pair<FtpKind, FtpKind> servers[] = {{FtpKind::Vsftpd, FtpKind::VsftpdTls},
                                                   {FtpKind::Proftpd, FtpKind::ProftpdTls}};
    int failures = 0;
    for (const BenchFile& file : kFiles) {
        for (const auto& [plain, secured] : servers) {
            const double clear = downloadSeconds(plain, root, file, local.path() / "clear.bin");
            const double overTls = downloadSeconds(secured, root, file, local.path() / "tls.bin");
            if (clear <= 0 || overTls <= 0) {
                std::printf("%-8s %s: a download failed\n", testsupport::ftpKindName(plain).c_str(), file.label);
                ++failures;
                continue;
            }
            std::printf("%-8s %s: plain FTP %.3f s, FTPS %.3f s, FTPS / FTP %.2f\n",
                        testsupport::ftpKindName(plain).c_str(), file.label, clear, overTls, overTls / clear);
        }
    }
    return failures == 0 ? 0 : 1;
}
