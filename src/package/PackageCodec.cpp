#include "package/PackageCodec.h"

#include <zlib.h>

#include <array>
#include <limits>

namespace package {

namespace {

constexpr uint32_t kMagic = 0x033E0F0D;
constexpr size_t kHeaderSize = 8;

void putU32(Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t getU32(const Bytes& in, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(in[at + i]);
    return v;
}

} // namespace

Bytes compressData(const Bytes& data)
{
    const size_t n = data.size();
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return {};
    Bytes out(kHeaderSize, '\0');
    putU32(out, 0, kMagic);
    putU32(out, 4, static_cast<uint32_t>(n));
    if (n == 0)
        return out;

    uLongf streamSize = compressBound(static_cast<uLong>(n));
    out.resize(kHeaderSize + streamSize);
    int rc = compress2(reinterpret_cast<Bytef*>(out.data() + kHeaderSize), &streamSize,
                       reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(n), 6);
    if (rc != Z_OK)
        return {};
    out.resize(kHeaderSize + streamSize);
    return out;
}

Bytes decompressData(const Bytes& container)
{
    if (container.size() < kHeaderSize || getU32(container, 0) != kMagic)
        return {};
    // The capacity is twice the stored length in 32-bit arithmetic, read as signed:
    // lengths of 2^30 and above overflow and are refused like a length of 0.
    const uint32_t stored = getU32(container, 4);
    const int32_t capacity = static_cast<int32_t>(stored * 2u);
    if (capacity <= 0)
        return {};

    Bytes out(static_cast<size_t>(capacity), '\0');
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(container.data() + kHeaderSize));
    stream.avail_in = static_cast<uInt>(container.size() - kHeaderSize);
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(capacity);
    const int rc = inflate(&stream, Z_FINISH);
    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (rc != Z_STREAM_END)
        return {};
    out.resize(produced);
    return out;
}

Bytes encryptData(const Bytes& data, const std::string& key)
{
    if (data.empty())
        return {};
    std::array<uint8_t, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<uint8_t>(i);
    if (!key.empty()) {
        uint8_t j = 0;
        for (size_t i = 0; i < 256; ++i) {
            j = static_cast<uint8_t>(j + s[i] + static_cast<uint8_t>(key[i % key.size()]));
            std::swap(s[i], s[j]);
        }
    }
    Bytes out(data);
    uint8_t i = 0, j = 0;
    for (char& c : out) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        c = static_cast<char>(static_cast<uint8_t>(c) ^ s[static_cast<uint8_t>(s[i] + s[j])]);
    }
    return out;
}

Bytes encodePackage(const Bytes& database, const std::string& key)
{
    return encryptData(compressData(database), key);
}

Bytes decodePackage(const Bytes& package, const std::string& key)
{
    return decompressData(decryptData(package, key));
}

} // namespace package
