// taolin-pkg: turns a database file into a package and back, and tells what a package holds.
//
//   taolin-pkg [--settings FILE | --key-file FILE] encode DB_FILE PACKAGE_FILE
//   taolin-pkg [--settings FILE | --key-file FILE] decode PACKAGE_FILE DB_FILE
//   taolin-pkg [--settings FILE | --key-file FILE] info PACKAGE_FILE
//
// The key is the client's: [package] key of the client.ini beside this executable (else of
// the installed default, /etc/taolinshe/ or share/taolinshe/), of the file given with
// --settings, or the whole content of --key-file (one trailing line end dropped). It is never
// printed. Exit status: 0 done, 1 failed, 2 bad command line.
#include "ToolSystem.h"
#include "jet/File.h"
#include "package/PackageCodec.h"
#include "platform/ClientSettings.h"
#include "platform/ProcessList.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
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

fs::path temporaryBeside(const fs::path& target)
{
    fs::path temp = target;
    temp += "." + std::to_string(std::random_device()()) + ".tmp";
    return temp;
}

// A file written to a fresh file beside the target and renamed over the target when it
// is complete, so the target is either the old file or the whole new one, never a part.
// The data is synced before the rename: without that a power cut can leave the new name
// on a file whose data never reached the disk (an empty file). Destroyed without
// commit(), it leaves the target as it was and no temporary behind.
class AtomicFile {
public:
    explicit AtomicFile(const fs::path& target)
        : target_(target), temp_(temporaryBeside(target)), file_(jet::File::open(temp_, jet::File::Mode::CreateOrEmpty))
    {
    }
    ~AtomicFile()
    {
        if (committed_)
            return;
        file_.reset();
        jet::removeFile(temp_);
    }

    // False once a write has failed.
    bool write(std::string_view bytes)
    {
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        written_ = written_ && file_ && file_->writeAt(size_, std::span(data, bytes.size()));
        size_ += bytes.size();
        return written_;
    }
    bool commit()
    {
        if (!written_ || !file_ || !file_->sync())
            return false;
        file_.reset();
        committed_ = jet::renameOver(temp_, target_);
        return committed_;
    }

private:
    fs::path target_;
    fs::path temp_;
    std::unique_ptr<jet::File> file_;
    uint64_t size_ = 0;
    bool written_ = true;
    bool committed_ = false;
};

bool writeFileAtomically(const fs::path& target, const std::string& bytes)
{
    AtomicFile file(target);
    return file.write(bytes) && file.commit();
}

// Feeds the file at path to decoder in pieces; false when it cannot be read.
bool feedFile(const fs::path& path, package::PackageDecoder& decoder, uint64_t& size)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> piece(1 << 16);
    size = 0;
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto count = static_cast<size_t>(in.gcount());
        size += count;
        // Once decoding has failed the rest is not read.
        if (!decoder.feed(std::string_view(piece.data(), count)))
            return true;
    }
    return !in.bad();
}

fs::path ownExecutable(const char* argv0)
{
    const fs::path self = platform::ownExecutablePath();
    if (!self.empty())
        return self;
    std::error_code ec;
    return fs::absolute(tool_system::pathFromUtf8(argv0), ec);
}

// The client.ini beside this executable, else an installed default (an installed tool has
// none beside it); the one beside it when none exists, for the message.
fs::path ownSettingsFile(const char* argv0)
{
    const fs::path self = ownExecutable(argv0);
    std::vector<fs::path> candidates{platform::clientSettingsPathBeside(self)};
    const std::vector<fs::path> installed = platform::installedClientSettingsPaths(self.parent_path());
    candidates.insert(candidates.end(), installed.begin(), installed.end());
    return platform::firstExistingPath(candidates).value_or(candidates.front());
}

