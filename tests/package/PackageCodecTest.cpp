// The package codec against the vectors of an independent implementation, and the
// format's edge cases. Keys here are test keys except for the vectors, which were made
// under the client's package key and read it from the build's client.ini.
#include "package/PackageCodec.h"
#include "support/BuildSettings.h"
#include "support/HeapMeter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <zlib.h>

namespace fs = std::filesystem;
using package::Bytes;

namespace {

// Used on both sides of every round trip except the vectors, so any string works as long as
// encoder and decoder agree.
const std::string kKey = "test key 0123";

// Reads the whole file in binary mode; a missing file gives an empty Bytes, because the failed
// stream yields no characters.
Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Seeded, so every run builds the same bytes and a failure reproduces; the char cast keeps only
// the low byte of each generator output, and such bytes barely compress.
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
    // Appends whole rows until at least n bytes exist; the resize below then cuts to exactly n,
    // often in the middle of a row.
    Bytes out;
    for (int row = 0; out.size() < n; ++row)
        out += "member " + std::to_string(row) + "\tdept b\tlevel " + std::to_string(row % 7) + "\r\n";
    out.resize(n);
    return out;
}

// Writes v with its low byte first: 70000 = 0x00011170 becomes 70 11 01 00. The caller must make
// sure that four bytes exist at offset at.
void setU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

// The package of data with another stored length written into its header.
Bytes packageWithStoredLength(const Bytes& data, uint32_t stored)
{
    // Compresses first and overwrites bytes 4 to 7 of the plain container before enciphering, so
    // the package is well formed except for the stored length.
    Bytes container = package::compressData(data);
    setU32(container, 4, stored);
    return package::encryptData(container, kKey);
}

std::string hex(const Bytes& b)
{
    // Lowercase, high nibble first, so expected bytes can be written and compared as plain text in
    // assertions.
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
    // An unset variable fails the test at the assertion below rather than skipping it; the empty
    // path only keeps the line well formed.
    const char* fixtures = std::getenv("TAOLIN_FIXTURES");
    const fs::path dir = fs::path(fixtures ? fixtures : "") / "packages";
    ASSERT_TRUE(fixtures && fs::exists(dir / "manifest.json")) << "no package vectors: TAOLIN_FIXTURES/packages/manifest.json is absent";
    const auto settings = testsupport::buildSettings();
    // The vectors were enciphered under the client's key, so without the build settings they
    // cannot be read at all.
    ASSERT_TRUE(settings) << "no client.ini in TAOLIN_BUILD_DIR/src: the package key is unknown";

    QFile manifestFile(QString::fromStdString((dir / "manifest.json").string()));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(manifestFile.readAll()).array();
    ASSERT_FALSE(cases.isEmpty());
    for (const QJsonValue& entry : cases) {
        const QJsonObject c = entry.toObject();
        SCOPED_TRACE(c["name"].toString().toStdString());
        const Bytes decoded = package::decodePackage(readFile(dir / c["package"].toString().toStdString()), settings->packageKey);
        // A null decoded entry means the package must come out as nothing, which is how
        // decodePackage reports failure.
        const Bytes expected = c["decoded"].isNull() ? Bytes{} : readFile(dir / c["decoded"].toString().toStdString());
        // Sizes are compared first, so a mismatch reports two lengths instead of printing large
        // byte strings.
        EXPECT_EQ(decoded.size(), expected.size());
        EXPECT_TRUE(decoded == expected);
    }
}

TEST(PackageCodec, RoundTripsKeepEveryByte)
{
    Bytes allByteValues;
    for (int i = 0; i < 256; ++i)
        allByteValues += static_cast<char>(i);
    // Covers a single zero byte, every byte value once, text that compresses, random bytes that do
    // not, and 3 << 20 = 3145728 zero bytes, which compress very far.
    const Bytes inputs[] = {Bytes(1, '\0'), allByteValues, tableText(200'000), randomBytes(70'000, 1),
                            Bytes(3 << 20, '\0')};
    for (const Bytes& input : inputs) {
        SCOPED_TRACE(input.size());
        EXPECT_TRUE(package::decodePackage(package::encodePackage(input, kKey), kKey) == input);
    }
}

