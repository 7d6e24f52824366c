#pragma once
// The database package: the bytes of data.mdb carried as
//
//   container = magic 0D 0F 3E 03 | data length (int32 LE) | zlib stream of the data
//   package   = container XOR RC4 keystream(package key)
//
// The zlib stream is one level-6 stream (window bits 15, memory level 8); it is absent
// when the data is empty. The package has the container's length; there is no other
// framing and nothing that checks the key, so a wrong key shows only as a bad magic or
// a bad stream. Every operation on whole byte strings returns the empty byte string on
// failure (running out of memory included) and never throws.
//
// Decoding accepts at most twice the stored length of output (computed in 32 bits, as
// the format has it): a stored length of 0, a capacity that overflows, a damaged or
// truncated stream or a bad checksum fail. Bytes after the end of the stream are
// ignored. PackageDecoder does the same on a package that arrives in pieces and hands
// the data on as it comes out, so its memory does not grow with the package or the data.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace package {

using Bytes = std::string;

constexpr uint32_t kContainerMagic = 0x033E0F0D;
constexpr size_t kContainerHeaderSize = 8;

struct ContainerHeader {
    uint32_t magic = 0;
    int32_t dataLength = 0;
    bool hasMagic() const { return magic == kContainerMagic; }
};

// The first eight bytes of a container, or nothing when it is shorter than that.
std::optional<ContainerHeader> readContainerHeader(const Bytes& container);

// The container of data, or empty when zlib fails or the data has 2^31 bytes or more.
Bytes compressData(const Bytes& data);

// The data of a container; empty on failure.
Bytes decompressData(const Bytes& container);

// RC4 over data with the key's bytes used directly; an empty key leaves the identity
// permutation. Enciphering and deciphering are the same operation.
Bytes encryptData(const Bytes& data, const std::string& key);
inline Bytes decryptData(const Bytes& data, const std::string& key) { return encryptData(data, key); }

Bytes encodePackage(const Bytes& database, const std::string& key);
Bytes decodePackage(const Bytes& package, const std::string& key);

// Why a package did not decode.
enum class DecodeFailure {
    None,              // it decoded
    Empty,             // not one byte arrived
    TooShort,          // fewer bytes than the header
    NotAPackage,       // the header lacks the magic: another key, not a package, or damage
    EmptyDatabase,     // the stored length is 0
    LengthOutOfRange,  // twice the stored length does not fit in a signed 32-bit number
    Damaged,           // the stream is damaged, cut short or fails its checksum
    TooLong,           // the stream holds more than twice the stored length
    OutputRefused,     // the sink took no more
};

// Encodes data that arrives in pieces (a file read a piece at a time) into a package
// handed to the sink as it comes out: each piece is deflated and enciphered at once, so
// memory stays at a few hundred KiB whatever the size. The header holds the data's length,
// so that is given first. The bytes are those encodePackage gives for the whole data.
class PackageEncoder {
public:
    // Takes the next bytes of the package; false stops encoding.
    using Sink = std::function<bool(std::string_view bytes)>;

    // key: the package key; nothing for a container that is not enciphered. A length of
    // 2^31 or more cannot be encoded: every feed fails.
    PackageEncoder(uint64_t dataLength, std::optional<std::string> key, Sink sink);
    ~PackageEncoder();
    PackageEncoder(const PackageEncoder&) = delete;
    PackageEncoder& operator=(const PackageEncoder&) = delete;

    // The next bytes of the data. False once encoding has failed (zlib, the sink, more
    // data than announced); later pieces are then ignored.
    bool feed(std::string_view data);
    // After the last piece: true when the whole package went to the sink, exactly the
    // announced length of data in it.
    bool finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Decodes a package that arrives in pieces. Each piece is deciphered as it comes and
// inflated at once into a small window whose bytes go to the sink, so memory stays at a
// few hundred KiB whatever the sizes. The header is deciphered and checked before
// anything else: a package without the magic, or with a stored length out of range, is
// refused before the rest is deciphered or inflated. The data comes out in pieces before
// the end of the stream has proved it whole: a sink keeps it aside (a temporary file)
// until finish() says None.
class PackageDecoder {
public:
    // Takes the next bytes of data; false stops decoding (OutputRefused).
    using Sink = std::function<bool(std::string_view data)>;

    // key: the package key; nothing for a container that is not enciphered.
    PackageDecoder(std::optional<std::string> key, Sink sink);
    ~PackageDecoder();
    PackageDecoder(const PackageDecoder&) = delete;
    PackageDecoder& operator=(const PackageDecoder&) = delete;

    // The next bytes of the package. False once decoding has failed; later pieces are
    // then ignored, and so are the bytes after the end of the stream.
    bool feed(std::string_view piece);
    // After the last piece: None when the stream ended whole within the capacity (the
    // data may still be empty), or why the package does not decode.
    DecodeFailure finish();

    // The deciphered header, once its eight bytes have arrived.
    std::optional<ContainerHeader> header() const;
    // Bytes handed to the sink so far.
    uint64_t decodedSize() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace package
