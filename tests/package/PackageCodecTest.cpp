// The package codec against the vectors of an independent implementation, and the
// format's edge cases. Keys here are test keys except for the vectors, which were made
// under the client's package key and read it from the build's client.ini.
#include "package/PackageCodec.h"
#include "server/ClientSettings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;
using package::Bytes;

namespace {

const std::string kKey = "test key 0123";

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes out(n, '\0');
    for (char& c : out)
        c = static_cast<char>(gen());
    return out;
}

// Text a little like rows of a member table: compresses well, not trivially.
Bytes tableText(size_t n)
{
    Bytes out;
    for (int row = 0; out.size() < n; ++row)
        out += "member " + std::to_string(row) + "\tdept b\tlevel " + std::to_string(row % 7) + "\r\n";
    out.resize(n);
    return out;
}

void setU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

// The package of data with another stored length written into its header.
Bytes packageWithStoredLength(const Bytes& data, uint32_t stored)
{
    Bytes container = package::compressData(data);
    setU32(container, 4, stored);
    return package::encryptData(container, kKey);
}

std::string hex(const Bytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

TEST(PackageCodec, VectorsOfAnIndependentImplementationDecodeAsListed)
{
    const char* fixtures = std::getenv("TAOLIN_FIXTURES");
    const fs::path dir = fs::path(fixtures ? fixtures : "") / "packages";
    if (!fixtures || !fs::exists(dir / "manifest.json"))
        GTEST_SKIP() << "no package vectors: TAOLIN_FIXTURES/packages/manifest.json is absent";
    const char* buildDir = std::getenv("TAOLIN_BUILD_DIR");
    const auto settings = server::readClientSettings(fs::path(buildDir ? buildDir : "") / "src" / "client.ini");
    if (!settings)
        GTEST_SKIP() << "no client.ini in TAOLIN_BUILD_DIR/src: the package key is unknown";

    QFile manifestFile(QString::fromStdString((dir / "manifest.json").string()));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(manifestFile.readAll()).array();
    ASSERT_FALSE(cases.isEmpty());
    for (const QJsonValue& entry : cases) {
        const QJsonObject c = entry.toObject();
        SCOPED_TRACE(c["name"].toString().toStdString());
        const Bytes decoded = package::decodePackage(readFile(dir / c["package"].toString().toStdString()), settings->packageKey);
        const Bytes expected = c["decoded"].isNull() ? Bytes{} : readFile(dir / c["decoded"].toString().toStdString());
        EXPECT_EQ(decoded.size(), expected.size());
        EXPECT_TRUE(decoded == expected);
    }
}

TEST(PackageCodec, RoundTripsKeepEveryByte)
{
    Bytes allByteValues;
    for (int i = 0; i < 256; ++i)
        allByteValues += static_cast<char>(i);
    const Bytes inputs[] = {Bytes(1, '\0'), allByteValues, tableText(200'000), randomBytes(70'000, 1),
                            Bytes(3 << 20, '\0')};
    for (const Bytes& input : inputs) {
        SCOPED_TRACE(input.size());
        EXPECT_TRUE(package::decodePackage(package::encodePackage(input, kKey), kKey) == input);
    }
}

TEST(PackageCodec, LayoutOfTheContainerUnderTheCipher)
{
    const Bytes empty = package::encodePackage({}, kKey);
    EXPECT_EQ(hex(package::decryptData(empty, kKey)), "0d0f3e0300000000");
    EXPECT_EQ(package::decodePackage(empty, kKey), "");

    const Bytes data = tableText(70'000);  // 70000 = 0x00011170
    const Bytes pkg = package::encodePackage(data, kKey);
    const Bytes container = package::compressData(data);
    EXPECT_EQ(pkg.size(), container.size());
    EXPECT_EQ(hex(package::decryptData(pkg, kKey).substr(0, 10)), "0d0f3e0370110100789c");
    EXPECT_TRUE(package::decryptData(package::encryptData(data, kKey), kKey) == data);
}

TEST(PackageCodec, CipherIsPlainRc4WithTheKeyBytesAsTheKey)
{
    struct Case { std::string key, plain, cipherHex; };
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
        {"", Bytes(8, '\0'), "0205070d0d171f28"},  // no key schedule: identity permutation
        {"Key", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + "/" + c.plain);
        EXPECT_EQ(hex(package::encryptData(c.plain, c.key)), c.cipherHex);
    }
}

TEST(PackageCodec, DamagedOrOddPackagesDecodeAsTheFormatSays)
{
    const Bytes data = tableText(50'000);
    const uint32_t n = static_cast<uint32_t>(data.size());
    const Bytes good = package::encodePackage(data, kKey);
    const auto withByteFlipped = [&](size_t fromEnd) {
        Bytes b = good;
        b[b.size() - fromEnd] ^= 0x01;
        return b;
    };
    const auto withTrailing = [&] {
        Bytes container = package::compressData(data) + "trailing bytes after the stream";
        return package::encryptData(container, kKey);
    };
    // A container that claims almost 1 GiB but holds a few bytes must not cost a gigabyte.
    const Bytes small = "a few bytes";

    struct Case { const char* name; Bytes package; Bytes expected; };
    const Case cases[] = {
        {"empty package", "", ""},
        {"shorter than the header", good.substr(0, 7), ""},
        {"600 random bytes", randomBytes(600, 2), ""},
        {"another key", package::encodePackage(data, "another key"), ""},
        {"cut short by one byte", good.substr(0, good.size() - 1), ""},
        {"checksum byte 1 altered", withByteFlipped(1), ""},
        {"checksum byte 2 altered", withByteFlipped(2), ""},
        {"checksum byte 3 altered", withByteFlipped(3), ""},
        {"checksum byte 4 altered", withByteFlipped(4), ""},
        {"bytes after the stream", withTrailing(), data},
        {"stored length one short", packageWithStoredLength(data, n - 1), data},
        {"stored length exactly half", packageWithStoredLength(data, n / 2), data},
        {"stored length under half", packageWithStoredLength(data, n / 2 - 1), ""},
        {"stored length 0 before a stream", packageWithStoredLength(data, 0), ""},
        {"stored length 2^30 overflows", packageWithStoredLength(data, 1u << 30), ""},
        {"stored length 2^30 - 1 over a small stream", packageWithStoredLength(small, (1u << 30) - 1), small},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes decoded = package::decodePackage(c.package, kKey);
        EXPECT_EQ(decoded.size(), c.expected.size());
        EXPECT_TRUE(decoded == c.expected);
    }
}
