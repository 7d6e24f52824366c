#pragma once
// The database package: the bytes of data.mdb carried as
//
//   container = magic 0D 0F 3E 03 | data length (int32 LE) | zlib stream of the data
//   package   = container XOR RC4 keystream(package key)
//
// The zlib stream is one level-6 stream (window bits 15, memory level 8); it is absent
// when the data is empty. The package has the container's length; there is no other
// framing and nothing that checks the key, so a wrong key shows only as a bad magic or
// a bad stream. Every operation returns the empty byte string on failure.
#include <cstdint>
#include <string>

namespace package {

using Bytes = std::string;

// The container of data, or empty when zlib fails.
Bytes compressData(const Bytes& data);

// The data of a container. The output may hold at most twice the stored length
// (computed in 32 bits, as the format has it); a stored length of 0, a capacity that
// overflows, a damaged or truncated stream or a bad checksum give empty. Bytes after
// the end of the stream are ignored.
Bytes decompressData(const Bytes& container);

// RC4 over data with the key's bytes used directly; an empty key leaves the identity
// permutation. Enciphering and deciphering are the same operation.
Bytes encryptData(const Bytes& data, const std::string& key);
inline Bytes decryptData(const Bytes& data, const std::string& key) { return encryptData(data, key); }

Bytes encodePackage(const Bytes& database, const std::string& key);
Bytes decodePackage(const Bytes& package, const std::string& key);

} // namespace package
