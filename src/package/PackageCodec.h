#pragma once
// The database package: the bytes of data.mdb carried as
//
//   container = magic 0D 0F 3E 03 | data length (int32 LE) | zlib stream of the data
//   package   = container XOR RC4 keystream(package key)
//
// The zlib stream is one level-6 stream (window bits 15, memory level 8); it is absent
// when the data is empty. The package has the container's length; there is no other
// framing and nothing that checks the key, so a wrong key shows only as a bad magic or
// a bad stream. Every operation returns the empty byte string on failure (running out
// of memory included) and never throws.
#include <cstdint>
#include <optional>
#include <string>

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

// The data of a container. The output may hold at most twice the stored length
// (computed in 32 bits, as the format has it); a stored length of 0, a capacity that
// overflows, a damaged or truncated stream or a bad checksum give empty. Bytes after
// the end of the stream are ignored. Memory follows the real output, not the stored
// length, so a container that claims a huge length costs nothing up front.
Bytes decompressData(const Bytes& container);

// RC4 over data with the key's bytes used directly; an empty key leaves the identity
// permutation. Enciphering and deciphering are the same operation.
Bytes encryptData(const Bytes& data, const std::string& key);
inline Bytes decryptData(const Bytes& data, const std::string& key) { return encryptData(data, key); }

Bytes encodePackage(const Bytes& database, const std::string& key);
Bytes decodePackage(const Bytes& package, const std::string& key);

} // namespace package