std::optional<std::string> loadKey(const CommandLine& line, const char* argv0, std::string& error)
{
    if (!line.keyFile.empty()) {
        std::optional<std::string> key = readWholeFile(tool_system::pathFromUtf8(line.keyFile));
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
        line.settingsFile.empty() ? ownSettingsFile(argv0) : tool_system::pathFromUtf8(line.settingsFile);
    const std::optional<platform::ClientSettings> settings = platform::readClientSettings(settingsPath);
    if (!settings) {
        error = "cannot read the settings file " + jet::pathText(settingsPath) + " (give one with --settings or --key-file)";
        return std::nullopt;
    }
    if (settings->packageKey.empty()) {
        error = "the settings file " + jet::pathText(settingsPath) + " has no [package] key";
        return std::nullopt;
    }
    return settings->packageKey;
}

// Why a package does not decode, in words for the user. None here means the stream was
// whole but held no data.
std::string whyNotDecodable(package::DecodeFailure failure, const package::PackageDecoder& decoder, uint64_t size)
{
    using enum package::DecodeFailure;
    switch (failure) {
    case None:
    case EmptyDatabase:
        return "the package holds an empty database";
    case Empty:
        return "the file is empty";
    case TooShort:
        return "the file is too short to be a package (" + std::to_string(size) + " bytes)";
    case NotAPackage:
        return "the file is not a package under this key (wrong key, not a package, or damaged)";
    case LengthOutOfRange:
        return "the stored data length " + std::to_string(decoder.header()->dataLength) + " is out of range";
    case Damaged:
        return "the compressed data is damaged or truncated";
    case TooLong:
        return "the compressed data holds more than twice the stored length";
    case OutputRefused:
        return "the output could not be written";
    }
    return {};
}

int encode(const std::string& key, const std::string& dbFile, const std::string& packageFile)
{
    const std::optional<std::string> database = readWholeFile(tool_system::pathFromUtf8(dbFile));
    if (!database)
        return fail("cannot read " + dbFile);
    if (database->empty())
        return fail(dbFile + " is empty; a package of it would not decode");
    const package::Bytes pkg = package::encodePackage(*database, key);
    if (pkg.empty())
        return fail("cannot encode " + dbFile + " (it must be smaller than 2 GiB)");
    if (!writeFileAtomically(tool_system::pathFromUtf8(packageFile), pkg))
        return fail("cannot write " + packageFile);
    std::cout << "encoded " << database->size() << " bytes into " << pkg.size() << " bytes: " << packageFile << "\n";
    return kDone;
}

// Decodes the package as it is read, straight into a temporary file beside dbFile, so
// memory does not grow with the package or the database.
int decode(const std::string& key, const std::string& packageFile, const std::string& dbFile)
{
    AtomicFile out(tool_system::pathFromUtf8(dbFile));
    package::PackageDecoder decoder(key, [&out](std::string_view data) { return out.write(data); });
    uint64_t size = 0;
    if (!feedFile(tool_system::pathFromUtf8(packageFile), decoder, size))
        return fail("cannot read " + packageFile);
    const package::DecodeFailure failure = decoder.finish();
    if (failure == package::DecodeFailure::OutputRefused)
        return fail("cannot write " + dbFile);
    if (failure != package::DecodeFailure::None || decoder.decodedSize() == 0)
        return fail(packageFile + " does not decode: " + whyNotDecodable(failure, decoder, size) + "; nothing written");
    if (!out.commit())
        return fail("cannot write " + dbFile);
    std::cout << "decoded " << size << " bytes into " << decoder.decodedSize() << " bytes: " << dbFile << "\n";
    return kDone;
}

int info(const std::string& key, const std::string& packageFile)
{
    package::PackageDecoder decoder(key, [](std::string_view) { return true; });
    uint64_t size = 0;
    if (!feedFile(tool_system::pathFromUtf8(packageFile), decoder, size))
        return fail("cannot read " + packageFile);
    const package::DecodeFailure failure = decoder.finish();
    std::cout << "package size: " << size << " bytes\n";
    if (decoder.header() && decoder.header()->hasMagic()) {
        std::cout << "stored data length: " << decoder.header()->dataLength << " bytes\n";
        std::cout << "compressed stream: " << size - package::kContainerHeaderSize << " bytes\n";
    }
    if (failure != package::DecodeFailure::None || decoder.decodedSize() == 0) {
        std::cout << "decodes: no\n";
        return fail(packageFile + " does not decode: " + whyNotDecodable(failure, decoder, size));
    }
    std::cout << "decodes: yes, " << decoder.decodedSize() << " bytes\n";
    return kDone;
}

std::optional<CommandLine> parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--settings" || word == "--key-file") {
            if (i + 1 == arguments.size())
                return std::nullopt;
            (word == "--settings" ? line.settingsFile : line.keyFile) = arguments[++i];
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
    tool_system::useBinaryOutput();
    const std::optional<CommandLine> line = parseCommandLine(tool_system::utf8Arguments(argc, argv));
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