TEST(PackageCodec, LayoutOfTheContainerUnderTheCipher)
{
    // Empty data still gives an 8-byte container, the header alone with a stored length of 0, and
    // it decodes to nothing.
    const Bytes empty = package::encodePackage({}, kKey);
    EXPECT_EQ(hex(package::decryptData(empty, kKey)), "0d0f3e0300000000");
    EXPECT_EQ(package::decodePackage(empty, kKey), "");

    const Bytes data = tableText(70'000);  // 70000 = 0x00011170
    const Bytes pkg = package::encodePackage(data, kKey);
    const Bytes container = package::compressData(data);
    // The cipher adds no bytes, so the package is exactly as long as its container.
    EXPECT_EQ(pkg.size(), container.size());
    // Four bytes of magic, then the length 70000 low byte first as 70 11 01 00, then the two-byte
    // zlib header that opens the deflate stream.
    EXPECT_EQ(hex(package::decryptData(pkg, kKey).substr(0, 10)), "0d0f3e0370110100789c");
    // The cipher is its own inverse on any bytes, not only on containers.
    EXPECT_TRUE(package::decryptData(package::encryptData(data, kKey), kKey) == data);
}

TEST(PackageCodec, CipherIsPlainRc4WithTheKeyBytesAsTheKey)
{
    struct Case { std::string key, plain, cipherHex; };
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
        {"", Bytes(8, '\0'), "0205070d0d171f28"},  // no key schedule: identity permutation
        {"Key", "", ""},
    };
    // Each case is checked against a fixed ciphertext, so the test would catch any change to how
    // the key bytes set up the cipher.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + "/" + c.plain);
        EXPECT_EQ(hex(package::encryptData(c.plain, c.key)), c.cipherHex);
    }
}

