#pragma once
// A bounded little-endian reader over a byte range. Every read checks the range first;
// a read past the end sets the cursor's failed flag and yields zero, so decoders can
// read a whole structure and check ok() once at the end.
#include <cstddef>
#include <cstdint>
#include <span>

namespace jet {

class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool ok() const { return !failed_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return failed_ ? 0 : size_ - pos_; }

    // Moves to an absolute offset; an offset past the end fails the cursor.
    void seek(size_t offset);
    void skip(size_t count);

    uint8_t u8();
    uint16_t u16();
    uint32_t u24();
    uint32_t u32();
    uint64_t u64();
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    double f64();
    float f32();

    // A view of the next count bytes, or an empty view (and a failed cursor) on truncation.
    std::span<const uint8_t> bytes(size_t count);

private:
    bool take(size_t count);
    // The next count bytes decoded, or zero (and a failed cursor) on truncation.
    template <class T>
    T next(size_t count, T (*decode)(std::span<const uint8_t>, size_t));

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

} // namespace jet
