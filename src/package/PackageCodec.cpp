/*
 * Implements the container and package codec over zlib and an RC4 keystream. PackageEncoder writes
 * the enciphered header as soon as it is built, so the data length must be known first, and then
 * deflates and enciphers each fed piece. PackageDecoder gathers and checks the header across
 * pieces, then deciphers and inflates one window at a time, handing the output to its sink. The
 * whole-buffer functions run these same classes with a sink that appends to a string, and any
 * std::bad_alloc becomes an empty result.
 */
#include "package/PackageCodec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>

namespace package {

namespace {

// Pieces are deciphered and inflated through windows of this size. Deflate cannot expand
// data by more than about 1032:1, which bounds the reservation decodePackage makes for a
// container whose stored length is a lie.
constexpr size_t kWindow = 64 * 1024;
constexpr size_t kMaxDeflateRatio = 1032;

// Little-endian: byte i gets bits 8i to 8i+7, so kContainerMagic is written as 0D 0F 3E 03. The
// caller must have sized out to at least at + 4.
void putU32(Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads bytes 3 down to 0, the inverse of putU32; there is no bounds check, so callers pass at
// least at + 4 bytes.
uint32_t getU32(std::string_view in, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(in[at + i]);
    return v;
}

// The RC4 keystream, applied as the bytes come.
class Rc4 {
public:
    // Returning early on an empty key leaves the identity permutation and avoids the modulo by
    // key.size() == 0 below.
    explicit Rc4(const std::string& key)
    {
        for (int i = 0; i < 256; ++i)
            s_[i] = static_cast<uint8_t>(i);
        if (key.empty())
            return;
        uint8_t j = 0;
        for (size_t i = 0; i < 256; ++i) {
            j = static_cast<uint8_t>(j + s_[i] + static_cast<uint8_t>(key[i % key.size()]));
            std::swap(s_[i], s_[j]);
        }
    }

    // i_, j_ and s_ carry over between calls, so applying one Rc4 to successive pieces gives the
    // same bytes as applying it to their concatenation. Piecewise enciphering relies on this, and
    // on the pieces being applied in order.
    void apply(char* data, size_t size)
    {
        for (size_t n = 0; n < size; ++n) {
            i_ = static_cast<uint8_t>(i_ + 1);
            j_ = static_cast<uint8_t>(j_ + s_[i_]);
            std::swap(s_[i_], s_[j_]);
            data[n] = static_cast<char>(static_cast<uint8_t>(data[n]) ^ s_[static_cast<uint8_t>(s_[i_] + s_[j_])]);
        }
    }

private:
    std::array<uint8_t, 256> s_;
    uint8_t i_ = 0;
    uint8_t j_ = 0;
};

// The whole of data encoded at once: enciphered with key, or a bare container without one.
Bytes encodeWhole(const Bytes& data, std::optional<std::string> key)
{
    Bytes out;
    // Only lengths the encoder accepts get a reservation; compressBound takes a uLong.
    if (data.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        out.reserve(kContainerHeaderSize + compressBound(static_cast<uLong>(data.size())));
    // The sink never refuses, so failure here can only come from zlib or the length check.
    PackageEncoder encoder(data.size(), std::move(key), [&out](std::string_view bytes) {
        out.append(bytes);
        return true;
    });
    if (!encoder.feed(data) || !encoder.finish())
        return {};
    return out;
}

// The capacity of a stored length: twice it in 32-bit arithmetic, read as signed, so
// lengths of 2^30 and above overflow and are refused like a length of 0.
int32_t capacityOf(int32_t dataLength)
{
    // Example: 2^29 gives 2^30, accepted; 2^30 wraps to -2^31; a negative stored length such as -5
    // gives -10. Both are refused because they are not positive.
    return static_cast<int32_t>(static_cast<uint32_t>(dataLength) * 2u);
}

// The whole of a package (key given) or a container (no key) decoded into memory.
Bytes decodeWhole(std::string_view input, std::optional<std::string> key)
{
    Bytes out;
    PackageDecoder decoder(std::move(key), [&out](std::string_view data) {
        out.append(data);
        return true;
    });
    // The header is fed on its own first so that its deciphered length can size the reservation
    // before any stream is inflated. Input shorter than eight bytes is taken whole.
    const std::string_view head = input.substr(0, kContainerHeaderSize);
    // Reserving what the stream can really give spares the copies of a growing string.
    if (decoder.feed(head) && decoder.header()) {
        const size_t streamSize = input.size() - head.size();
        // By this point the header has passed its checks, so dataLength lies in 1 to 2^30 - 1.
        // Example: a stored 10,000,000 bytes with a 1,000-byte stream reserves min(10,000,000,
        // 1,000*1032 + 65,536) = 1,097,536.
        out.reserve(std::min<size_t>(static_cast<uint32_t>(decoder.header()->dataLength),
                                     streamSize * kMaxDeflateRatio + kWindow));
    }
    // The result is not checked here; finish() reports any failure, including one from the header.
    decoder.feed(input.substr(head.size()));
    if (decoder.finish() != DecodeFailure::None)
        return {};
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

struct PackageEncoder::State {
    State(uint64_t length, std::optional<std::string> key, Sink sink) : length(length), sink(std::move(sink))
    {
        if (key)
            cipher.emplace(*key);
        // An oversized length sets failed before the header is emitted, so the sink gets nothing
        // and every feed and finish returns false.
        failed = length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
        if (failed)
            return;
        Bytes header(kContainerHeaderSize, '\0');
        putU32(header, 0, kContainerMagic);
        putU32(header, 4, static_cast<uint32_t>(length));
        // The cipher was set up above, so the header takes the first bytes of the keystream.
        failed = !emit(header.data(), header.size());
        // Empty data has no stream at all.
        if (!failed && length > 0) {
            deflating = deflateInit(&stream, Z_DEFAULT_COMPRESSION) == Z_OK;
            failed = !deflating;
        }
    }
    ~State()
    {
        if (deflating)
            deflateEnd(&stream);
    }

    // Enciphers in place, which overwrites the caller's buffer. A size of 0 skips the sink but
    // still counts as success.
    bool emit(char* bytes, size_t size)
    {
        if (cipher)
            cipher->apply(bytes, size);
        return size == 0 || sink(std::string_view(bytes, size));
    }

    // Deflates what is given (flush: Z_FINISH at the end) and hands the output on.
    bool deflateAll(std::string_view data, int flush)
    {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        for (;;) {
            stream.next_out = reinterpret_cast<Bytef*>(window.data());
            stream.avail_out = static_cast<uInt>(window.size());
            const int rc = deflate(&stream, flush);
            // A round that produced no output still succeeds, because emit skips the sink.
            if (rc == Z_STREAM_ERROR || !emit(window.data(), window.size() - stream.avail_out))
                return false;
            // With Z_NO_FLUSH, an output window that was not filled means deflate has taken all
            // the input. With Z_FINISH the loop runs until Z_STREAM_END, emitting one full window
            // per round.
            if (rc == Z_STREAM_END || (flush == Z_NO_FLUSH && stream.avail_out != 0))
                return true;
        }
    }

    uint64_t length;
    uint64_t fed = 0;
    std::optional<Rc4> cipher;
    Sink sink;
    // Zeroed so that zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream stream{};
    bool deflating = false;
    bool failed = false;
    std::array<char, kWindow> window;
};

PackageEncoder::PackageEncoder(uint64_t dataLength, std::optional<std::string> key, Sink sink)
    : state_(std::make_unique<State>(dataLength, std::move(key), std::move(sink)))
{
}

PackageEncoder::~PackageEncoder() = default;

bool PackageEncoder::feed(std::string_view data)
{
    State& s = *state_;
    // Pieces of at most one window keep zlib's 32-bit counts safe.
    while (!data.empty() && !s.failed) {
        const std::string_view piece = data.substr(0, kWindow);
        data.remove_prefix(piece.size());
        // The count is raised before deflating, so extra data fails without being deflated.
        // Example: with length 100, a 150-byte feed gives fed 150 > 100 and none of it is
        // deflated.
        s.fed += piece.size();
        s.failed = s.fed > s.length || !s.deflateAll(piece, Z_NO_FLUSH);
    }
    return !s.failed;
}

bool PackageEncoder::finish()
{
    State& s = *state_;
    // Too little data fails here: fed < length.
    if (s.failed || s.fed != s.length)
        return false;
    // For length 0 nothing was initialised, and the output is the header alone.
    if (s.deflating)
        s.failed = !s.deflateAll({}, Z_FINISH);
    return !s.failed;
}

struct PackageDecoder::State {
    State(std::optional<std::string> key, Sink sink) : sink(std::move(sink))
    {
        if (key)
            cipher.emplace(*key);
    }
    ~State()
    {
        if (inflating)
            inflateEnd(&stream);
    }

    // Deciphers the header, then checks it and starts inflating.
    void takeHeader(std::string_view& piece)
    {
        // The header may arrive split. Example: pieces of 3 and 10 bytes; the first call takes 3,
        // the next takes 5 and leaves 5 of the piece for the stream.
        const size_t count = std::min(kContainerHeaderSize - headerBytes.size(), piece.size());
        std::array<char, kContainerHeaderSize> bytes;
        std::copy_n(piece.data(), count, bytes.data());
        piece.remove_prefix(count);
        // The bytes are copied because the piece is read-only. Deciphering them here keeps the
        // keystream in step for the stream bytes that follow.
        if (cipher)
            cipher->apply(bytes.data(), count);
        headerBytes.append(bytes.data(), count);
        if (headerBytes.size() < kContainerHeaderSize)
            return;
        header = ContainerHeader{getU32(headerBytes, 0), static_cast<int32_t>(getU32(headerBytes, 4))};
        // The order of these checks decides which failure is reported: with a wrong key the magic
        // fails first, so the result is NotAPackage.
        if (!header->hasMagic())
            failure = DecodeFailure::NotAPackage;
        else if (header->dataLength == 0)
            failure = DecodeFailure::EmptyDatabase;
        else if (capacityOf(header->dataLength) <= 0)
            failure = DecodeFailure::LengthOutOfRange;
        else if (inflateInit(&stream) != Z_OK)
            failure = DecodeFailure::Damaged;
        else
            inflating = true;
    }

    // Deciphers and inflates one window of the stream.
    void takeStream(std::string_view& piece)
    {
        const size_t count = std::min(window.size(), piece.size());
        std::copy_n(piece.data(), count, input.data());
        piece.remove_prefix(count);
        if (cipher)
            cipher->apply(input.data(), count);
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(count);
        // Always positive, because takeHeader refused any capacity of 0 or less.
        const uint64_t capacity = static_cast<uint64_t>(capacityOf(header->dataLength));
        for (;;) {
            stream.next_out = window.data();
            stream.avail_out = static_cast<uInt>(window.size());
            const int rc = inflate(&stream, Z_NO_FLUSH);
            const size_t produced = window.size() - stream.avail_out;
            // decoded never exceeds capacity, so this subtraction cannot wrap. Example: dataLength
            // 100 gives a capacity of 200; with 150 decoded, a window of 60 gives TooLong, and
            // those 60 bytes never reach the sink.
            if (produced > capacity - decoded) {
                failure = DecodeFailure::TooLong;
                return;
            }
            decoded += produced;
            if (produced > 0 && !sink(std::string_view(reinterpret_cast<const char*>(window.data()), produced))) {
                failure = DecodeFailure::OutputRefused;
                return;
            }
            // Setting ended stops the loop in feed, so the rest of this piece and any later pieces
            // are ignored.
            if (rc == Z_STREAM_END) {
                ended = true;
                return;
            }
            // Z_BUF_ERROR only means no progress was possible, not damage.
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                failure = DecodeFailure::Damaged;
                return;
            }
            // With a fresh output window, Z_BUF_ERROR means this window's input is used
            // up; a full output window may have more to come from the same input.
            if (stream.avail_out != 0 && (stream.avail_in == 0 || rc == Z_BUF_ERROR))
                return;
        }
    }

    std::optional<Rc4> cipher;
    Sink sink;
    Bytes headerBytes;
    std::optional<ContainerHeader> header;
    z_stream stream{};
    bool inflating = false;
    bool ended = false;
    // Tells Empty (no bytes at all) apart from TooShort (some bytes, but no full header).
    bool anyInput = false;
    uint64_t decoded = 0;
    DecodeFailure failure = DecodeFailure::None;
    std::array<char, kWindow> input;
    std::array<Bytef, kWindow> window;
};

PackageDecoder::PackageDecoder(std::optional<std::string> key, Sink sink)
    : state_(std::make_unique<State>(std::move(key), std::move(sink)))
{
}

PackageDecoder::~PackageDecoder() = default;

bool PackageDecoder::feed(std::string_view piece)
{
    State& s = *state_;
    s.anyInput = s.anyInput || !piece.empty();
    // Every call of takeHeader or takeStream consumes bytes or sets header, failure or ended, so
    // each pass makes progress.
    while (!piece.empty() && s.failure == DecodeFailure::None && !s.ended) {
        if (!s.header)
            s.takeHeader(piece);
        else
            s.takeStream(piece);
    }
    return s.failure == DecodeFailure::None;
}

DecodeFailure PackageDecoder::finish()
{
    const State& s = *state_;
    if (s.failure != DecodeFailure::None)
        return s.failure;
    if (!s.anyInput)
        return DecodeFailure::Empty;
    if (!s.header)
        return DecodeFailure::TooShort;
    // Input that ended before Z_STREAM_END is a truncated stream.
    return s.ended ? DecodeFailure::None : DecodeFailure::Damaged;
}

std::optional<ContainerHeader> PackageDecoder::header() const { return state_->header; }

uint64_t PackageDecoder::decodedSize() const { return state_->decoded; }

// The header is read as it stands, without deciphering or checking the magic.
std::optional<ContainerHeader> readContainerHeader(const Bytes& container)
{
    if (container.size() < kContainerHeaderSize)
        return std::nullopt;
    return ContainerHeader{getU32(container, 0), static_cast<int32_t>(getU32(container, 4))};
}

Bytes compressData(const Bytes& data)
{
    return emptyOnBadAlloc([&] { return encodeWhole(data, std::nullopt); });
}

Bytes decompressData(const Bytes& container)
{
    return emptyOnBadAlloc([&] { return decodeWhole(container, std::nullopt); });
}

Bytes encryptData(const Bytes& data, const std::string& key)
{
    return emptyOnBadAlloc([&] {
        Bytes out(data);
        // A new Rc4 is built on every call, so the keystream starts afresh and the same call
        // deciphers.
        Rc4(key).apply(out.data(), out.size());
        return out;
    });
}

Bytes encodePackage(const Bytes& database, const std::string& key)
{
    return emptyOnBadAlloc([&] { return encodeWhole(database, key); });
}

Bytes decodePackage(const Bytes& package, const std::string& key)
{
    return emptyOnBadAlloc([&] { return decodeWhole(package, key); });
}

} // namespace package
