#include "package/PackageCodec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <new>

namespace package {

namespace {

// Inflation writes through a small window and appends, so the output grows with what the
// stream really holds; deflate cannot expand data by more than about 1032:1, which bounds
// the up-front reservation for a container whose stored length is a lie.
constexpr size_t kInflateChunk = 64 * 1024;
constexpr size_t kMaxDeflateRatio = 1032;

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

Bytes compressInto(const Bytes& data)
{
    const size_t n = data.size();
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return {};
    Bytes out(kContainerHeaderSize, '\0');
    putU32(out, 0, kContainerMagic);
    putU32(out, 4, static_cast<uint32_t>(n));
    if (n == 0)
        return out;

    uLongf streamSize = compressBound(static_cast<uLong>(n));
    out.resize(kContainerHeaderSize + streamSize);
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data() + kContainerHeaderSize), &streamSize,
                             reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(n),
                             Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        return {};
    out.resize(kContainerHeaderSize + streamSize);
    return out;
}

// Inflates one zlib stream from in[0, size) into out; fails when the stream is damaged,
// truncated or yields more than capacity bytes.
bool inflateBounded(const char* in, size_t size, size_t capacity, Bytes& out)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    std::array<Bytef, kInflateChunk> window;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    size_t unread = size;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (stream.avail_in == 0 && unread > 0) {
            stream.avail_in = static_cast<uInt>(std::min<size_t>(unread, UINT_MAX));
            unread -= stream.avail_in;
        }
        stream.next_out = window.data();
        stream.avail_out = static_cast<uInt>(window.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = window.size() - stream.avail_out;
        if (out.size() + produced > capacity) {
            rc = Z_BUF_ERROR;
            break;
        }
        out.append(reinterpret_cast<const char*>(window.data()), produced);
        // With a fresh output window, Z_BUF_ERROR means the input ran out before the
        // stream ended: a truncated stream, and the loop ends on it.
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END;
}

Bytes decompressFrom(const Bytes& container)
{
    const std::optional<ContainerHeader> header = readContainerHeader(container);
    if (!header || !header->hasMagic())
        return {};
    // The capacity is twice the stored length in 32-bit arithmetic, read as signed:
    // lengths of 2^30 and above overflow and are refused like a length of 0.
    const uint32_t stored = static_cast<uint32_t>(header->dataLength);
    const int32_t capacity = static_cast<int32_t>(stored * 2u);
    if (capacity <= 0)
        return {};

    const size_t streamSize = container.size() - kContainerHeaderSize;
    Bytes out;
    out.reserve(std::min<size_t>({stored, static_cast<size_t>(capacity),
                                  streamSize * kMaxDeflateRatio + kInflateChunk}));
    if (!inflateBounded(container.data() + kContainerHeaderSize, streamSize, static_cast<size_t>(capacity), out))
        return {};
    return out;
}

Bytes rc4(const Bytes& data, const std::string& key)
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

// The codec's promise is "empty on failure"; an allocation that fails is one more failure.
template <typename F>
Bytes emptyOnBadAlloc(F&& f)
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace

std::optional<ContainerHeader> readContainerHeader(const Bytes& container)
{
    if (container.size() < kContainerHeaderSize)
        return std::nullopt;
    return ContainerHeader{getU32(container, 0), static_cast<int32_t>(getU32(container, 4))};
}

Bytes compressData(const Bytes& data)
{
    return emptyOnBadAlloc([&] { return compressInto(data); });
}

Bytes decompressData(const Bytes& container)
{
    return emptyOnBadAlloc([&] { return decompressFrom(container); });
}

Bytes encryptData(const Bytes& data, const std::string& key)
{
    return emptyOnBadAlloc([&] { return rc4(data, key); });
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
