// taolin-pkg: turns a database file into a package and back, and tells what a package holds.
//
//   taolin-pkg [--settings FILE | --key-file FILE] encode DB_FILE PACKAGE_FILE
//   taolin-pkg [--settings FILE | --key-file FILE] decode PACKAGE_FILE DB_FILE
//   taolin-pkg [--settings FILE | --key-file FILE] info PACKAGE_FILE
//
// The key is the client's: [package] key of the client.ini beside this executable, of the
// file given with --settings, or the whole content of --key-file (one trailing line end
// dropped). It is never printed. Exit status: 0 done, 1 failed, 2 bad command line.
#include "package/PackageCodec.h"
#include "server/ClientSettings.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: taolin-pkg [--settings FILE | --key-file FILE] encode DB_FILE PACKAGE_FILE\n"
    "       taolin-pkg [--settings FILE | --key-file FILE] decode PACKAGE_FILE DB_FILE\n"
    "       taolin-pkg [--settings FILE | --key-file FILE] info PACKAGE_FILE\n";

struct CommandLine {
    std::vector<std::string> words;
    std::string settingsFile;
    std::string keyFile;
};

int fail(const std::string& message)
{
    std::cerr << "taolin-pkg: " << message << "\n";
    return kFailed;
}

std::optional<std::string> readWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// Writes to a fresh file beside the target and renames it over the target, so the target
// is either the old file or the whole new one, never a part.
bool writeFileAtomically(const fs::path& target, const std::string& bytes)
{
    std::random_device random;
    const fs::path temp = target.string() + "." + std::to_string(random()) + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}

fs::path ownExecutable(const char* argv0)
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return self;
    return fs::absolute(argv0, ec);
}

std::optional<std::string> loadKey(const CommandLine& line, const char* argv0, std::string& error)
{
    if (!line.keyFile.empty()) {
        std::optional<std::string> key = readWholeFile(line.keyFile);
        if (!key) {
            error = "cannot read the key file " + line.keyFile;
            return std::nullopt;
        }
        if (key->ends_with('\n'))
            key->pop_back();
        if (key->ends_with('\r'))
            key->pop_back();
        if (key->empty()) {
            error = "the key file " + line.keyFile + " is empty";
            return std::nullopt;
        }
        return key;
    }
    const fs::path settingsPath =
        line.settingsFile.empty() ? server::clientSettingsPathBeside(ownExecutable(argv0)) : fs::path(line.settingsFile);
    const std::optional<server::ClientSettings> settings = server::readClientSettings(settingsPath);
    if (!settings) {
        error = "cannot read the settings file " + settingsPath.string() + " (give one with --settings or --key-file)";
        return std::nullopt;
    }
    if (settings->packageKey.empty()) {
        error = "the settings file " + settingsPath.string() + " has no [package] key";
        return std::nullopt;
    }
    return settings->packageKey;
}

// Why a package does not decode, in words for the user; empty when it does.
std::string whyNotDecodable(const package::Bytes& pkg, const std::string& key)
{
    if (pkg.empty())
        return "the file is empty";
    const package::Bytes container = package::decryptData(pkg, key);
    const std::optional<package::ContainerHeader> header = package::readContainerHeader(container);
    if (!header)
        return "the file is too short to be a package (" + std::to_string(pkg.size()) + " bytes)";
    if (!header->hasMagic())
        return "the file is not a package under this key (wrong key, not a package, or damaged)";
    if (header->dataLength == 0)
        return "the package holds an empty database";
    if (static_cast<int32_t>(static_cast<uint32_t>(header->dataLength) * 2u) <= 0)
        return "the stored data length " + std::to_string(header->dataLength) + " is out of range";
    if (package::decompressData(container).empty())
        return "the compressed data is damaged, truncated or more than twice the stored length";
    return {};
}

int encode(const std::string& key, const std::string& dbFile, const std::string& packageFile)
{
    const std::optional<std::string> database = readWholeFile(dbFile);
    if (!database)
        return fail("cannot read " + dbFile);
    if (database->empty())
        return fail(dbFile + " is empty; a package of it would not decode");
    const package::Bytes pkg = package::encodePackage(*database, key);
    if (pkg.empty())
        return fail("cannot encode " + dbFile + " (it must be smaller than 2 GiB)");
    if (!writeFileAtomically(packageFile, pkg))
        return fail("cannot write " + packageFile);
    std::cout << "encoded " << database->size() << " bytes into " << pkg.size() << " bytes: " << packageFile << "\n";
    return kDone;
}

int decode(const std::string& key, const std::string& packageFile, const std::string& dbFile)
{
    const std::optional<std::string> pkg = readWholeFile(packageFile);
    if (!pkg)
        return fail("cannot read " + packageFile);
    const package::Bytes database = package::decodePackage(*pkg, key);
    if (database.empty())
        return fail(packageFile + " does not decode: " + whyNotDecodable(*pkg, key) + "; nothing written");
    if (!writeFileAtomically(dbFile, database))
        return fail("cannot write " + dbFile);
    std::cout << "decoded " << pkg->size() << " bytes into " << database.size() << " bytes: " << dbFile << "\n";
    return kDone;
}

int info(const std::string& key, const std::string& packageFile)
{
    const std::optional<std::string> pkg = readWholeFile(packageFile);
    if (!pkg)
        return fail("cannot read " + packageFile);
    std::cout << "package size: " << pkg->size() << " bytes\n";
    const std::optional<package::ContainerHeader> header =
        package::readContainerHeader(package::decryptData(*pkg, key));
    if (header && header->hasMagic()) {
        std::cout << "stored data length: " << header->dataLength << " bytes\n";
        std::cout << "compressed stream: " << pkg->size() - package::kContainerHeaderSize << " bytes\n";
    }
    const package::Bytes database = package::decodePackage(*pkg, key);
    if (database.empty()) {
        std::cout << "decodes: no\n";
        return fail(packageFile + " does not decode: " + whyNotDecodable(*pkg, key));
    }
    std::cout << "decodes: yes, " << database.size() << " bytes\n";
    return kDone;
}

std::optional<CommandLine> parseCommandLine(int argc, char* argv[])
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--settings" || word == "--key-file") {
            if (i + 1 == argc)
                return std::nullopt;
            (word == "--settings" ? line.settingsFile : line.keyFile) = argv[++i];
        } else {
            line.words.push_back(word);
        }
    }
    if (!line.settingsFile.empty() && !line.keyFile.empty())
        return std::nullopt;
    return line;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::optional<CommandLine> line = parseCommandLine(argc, argv);
    const auto& w = line ? line->words : std::vector<std::string>{};
    const bool valid = line && !w.empty()
        && ((w[0] == "encode" && w.size() == 3) || (w[0] == "decode" && w.size() == 3) || (w[0] == "info" && w.size() == 2));
    if (!valid) {
        std::cerr << kUsageText;
        return kUsage;
    }
    std::string error;
    const std::optional<std::string> key = loadKey(*line, argv[0], error);
    if (!key)
        return fail(error);
    if (w[0] == "encode")
        return encode(*key, w[1], w[2]);
    if (w[0] == "decode")
        return decode(*key, w[1], w[2]);
    return info(*key, w[1]);
}