TEST(PackageCodec, DamagedOrOddPackagesDecodeAsTheFormatSays)
{
    const Bytes data = tableText(50'000);
    // Bytes from the end map straight onto the container's tail, because a stream cipher flips the
    // same plain bit that is flipped in the ciphertext.
    const uint32_t n = static_cast<uint32_t>(data.size());
    const Bytes good = package::encodePackage(data, kKey);
    // The last four bytes of a zlib stream hold its Adler-32 checksum, so flipping the low bit of
    // any of them must be caught as damage.
    const auto withByteFlipped = [&](size_t fromEnd) {
        Bytes b = good;
        b[b.size() - fromEnd] ^= 0x01;
        return b;
    };
    // The text goes after the zlib stream but before the cipher; the decoder ends at the stream's
    // end and ignores what follows.
    const auto withTrailing = [&] {
        Bytes container = package::compressData(data) + "trailing bytes after the stream";
        return package::encryptData(container, kKey);
    };
    // A container that claims almost 1 GiB but holds a few bytes must not cost a gigabyte.
    const Bytes small = "a few bytes";

    using enum package::DecodeFailure;
    struct Case { const char* name; Bytes package; Bytes expected; package::DecodeFailure failure; };
    // The stored length may undercount the real data down to half of it: with n = 50000, a stored
    // 25000 still decodes, while 24999 gives TooLong. A stored 0 gives EmptyDatabase, 2^30 is
    // refused outright, and 2^30 - 1 is accepted when the stream behind it is small.
    const Case cases[] = {
        {"empty package", "", "", Empty},
        {"shorter than the header", good.substr(0, 7), "", TooShort},
        {"600 random bytes", randomBytes(600, 2), "", NotAPackage},
        {"another key", package::encodePackage(data, "another key"), "", NotAPackage},
        {"cut short by one byte", good.substr(0, good.size() - 1), "", Damaged},
        {"checksum byte 1 altered", withByteFlipped(1), "", Damaged},
        {"checksum byte 2 altered", withByteFlipped(2), "", Damaged},
        {"checksum byte 3 altered", withByteFlipped(3), "", Damaged},
        {"checksum byte 4 altered", withByteFlipped(4), "", Damaged},
        {"bytes after the stream", withTrailing(), data, None},
        {"stored length one short", packageWithStoredLength(data, n - 1), data, None},
        {"stored length exactly half", packageWithStoredLength(data, n / 2), data, None},
        {"stored length under half", packageWithStoredLength(data, n / 2 - 1), "", TooLong},
        {"stored length 0 before a stream", packageWithStoredLength(data, 0), "", EmptyDatabase},
        {"stored length 2^30 overflows", packageWithStoredLength(data, 1u << 30), "", LengthOutOfRange},
        {"stored length 2^30 - 1 over a small stream", packageWithStoredLength(small, (1u << 30) - 1), small, None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes decoded = package::decodePackage(c.package, kKey);
        EXPECT_EQ(decoded.size(), c.expected.size());
        EXPECT_TRUE(decoded == c.expected);

        // In pieces of every size, the decoder gives the same bytes and tells why not.
        for (size_t pieceSize : {size_t{1}, size_t{7}, size_t{4096}, c.package.size() + 1}) {
            SCOPED_TRACE(pieceSize);
            Bytes streamed;
            package::PackageDecoder decoder(kKey, [&streamed](std::string_view piece) {
                streamed.append(piece);
                return true;
            });
            for (size_t at = 0; at < c.package.size(); at += pieceSize)
                decoder.feed(std::string_view(c.package).substr(at, pieceSize));
            EXPECT_EQ(decoder.finish(), c.failure);
            // The streamed bytes are required to match only on success; a failing case is judged
            // by its failure code alone.
            if (c.failure == None) {
                EXPECT_TRUE(streamed == c.expected);
            }
        }
    }
}

// The header is checked before anything else is deciphered or inflated: a package
// without the magic is refused at its eighth byte, one whose length is out of range
// likewise, and nothing reaches the sink.
TEST(PackageDecoder, RefusesABadHeaderBeforeTheStream)
{
    const Bytes data = tableText(50'000);
    // One package has no magic once deciphered under kKey, the other claims 2^30 bytes; both must
    // be refused from the header alone.
    for (const Bytes& package : {package::encodePackage(data, "another key"),
                                 packageWithStoredLength(data, 1u << 30)}) {
        int sinkCalls = 0;
        package::PackageDecoder decoder(kKey, [&sinkCalls](std::string_view) { return ++sinkCalls > 0; });
        // Seven bytes do not yet complete the header, so nothing can be judged and feed still
        // succeeds.
        EXPECT_TRUE(decoder.feed(std::string_view(package).substr(0, 7)));
        EXPECT_FALSE(decoder.feed(std::string_view(package).substr(7, 1)));
        // Once refused, the decoder keeps refusing whatever it is fed after that.
        EXPECT_FALSE(decoder.feed(std::string_view(package).substr(8)));
        EXPECT_EQ(sinkCalls, 0);
    }
}

// The data comes out as it is inflated, in windows, whatever the size of the whole; a
// sink that takes no more stops the decoding.
TEST(PackageDecoder, HandsTheDataOnInPiecesAndStopsWhenTheSinkRefuses)
{
    // 64 << 20 = 67108864 zero bytes compress to under 100000, so the whole package is fed in one
    // call, and still the output must come out in pieces of at most 64 KiB.
    const Bytes data(64u << 20, '\0');
    const Bytes package = package::encodePackage(data, kKey);
    ASSERT_LT(package.size(), 100'000u);
    uint64_t total = 0;
    size_t largest = 0;
    package::PackageDecoder decoder(kKey, [&](std::string_view piece) {
        EXPECT_TRUE(piece.find_first_not_of('\0') == std::string_view::npos);
        total += piece.size();
        largest = std::max(largest, piece.size());
        return true;
    });
    decoder.feed(package);
    EXPECT_EQ(decoder.finish(), package::DecodeFailure::None);
    EXPECT_EQ(total, data.size());
    EXPECT_EQ(decoder.decodedSize(), data.size());
    EXPECT_LE(largest, 64u * 1024);
    // The parsed header stays readable after decoding; the stored length is signed 32-bit, and 64
    // MiB fits in it.
    EXPECT_EQ(decoder.header()->dataLength, static_cast<int32_t>(data.size()));

    int pieces = 0;
    package::PackageDecoder refusing(kKey, [&pieces](std::string_view) { return ++pieces < 3; });
    EXPECT_FALSE(refusing.feed(package));
    EXPECT_EQ(refusing.finish(), package::DecodeFailure::OutputRefused);
    EXPECT_EQ(pieces, 3);
}

// The package of data fed in pieces of any size: the container is zlib's one-call level-6
// stream behind the header, as ever, enciphered as it comes out.
TEST(PackageEncoder, PiecesOfAnySizeGiveTheSamePackage)
{
    const Bytes data = tableText(300'000) + randomBytes(100'000, 3);
    // The reference is built with zlib's own one-call compress2 at the default level,
    // independently of the codec.
    uLongf streamSize = compressBound(static_cast<uLong>(data.size()));
    Bytes stream(streamSize, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &streamSize, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    stream.resize(streamSize);
    // The eight-byte header is written by hand, magic first and then the data length low byte
    // first, to pin down the layout.
    Bytes container(8, '\0');
    setU32(container, 0, package::kContainerMagic);
    setU32(container, 4, static_cast<uint32_t>(data.size()));
    const Bytes expected = package::encryptData(container + stream, kKey);
    EXPECT_TRUE(package::encodePackage(data, kKey) == expected);
    EXPECT_TRUE(package::compressData(data) == container + stream);
    // 65537 makes pieces that straddle a 64 KiB boundary; the last size feeds all of the data in
    // one call.
    for (size_t piece : {size_t(1), size_t(7), size_t(4096), size_t(65537), data.size()}) {
        SCOPED_TRACE(piece);
        Bytes out;
        package::PackageEncoder encoder(data.size(), kKey, [&out](std::string_view bytes) {
            out.append(bytes);
            return true;
        });
        for (size_t at = 0; at < data.size(); at += piece)
            ASSERT_TRUE(encoder.feed(std::string_view(data).substr(at, piece)));
        ASSERT_TRUE(encoder.finish());
        EXPECT_TRUE(out == expected);
    }
}

// Less or more data than announced, a sink that takes no more, or a length the header
// cannot hold: no package.
TEST(PackageEncoder, FailsWhenTheDataIsNotAsAnnouncedOrTheSinkRefuses)
{
    const Bytes data = tableText(200'000);
    // sinkTakes is the call on which the sink first refuses: with 2, it takes the first piece and
    // refuses the second.
    struct Case { const char* name; uint64_t announced; size_t given; int sinkTakes; };
    const Case cases[] = {
        {"less than announced", data.size() + 1, data.size(), 1000},
        {"more than announced", data.size() - 1, data.size(), 1000},
        {"the sink refuses", data.size(), data.size(), 2},
        {"2 GiB", uint64_t(1) << 31, data.size(), 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        package::PackageEncoder encoder(c.announced, kKey, [&](std::string_view) { return ++calls < c.sinkTakes; });
        // The result of feed is ignored; only finish must report the failure, wherever it was
        // first noticed.
        encoder.feed(std::string_view(data).substr(0, c.given));
        EXPECT_FALSE(encoder.finish());
    }
}

// 64 MiB fed a MiB at a time: the encoder holds a few hundred KiB.
TEST(PackageEncoder, MemoryStaysSmallWhateverTheSize)
{
    const Bytes piece = tableText(1 << 20);
    constexpr int kPieces = 64;
    uint64_t packageSize = 0;
    // Peak growth is measured from here, and the encoder's scope closes before it is read, so its
    // whole life is counted.
    testsupport::HeapMeter meter;
    {
        package::PackageEncoder encoder(uint64_t(kPieces) * piece.size(), kKey, [&](std::string_view bytes) {
            packageSize += bytes.size();
            return true;
        });
        for (int i = 0; i < kPieces; ++i)
            ASSERT_TRUE(encoder.feed(piece));
        ASSERT_TRUE(encoder.finish());
    }
    // 1 << 20 is one MiB in total, against 64 MiB of input and a 1 MiB piece that exists before
    // the meter starts.
    EXPECT_LT(meter.peakGrowth(), 1 << 20);
    EXPECT_GT(packageSize, 8u);
}
